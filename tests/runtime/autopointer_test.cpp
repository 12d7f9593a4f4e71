/*
 * Checks the reference-counted pointer tqAutoPointer: how its count moves with copies, moves and
 * assignments, and when and by which means the object is destroyed. The test objects report their
 * end outside themselves, by adding an id to a log string or raising a counter, so the result can
 * still be read once they are gone. Such a log or counter has to be declared before the pointers
 * that lead to it. Inner scopes force a release at a chosen point, and the checks after the
 * closing brace see its effect.
 */
#include "runtime/autopointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tq_test.h"

namespace {

using misc::tqAutoPointer;

// Records its destruction in a shared log.
struct Tracked {
  explicit Tracked(std::string* log, char id = 'x') : log(log), id(id) {}
  ~Tracked() { log->push_back(id); }
  std::string* log;
  char id;
};

struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {
  explicit Derived(int* deaths) : deaths(deaths) {}
  ~Derived() override { ++*deaths; }
  int* deaths;
};

// No virtual destructor: only deletion through the exact type runs ~Plain.
struct PlainBase {
  int tag = 0;
};
struct PlainDerived : PlainBase {
  explicit PlainDerived(int* deaths) : deaths(deaths) {}
  ~PlainDerived() { ++*deaths; }
  int* deaths;
};

TEST(AutoPointer, EmptyPointersHaveNoBlockAndThrowOnAccess) {
  tqAutoPointer<Base> a;
  tqAutoPointer<Base> b(static_cast<Base*>(nullptr));
  tqAutoPointer<Base> c(nullptr);
  for (const tqAutoPointer<Base>* p : {&a, &b, &c}) {
    EXPECT_TRUE(p->IsNull());
    EXPECT_EQ(p->GetRefCount(), 0);
    EXPECT_EQ(p->Get(), nullptr);
    EXPECT_TQ_THROW(p->operator->(), misc::tqException, 0, "Accessing TQ_NULL pointer");
    EXPECT_TQ_THROW(*(*p), misc::tqException, 0, "Accessing TQ_NULL pointer");
  }
  EXPECT_TQ_THROW(a.DropOwnership(), misc::tqException, 0, "Accessing TQ_NULL pointer");
  // Only access throws. Copying, copy-assigning and move-assigning from an empty pointer just
  // gives another empty one.
  tqAutoPointer<Base> copy(a);
  EXPECT_TRUE(copy.IsNull());
  copy = b;
  copy = std::move(c);
  EXPECT_TRUE(copy.IsNull());
}

TEST(AutoPointer, CountsFollowCopiesAndReleases) {
  std::string log;
  {
    tqAutoPointer<Tracked> p(new Tracked(&log));
    EXPECT_EQ(p.GetRefCount(), 1);
    {
      tqAutoPointer<Tracked> c1(p);
      tqAutoPointer<Tracked> c2;
      c2 = c1;
      EXPECT_EQ(p.GetRefCount(), 3);
      EXPECT_EQ(c1.GetRefCount(), 3);
      EXPECT_EQ(c2.Get(), p.Get());
      {
        tqAutoPointer<Tracked> c3(c2);
        EXPECT_EQ(c2.GetRefCount(), 4);
      }
      EXPECT_EQ(c2.GetRefCount(), 3);
      // Sharing already: the count and the object stay.
      c1 = c2;
      EXPECT_EQ(p.GetRefCount(), 3);
      // The reference names c1 itself, so the next two assignments are a self-copy and a
      // self-move. Both must keep the object and leave the count at 3.
      tqAutoPointer<Tracked>& same = c1;
      c1 = same;
      EXPECT_EQ(p.GetRefCount(), 3);
      c1 = std::move(same);
      EXPECT_EQ(p.GetRefCount(), 3);
      EXPECT_EQ(c1.Get(), p.Get());
    }
    EXPECT_EQ(p.GetRefCount(), 1);
    EXPECT_EQ(log, "");
  }
  EXPECT_EQ(log, "x");
}

TEST(AutoPointer, MovesTransferTheReferenceWithoutCounting) {
  std::string log;
  tqAutoPointer<Tracked> a(new Tracked(&log, 'a'));
  tqAutoPointer<Tracked> a2(a);
  tqAutoPointer<Tracked> moved(std::move(a));
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(a.GetRefCount(), 0);
  EXPECT_EQ(moved.GetRefCount(), 2);

  tqAutoPointer<Tracked> b(new Tracked(&log, 'b'));
  b = std::move(moved);  // releases b's object
  EXPECT_EQ(log, "b");
  EXPECT_TRUE(moved.IsNull());
  EXPECT_EQ(b.GetRefCount(), 2);

  // moved is empty since the assignment to b, so this swap also moves from and into an empty
  // pointer. The count stays 2, held by b and moved.
  std::swap(a2, moved);
  EXPECT_TRUE(a2.IsNull());
  EXPECT_EQ(moved.GetRefCount(), 2);
}

TEST(AutoPointer, AssigningANewObjectReleasesTheOldOne) {
  std::string log;
  tqAutoPointer<Tracked> p(new Tracked(&log, 'a'));
  p = new Tracked(&log, 'b');
  // The old object has to be gone when the assignment returns, not at the end of the scope.
  EXPECT_EQ(log, "a");
  EXPECT_EQ(p->id, 'b');
  p = nullptr;
  EXPECT_EQ(log, "ab");
  EXPECT_TRUE(p.IsNull());
}

// A list node that owns its successor: node = node->next must not read the
// successor's pointer after the old node is gone.
struct Node {
  explicit Node(int v) : value(v) {}
  int value;
  tqAutoPointer<Node> next;
};

TEST(AutoPointer, AssignmentFromAMemberOfTheReleasedObject) {
  tqAutoPointer<Node> head(new Node(1));
  head->next = new Node(2);
  head->next->next = new Node(3);
  tqAutoPointer<Node> walk(head);
  // walk still shares node 1, so this only lowers its count from 2 to 1.
  head = nullptr;
  // The source lives inside node 1, which this assignment destroys. Node 2 must gain its new
  // reference before node 1 gives up its own, or the whole list would go; the count ends at 1.
  walk = walk->next;  // the last reference to node 1 goes here
  ASSERT_FALSE(walk.IsNull());
  EXPECT_EQ(walk->value, 2);
  EXPECT_EQ(walk.GetRefCount(), 1);
  walk = std::move(walk->next);  // and to node 2 here
  ASSERT_FALSE(walk.IsNull());
  EXPECT_EQ(walk->value, 3);
  EXPECT_EQ(walk.GetRefCount(), 1);
}

TEST(AutoPointer, DeletesThroughTheTypeItWasGiven) {
  int deaths = 0;
  { tqAutoPointer<Base> p(new Derived(&deaths)); }
  EXPECT_EQ(deaths, 1);
  {
    // PlainBase has no virtual destructor, so deaths reaches 2 proves that the deletion goes
    // through PlainDerived, the type handed to the constructor, even though the pointer holds a
    // PlainBase.
    tqAutoPointer<PlainBase> p(new PlainDerived(&deaths));
    tqAutoPointer<PlainBase> copy(p);
  }
  EXPECT_EQ(deaths, 2);
}

TEST(AutoPointer, DropOwnershipLeavesTheObjectAlive) {
  std::ostringstream stream;
  {
    tqAutoPointer<std::ostream> p(&stream);
    tqAutoPointer<std::ostream> copy(p);
    // Dropping through p holds for copy as well: both leave the scope without deleting the stream,
    // which lives on the stack.
    p.DropOwnership();
    *copy << "kept";
  }
  stream << " alive";
  EXPECT_EQ(stream.str(), "kept alive");
}

// A deleter function object that logs its calls and its own destruction.
struct LoggingDeleter {
  std::string* log;
  void operator()(Tracked* t) const {
    log->push_back('D');
    delete t;
  }
  ~LoggingDeleter() {
    if (log) log->push_back('~');
  }
};

TEST(AutoPointer, CustomDeleterRunsOnceThenIsDestroyed) {
  std::string log;
  {
    tqAutoPointer<Tracked> p(new Tracked(&log, 'o'), LoggingDeleter{&log});
    log.clear();  // temporaries of the function object
    tqAutoPointer<Tracked> copy(p);
  }
  // D is the deleter call, o the destructor of the object and ~ the end of the stored function
  // object. A second D would mean that both pointers had deleted.
  EXPECT_EQ(log, "Do~");
}

void FreeArray(wchar_t* p) { delete[] p; }

TEST(AutoPointer, CustomDeleterAnswersItsFunctionByType) {
  using Fn = void (*)(wchar_t*);
  misc::detail::customDeleter<wchar_t, Fn> d(&FreeArray, new wchar_t[4]);
  // The answer is the address of the stored function, not the function itself, hence the cast to
  // Fn* and the dereference below. A request for another type gets null.
  void* f = d.GetDeleter(typeid(Fn));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(*static_cast<Fn*>(f), &FreeArray);
  EXPECT_EQ(d.GetDeleter(typeid(int)), nullptr);
  EXPECT_EQ(d.GetDeleter(typeid(void (*)(char*))), nullptr);
  d.Delete();

  misc::detail::pointerDeleter<int> plain(nullptr);
  EXPECT_EQ(plain.GetDeleter(typeid(Fn)), nullptr);
  plain.Delete();  // null: nothing
}

TEST(AutoPointer, ArrayBufferWithCustomDeleter) {
  tqAutoPointer<wchar_t> buffer(new wchar_t[16], &FreeArray);
  buffer.Get()[15] = L'z';
  tqAutoPointer<wchar_t> copy(buffer);
  EXPECT_EQ(copy.GetRefCount(), 2);
}

TEST(AutoPointer, ManyThreadsDestroyTheObjectOnceAfterTheLastRelease) {
  std::atomic<int> deaths{0};
  struct Counted {
    explicit Counted(std::atomic<int>* d) : d(d) {}
    ~Counted() { ++*d; }
    std::atomic<int>* d;
  };
  tqAutoPointer<Counted> shared(new Counted(&deaths));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Each thread starts with a copy of its own, so shared itself is not touched concurrently; the
    // threads contend only for the count. One round adds two references and gives both back.
    threads.emplace_back([copy = shared]() mutable {
      for (int i = 0; i < 20000; ++i) {
        tqAutoPointer<Counted> a(copy);
        tqAutoPointer<Counted> b;
        b = a;
        a = tqAutoPointer<Counted>();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(deaths.load(), 0);
  EXPECT_EQ(shared.GetRefCount(), 1);
  shared = nullptr;
  EXPECT_EQ(deaths.load(), 1);
}

TEST(AutoPointer, InterlockedOperationsAnswerAsDocumented) {
  using misc::detail::WindowsInterlocked;
  volatile std::uint32_t w = 5;
  EXPECT_EQ(WindowsInterlocked::CompareExchange(&w, 9u, 4u), 5u);
  EXPECT_EQ(w, 5u);
  EXPECT_EQ(WindowsInterlocked::CompareExchange(&w, 9u, 5u), 5u);
  EXPECT_EQ(w, 9u);
  EXPECT_EQ(WindowsInterlocked::Exchange(&w, 2u), 9u);
  EXPECT_EQ(WindowsInterlocked::ExchangeAdd(&w, 3u), 2u);
  // Increment and Decrement answer the new value, while Exchange, ExchangeAdd and CompareExchange
  // answer the old one. w runs 5, 9, 2, 5, 6, 5.
  EXPECT_EQ(WindowsInterlocked::Increment(&w), 6u);
  EXPECT_EQ(WindowsInterlocked::Decrement(&w), 5u);
  WindowsInterlocked::Yield();
}

}  // namespace
