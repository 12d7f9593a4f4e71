/*
 * Checks the lock wrapper, its owning variant and the scope guard by asking from a second thread
 * whether the lock can be taken. The plain holder needs Create before use and one Destroy for its
 * copies together, while the owning variant is ready once constructed and gives each object its
 * own lock. Takes nest on the holding thread, so a held lock shows only from another one.
 */
#include "services/critical_section.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Answers whether another thread could take the lock right now.
bool FreeForOtherThread(misc::tqCriticalSection& cs) {
  bool taken = false;
  // The probe needs its own thread, because TryEnter on the holder's thread would nest and
  // succeed.
  std::thread t([&] {
    taken = cs.TryEnter();
    if (taken) cs.Leave();
  });
  t.join();
  return taken;
}

TEST(CriticalSection, TryEnterFailsAcrossThreadsAndNestsOnTheHolder) {
  misc::tqCriticalSection cs;
  EXPECT_FALSE(cs.IsCreated());
  cs.Create();
  ASSERT_TRUE(cs.IsCreated());
  EXPECT_TRUE(FreeForOtherThread(cs));

  cs.Enter();
  EXPECT_FALSE(FreeForOtherThread(cs));
  EXPECT_TRUE(cs.TryEnter());  // re-entrant for the holder
  cs.Enter();
  // Three takes are open here, so two releases still leave one.
  cs.Leave();
  cs.Leave();
  EXPECT_FALSE(FreeForOtherThread(cs)) << "each take needs its own release";
  cs.Leave();
  EXPECT_TRUE(FreeForOtherThread(cs));
  cs.Destroy();
}

TEST(CriticalSection, DestroyIsHarmlessWhenEmptyOrRepeated) {
  misc::tqCriticalSection never;
  never.Destroy();
  EXPECT_FALSE(never.IsCreated());

  misc::tqCriticalSection cs;
  cs.Create();
  cs.Destroy();
  EXPECT_FALSE(cs.IsCreated());
  cs.Destroy();
  EXPECT_FALSE(cs.IsCreated());
}

TEST(CriticalSection, CopiesOfTheHolderShareOneLock) {
  misc::tqCriticalSection a;
  a.Create();
  misc::tqCriticalSection b = a;
  a.Enter();
  EXPECT_FALSE(FreeForOtherThread(b));
  a.Leave();
  EXPECT_TRUE(FreeForOtherThread(b));
  b.Destroy();  // only one of the copies destroys it
}

TEST(CriticalSection, OwnedLockCopiesGetALockOfTheirOwn) {
  misc::tqOwnedCriticalSection original;
  original.Enter();
  // Copied while the original is held, to show that the held state does not come along.
  misc::tqOwnedCriticalSection copy(original);
  EXPECT_FALSE(FreeForOtherThread(original.Get()));
  EXPECT_TRUE(FreeForOtherThread(copy.Get()));
  copy = original;  // assignment keeps each object's own lock
  EXPECT_TRUE(FreeForOtherThread(copy.Get()));
  original.Leave();
}

TEST(CriticalSection, GuardReleasesOnEveryWayOut) {
  misc::tqOwnedCriticalSection cs;
  try {
    misc::tqCriticalSectionGuard guard(cs);
    EXPECT_FALSE(FreeForOtherThread(cs.Get()));
    throw std::runtime_error("leave by exception");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(FreeForOtherThread(cs.Get()));
}

TEST(CriticalSection, SerialisesThreads) {
  misc::tqOwnedCriticalSection cs;
  // A plain long, so lost updates would show as a total below 160000.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        misc::tqCriticalSectionGuard outer(cs);
        // A second guard on the same thread would deadlock if the lock did not nest.
        misc::tqCriticalSectionGuard inner(cs);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8L * 20000L);
}

}  // namespace
