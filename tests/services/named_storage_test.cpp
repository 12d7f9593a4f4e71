/*
 * Checks how modules of one process find a common storage through a named memory block, and how
 * that storage counts the instances kept in it. A link attaches by name: the first one creates the
 * storage, later ones raise the module count and get the same pointer, and the last to detach
 * removes it. The object names carry the process id, which keeps processes apart. Further tests
 * cover the scoped singleton built on the storage and the reading of manifest resources.
 */
#include "services/named_storage.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "platform/named_objects.h"
#include "runtime/exception.h"
#include "services/scoped_singleton.h"
#include "tests/support/tq_test.h"

namespace {

using misc::internal::NamedStorage;
using misc::internal::detail::FileMapping;
using misc::internal::detail::MakeObjectName;
using misc::internal::detail::ModuleLink;

std::string Hex(const std::string& bytes) {
  std::string out;
  // The bytes must be unsigned: as a signed char, FF shifted right would give -1 as the index.
  for (unsigned char c : bytes) {
    const char* digits = "0123456789abcdef";
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(NamedStorageName, JoinsPrefixProcessIdAndHexTypeName) {
  const std::string type = typeid(NamedStorage).name();
  const std::string name = MakeObjectName(type, 1234);
  const std::string tail = "1234_[" + Hex(type) + "]";
  ASSERT_GT(name.size(), tail.size());
  EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
  // The prefix is whatever precedes the known tail; only its outline is checked.
  const std::string prefix = name.substr(0, name.size() - tail.size());
  EXPECT_EQ(prefix.rfind("Local\\{", 0), 0u) << prefix;
  EXPECT_EQ(prefix.back(), '_');
  EXPECT_NE(prefix.find("}_"), std::string::npos) << prefix;
  for (char c : Hex(type)) EXPECT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'f'));
  // Another type and process id leave the prefix as it was. The bytes FF and 01 give "ff01", so a
  // small byte keeps its leading zero.
  EXPECT_EQ(MakeObjectName("\xff\x01", 7).substr(prefix.size()), "7_[ff01]");
}

TEST(NamedStorageName, DiffersInAnotherProcess) {
  const std::string mine = NamedStorage::MakeObjectName("T");
  EXPECT_NE(mine.find("_" + std::to_string(getpid()) + "_["), std::string::npos) << mine;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Computed anew in the child, whose process id differs. One byte through the pipe brings the
    // verdict back, as the parent cannot see the child's memory.
    const std::string theirs = NamedStorage::MakeObjectName("T");
    const char same = theirs == mine ? '1' : '0';
    (void)!write(fds[1], &same, 1);
    // Keeps the child from returning into the test runner and going on with the other tests.
    _exit(0);
  }
  char same = '?';
  ASSERT_EQ(read(fds[0], &same, 1), 1);
  close(fds[0]);
  close(fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(same, '0');
}

TEST(NamedStorageLink, ModulesShareOneStorageUntilTheLastDetaches) {
  const std::string name = "test-link-shared";
  // Maps the same block without attaching: it is not counted as a module, and it keeps the block
  // readable after the last Detach.
  FileMapping observer(name);
  ModuleLink first;
  ModuleLink second;
  NamedStorage* a = first.Attach(name);
  NamedStorage* b = second.Attach(name);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(observer.View()->modules, 2);
  EXPECT_EQ(observer.View()->storage, reinterpret_cast<std::uintptr_t>(a));
  EXPECT_EQ(observer.View()->reserved, 0);

  first.Detach();
  EXPECT_EQ(first.Storage(), nullptr);
  EXPECT_EQ(observer.View()->modules, 1);
  EXPECT_EQ(observer.View()->storage, reinterpret_cast<std::uintptr_t>(b)) << "survives the first";
  second.Detach();
  EXPECT_EQ(observer.View()->modules, 0);
  EXPECT_EQ(observer.View()->storage, 0u) << "gone with the last";

  // The observer still holds the old block, so this link finds the fields the last Detach left
  // behind, not a new block.
  ModuleLink third;
  EXPECT_NE(third.Attach(name), nullptr);
  EXPECT_EQ(observer.View()->modules, 1) << "a new storage counts from zero";
  third.Detach();
}

TEST(NamedStorageLink, Failures) {
  // The inner catch checks the message and throws again, so that the outer macro still sees the
  // type.
  EXPECT_THROW(
      {
        try {
          FileMapping m("");
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "FileMapping: name");
          throw;
        }
      },
      std::invalid_argument);

