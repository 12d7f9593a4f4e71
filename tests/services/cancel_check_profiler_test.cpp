/*
 * Pins how tqCancelCheckProfiler turns a stream of cancel checks into counters, a bounded history
 * of long gaps and a rate. The fixture swaps the tick source for a variable the tests move by
 * hand, so gaps are exact. Three tests call Record directly; the last goes through executants,
 * which pass their checks to the selected profiler while it is enabled.
 */
#include "services/progress/cancel_check_profiler.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "services/progress/executant.h"
#include "services/progress/manager.h"
#include "tests/support/tq_test.h"

namespace {

using interact::tqCancelCheckProfiler;
using tqtest::U;

std::uint64_t fakeNow = 0;
std::uint64_t FakeTick() { return fakeNow; }

// Drives the profiler's clock by hand.
class Profiler : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 10000;
    previous = interact::detail::SetProfilerTickSource(&FakeTick);
  }
  // The tick source outlives the fixture, so the earlier one must go back or later tests would
  // read a stopped clock.
  void TearDown() override { interact::detail::SetProfilerTickSource(previous); }
  interact::detail::TickSource previous = nullptr;
};

TEST_F(Profiler, GapsBelowTheMinimumMakeNoEntry) {
  tqCancelCheckProfiler profiler(true, 1000);
  // The gaps are 500 and 1100 ticks against a minimum of 1000, so just the third check makes an
  // entry. Its gap runs from the check before it.
  const std::uint64_t at[] = {0, 500, 1600};
  const char* names[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    fakeNow = 20000 + at[i];
    profiler.Record(U(names[i]), 2, 5, 0.25, 0.5);
  }
  EXPECT_EQ(profiler.checkCount, 3u);
  ASSERT_EQ(profiler.history.size(), 1u);
  const auto& e = profiler.history.front();
  EXPECT_EQ(e.gap, 1100u);
  EXPECT_EQ(e.sinceFirst, 1600u);
  EXPECT_EQ(e.checkCount, 3u);
  EXPECT_EQ(e.steps, 5u);
  EXPECT_EQ(e.currentStep, 2u);
  EXPECT_EQ(e.start, 0.25);
  EXPECT_EQ(e.end, 0.5);
  EXPECT_EQ(e.previousName, U("b"));
  EXPECT_EQ(e.name, U("c"));
  EXPECT_TRUE(e.previousStack.empty());
  EXPECT_TRUE(e.stack.empty());
  EXPECT_EQ(profiler.lastName, U("c"));
  EXPECT_FALSE(profiler.first);
  EXPECT_EQ(profiler.firstTick, 20000u);
}

TEST_F(Profiler, HistoryKeepsTheLatestTwenty) {
  tqCancelCheckProfiler profiler(true, 0);
  for (int i = 0; i < 22; ++i) {
    fakeNow += 10;
    profiler.Record(U("x"), 0, 0, 0.0, 1.0);
  }
  // The first check makes no entry; 21 entries were made and the oldest dropped.
  ASSERT_EQ(profiler.history.size(), 20u);
  // Entries carry check numbers 2 to 22; dropping number 2 leaves 3 at the front.
  EXPECT_EQ(profiler.history.front().checkCount, 3u);
  EXPECT_EQ(profiler.history.back().checkCount, 22u);
}

TEST_F(Profiler, Statistics) {
  tqCancelCheckProfiler profiler(true, 0);
  // With no check recorded yet, both figures must stay 0 rather than come from a division by zero
  // time.
  profiler.UpdateStatistics();
  EXPECT_EQ(profiler.elapsedSeconds, 0.0);
  EXPECT_EQ(profiler.checksPerSecond, 0.0);
  for (int i = 0; i < 6; ++i) profiler.Record(U("x"), 0, 0, 0.0, 1.0);
  // Ticks are milliseconds: 2000 make 2.0 seconds, and 6 checks over 2.0 seconds give 3.0.
  fakeNow += 2000;
  profiler.UpdateStatistics();
  EXPECT_EQ(profiler.elapsedSeconds, 2.0);
  EXPECT_EQ(profiler.checksPerSecond, 3.0);
}

TEST_F(Profiler, ExecutantsRecordOnlyIntoAnEnabledProfiler) {
  tqCancelCheckProfiler profiler(false, 0);
  interact::tqUpdateHandlerExecutant root(U("p"));
  root.SelectProfiler({{interact::IsCancelCheckingInUpdateHandler, &profiler}});
  root.CheckCancel();
  EXPECT_EQ(profiler.checkCount, 0u);

  profiler.enabled = true;
  root.CheckCancel();     // one record
  root.SetProgress(0.5);  // the check, then the root's report: two records
  auto child = root.CreateChild(U("child"), 3, 0.0, 1.0);
  child->CheckCancel();  // inherited
  EXPECT_EQ(profiler.checkCount, 4u);
  EXPECT_EQ(profiler.lastName, U("child"));
}

}  // namespace
