/*
 * Steps the loop wrapper through whole loops and checks at which iterations it calls its
 * executant, and with which progress value. A probe executant stores the current iteration with
 * every call; the test sets that number before each step and compares the records afterwards. The
 * remaining tests cover a wrapper without an executant and refused arguments.
 */
#include "services/progress/loop_wrapper.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/exception.h"
#include "tests/support/tq_test.h"

namespace {

using interact::tqUpdateHandlerExecutant;
using interact::UhForLoopWrapperWithRareSetProgressCalls;

// Records at which iteration the wrapper calls the executant, and with what.
class Probe : public tqUpdateHandlerExecutant {
 public:
  Probe() : tqUpdateHandlerExecutant(tqtest::U("probe")) {}
  void SetProgress(double value) override { progress.push_back({iteration, value}); }
  void CheckCancel() override { checks.push_back(iteration); }
  int iteration = 0;
  std::vector<std::pair<int, double>> progress;
  std::vector<int> checks;
};

TEST(LoopWrapper, ReportsOncePerChunkAndAtTheLastPartialChunk) {
  const struct {
    // The value is start + (end - start) * done / count: for 10 by 4, iteration 8 gives 0.8. The
    // last iteration always reports, but not twice when it also ends a chunk, so 8 by 4 makes two
    // calls.
    std::uint64_t count, chunk;
    double start, end;
    std::vector<std::pair<int, double>> expected;
  } cases[] = {
      {10, 4, 0.0, 1.0, {{4, 0.4}, {8, 0.8}, {10, 1.0}}},
      {8, 4, 0.0, 1.0, {{4, 0.5}, {8, 1.0}}},
      {3, 4, 0.2, 0.6, {{3, 0.6}}},
      {4, 1, 0.0, 1.0, {{1, 0.25}, {2, 0.5}, {3, 0.75}, {4, 1.0}}},
      {6, 4, 0.5, 0.5, {{4, 0.5}, {6, 0.5}}},
  };
  for (const auto& c : cases) {
    // Owned by the Pointer made from it on the next line; the raw pointer is for reading the
    // records while that one is in scope.
    auto* probe = new Probe();
    tqUpdateHandlerExecutant::Pointer executant(probe);
    UhForLoopWrapperWithRareSetProgressCalls loop(executant, c.count, c.chunk, c.start, c.end);
    // A second wrapper, so that each one advances by a single step per iteration.
    UhForLoopWrapperWithRareSetProgressCalls checks(executant, c.count, c.chunk, c.start, c.end);
    // Counts from 1, so the recorded number equals the steps done, including the current one.
    for (probe->iteration = 1; probe->iteration <= static_cast<int>(c.count); ++probe->iteration) {
      loop.StepWithProgress();
      checks.StepWithCancelCheck();
    }
    // Stops here on a wrong count, since the loop below indexes both lists.
    ASSERT_EQ(probe->progress.size(), c.expected.size()) << c.count << " by " << c.chunk;
    std::vector<int> expectedChecks;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(probe->progress[i].first, c.expected[i].first)
          << c.count << " by " << c.chunk << ", call " << i;
      EXPECT_DOUBLE_EQ(probe->progress[i].second, c.expected[i].second)
          << c.count << " by " << c.chunk << ", call " << i;
      expectedChecks.push_back(c.expected[i].first);
    }
    EXPECT_EQ(probe->checks, expectedChecks)
        << "cancel checks at the same points, " << c.count << " by " << c.chunk;
  }
}

TEST(LoopWrapper, EmptyExecutantDoesNothing) {
  // With a chunk of 1 every step is a reporting point, so each would reach the executant if there
  // were one.
  UhForLoopWrapperWithRareSetProgressCalls loop(tqUpdateHandlerExecutant::Pointer(), 3, 1, 0.0, 1.0);
  for (int i = 0; i < 3; ++i) {
    loop.StepWithProgress();
    loop.StepWithCancelCheck();
  }
}

TEST(LoopWrapper, BadArgumentsThrowQualifiedMessages) {
  tqUpdateHandlerExecutant::Pointer executant(new Probe());
  EXPECT_TQ_THROW(
      UhForLoopWrapperWithRareSetProgressCalls(executant, 10, 2, 0.6, 0.5), misc::tqException, 0,
      "interact::UhForLoopWrapperWithRareSetProgressCalls::UhForLoopWrapperWithRareSetProgressCalls: "
      "start param > end param");
  // A chunk of 0 would divide by zero.
  EXPECT_TQ_THROW(
      UhForLoopWrapperWithRareSetProgressCalls(executant, 10, 0, 0.0, 1.0), misc::tqException, 0,
      "interact::UhForLoopWrapperWithRareSetProgressCalls::UhForLoopWrapperWithRareSetProgressCalls: "
      "chunk param == 0");
  // The arguments are checked even without an executant, and even for a loop of no iterations.
  EXPECT_TQ_THROW(
      UhForLoopWrapperWithRareSetProgressCalls(tqUpdateHandlerExecutant::Pointer(), 0, 0, 0.0, 1.0),
      misc::tqException, 0,
      "interact::UhForLoopWrapperWithRareSetProgressCalls::UhForLoopWrapperWithRareSetProgressCalls: "
      "chunk param == 0");
}

}  // namespace