  // A mutex already holds the block's name: the mapping cannot be created.
  bool existed = false;
  // Named objects of all kinds share one set of names, so a mutex can stand in the way of a block.
  tq::platform::NamedObject* squatter = tq::platform::CreateNamedMutex("test-link-taken", false, &existed);
  EXPECT_THROW(FileMapping m("test-link-taken"), std::bad_alloc);
  tq::platform::CloseNamedObject(squatter);

  // A block already holds the mutex's name: the named mutex cannot be created.
  tq::platform::NamedObject* block = tq::platform::CreateNamedBlock("test-link-nomutex_Mutex", 4, &existed);
  ModuleLink link;
  EXPECT_TQ_THROW(
      link.Attach("test-link-nomutex"), misc::tqException, 0,
      "misc::internal::`anonymous-namespace'::NamedMutexLock::NamedMutexLock: CreateMutex failed");
  // A failed Attach leaves the link without a storage.
  EXPECT_EQ(link.Storage(), nullptr);
  tq::platform::CloseNamedObject(block);
}

struct Counted {
  Counted() { ++alive; }
  ~Counted() { --alive; }
  // Counts the objects now alive, across all tests of this program; each test that creates some
  // has to release them.
  static inline int alive = 0;
  int value = 5;
};

TEST(NamedStorageInstances, CountReferencesAndDeleteWithTheLast) {
  ModuleLink link;
  NamedStorage* s = link.Attach("test-instances");
  Counted* one = s->GetInstance<Counted>("key");
  // The second request for a key returns the same object and adds a reference, so "key" needs two
  // releases and "other" one.
  Counted* two = s->GetInstance<Counted>("key");
  EXPECT_EQ(one, two);
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_NE(s->GetInstance<Counted>("other"), one) << "keys are distinct";
  EXPECT_EQ(Counted::alive, 2);
  s->ReleaseInstance<Counted>("other");
  s->ReleaseInstance<Counted>("key");
  EXPECT_EQ(Counted::alive, 1);
  s->ReleaseInstance<Counted>("key");
  EXPECT_EQ(Counted::alive, 0);
  // A release without a reference must not bring the count below zero, or the next request would
  // start wrong.
  s->ReleaseInstance<Counted>("key");  // nothing left: ignored
  EXPECT_NE(s->GetInstance<Counted>("key"), nullptr) << "a new instance after the last release";
  s->ReleaseInstance<Counted>("key");
  link.Detach();
}

TEST(ScopedSingleton, AnswersTheProcessInstanceOfItsKey) {
  struct Probe {
    int value = 0;
  };
  using Singleton = misc::tqScopedSingleton<Probe>;
  Probe* p = Singleton::Get();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Singleton::Get(), p);
  NamedStorage* s = NamedStorage::Get();
  ASSERT_NE(s, nullptr);
  // This request adds a reference of its own, which the release below gives back, so the singleton
  // stays alive.
  EXPECT_EQ(s->GetInstance<Probe>(Singleton::Key()), p);
  s->ReleaseInstance<Probe>(Singleton::Key());
  // The key contains the type's name, so two types never meet under one key.
  EXPECT_NE(Singleton::Key(), misc::tqScopedSingleton<Counted>::Key());
  EXPECT_NE(Singleton::Key().find(typeid(Probe).name()), std::string::npos);
}

TEST(NamedStorageManifest, CopiesOnlyManifests) {
  std::string out = "old";
  // True comes with the string left alone, false with the copied data: the result is not a success
  // flag.
  EXPECT_TRUE(misc::internal::ReadManifestResource(nullptr, 3, "ICON", "bytes", out));
  EXPECT_EQ(out, "old");
  EXPECT_FALSE(misc::internal::ReadManifestResource(nullptr, 24, "1", "<assembly/>", out));
  EXPECT_EQ(out, "<assembly/>");
}

}  // namespace
