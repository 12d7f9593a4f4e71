/*
 * Checks memory blocks and mutexes that are shared by name. Creating under a name in use gives a
 * further handle to the same object and sets existed, and the object goes with its last handle,
 * except that a mutex lives on while a thread owns it. Blocks and mutexes share one set of names,
 * so a name taken by one kind is refused to the other. The mutex tests order their threads by join
 * and by the mutex itself.
 */
#include "platform/named_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace tq::platform;

TEST(NamedObjects, BlockIsZeroedSharedAndGoneWithItsLastHandle) {
  // Starts as the opposite of the expected answer, so a call that leaves it alone is noticed.
  bool existed = true;
  NamedObject* a = CreateNamedBlock("test-block", 16, &existed);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(existed);
  auto* bytes = static_cast<unsigned char*>(NamedBlockData(a));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  std::memset(bytes, 0xAB, 16);

  NamedObject* b = CreateNamedBlock("test-block", 16, &existed);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(existed);
  // Both handles lead to the same memory, not to a copy.
  EXPECT_EQ(NamedBlockData(b), bytes);
  CloseNamedObject(a);
  EXPECT_EQ(static_cast<unsigned char*>(NamedBlockData(b))[15], 0xAB) << "alive while a handle is open";
  CloseNamedObject(b);

  NamedObject* c = CreateNamedBlock("test-block", 16, &existed);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(existed) << "the last close removed the name";
  // The old block was filled with 0xAB, so a zero here shows that this one is new.
  EXPECT_EQ(static_cast<unsigned char*>(NamedBlockData(c))[0], 0);
  CloseNamedObject(c);
}

TEST(NamedObjects, RefusesEmptyNamesAndKindOrSizeClashes) {
  bool existed = true;
  EXPECT_EQ(CreateNamedBlock("", 16, &existed), nullptr);
  EXPECT_EQ(CreateNamedMutex(nullptr, true, &existed), nullptr);
  NamedObject* m = CreateNamedMutex("test-clash", false, &existed);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(CreateNamedBlock("test-clash", 16, &existed), nullptr) << "name held by a mutex";
  EXPECT_EQ(NamedBlockData(m), nullptr);
  NamedObject* b = CreateNamedBlock("test-clash-block", 16, &existed);
  EXPECT_EQ(CreateNamedMutex("test-clash-block", false, &existed), nullptr) << "name held by a block";
  // The block has 16 bytes; a second handle must ask for that same size.
  EXPECT_EQ(CreateNamedBlock("test-clash-block", 8, &existed), nullptr) << "other size";
  CloseNamedObject(b);
  CloseNamedObject(m);
  CloseNamedObject(nullptr);
}

TEST(NamedObjects, MutexIsReentrantOwnedAndMakesOthersWait) {
  bool existed = true;
  NamedObject* m = CreateNamedMutex("test-mutex", true, &existed);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(existed);
  // Creation gave depth 1, this wait makes it 2 and the release below brings it back to 1, so this
  // thread still owns the mutex when the other one starts.
  WaitNamedMutex(m);  // re-entrant: depth 2
  EXPECT_TRUE(ReleaseNamedMutex(m));

  std::atomic<bool> released{false};
  std::atomic<bool> sawRelease{false};
  std::atomic<bool> strangerCouldRelease{true};
  std::thread other([&] {
    bool again = false;
    // Asking for ownership counts for a new mutex only. This one exists, so the release on the
    // next line must fail.
    NamedObject* h = CreateNamedMutex("test-mutex", true, &again);
    strangerCouldRelease = ReleaseNamedMutex(h);
    EXPECT_TRUE(again);
    WaitNamedMutex(h);
    // The first thread sets released before it lets go, so a wait that returned too early could
    // read false here.
    sawRelease = released.load();
    EXPECT_TRUE(ReleaseNamedMutex(h));
    CloseNamedObject(h);
  });
  // Still owned by this thread until here.
  released = true;
  EXPECT_TRUE(ReleaseNamedMutex(m));
  other.join();
  EXPECT_FALSE(strangerCouldRelease) << "an existing mutex is never owned at creation";
  EXPECT_TRUE(sawRelease) << "the other thread got the mutex only after its release";
  // Two releases have matched the creation and the wait, so a third has nothing left to undo.
  EXPECT_FALSE(ReleaseNamedMutex(m)) << "not owned any more";
  CloseNamedObject(m);
}

TEST(NamedObjects, MutexOfAnEndedThreadIsTakenOver) {
  bool existed = false;
  NamedObject* m = CreateNamedMutex("test-abandoned", false, &existed);
  ASSERT_NE(m, nullptr);
  std::thread owner([] {
    bool again = false;
    NamedObject* h = CreateNamedMutex("test-abandoned", true, &again);
    WaitNamedMutex(h);    // the mutex existed: wait, then own it
    CloseNamedObject(h);  // ends still owning it, its handle closed
  });
  // The owner must have ended before the wait below, as it never releases the mutex itself.
  owner.join();
  WaitNamedMutex(m);  // would wait forever on an abandoned mutex
  EXPECT_TRUE(ReleaseNamedMutex(m));

  // A thread that closes its last handle while it owns a new mutex keeps it
  // alive until the thread ends.
  std::thread lone([] {
    bool again = true;
    // Nobody else holds a handle to this name, so ownership by the thread is what keeps the mutex
    // after the close.
    NamedObject* h = CreateNamedMutex("test-abandoned-lone", true, &again);
    EXPECT_FALSE(again);
    CloseNamedObject(h);
    NamedObject* other = CreateNamedMutex("test-abandoned-lone", false, &again);
    EXPECT_TRUE(again) << "still owned, so still there";
    CloseNamedObject(other);
  });
  lone.join();
  NamedObject* fresh = CreateNamedMutex("test-abandoned-lone", false, &existed);
  EXPECT_FALSE(existed) << "gone with its owner thread";
  CloseNamedObject(fresh);
  CloseNamedObject(m);
}

}  // namespace
