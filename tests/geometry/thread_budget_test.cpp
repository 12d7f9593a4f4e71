#include "geometry/thread_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "geometry/container_mesh.h"
#include "geometry/mesh_passes.h"
#include "platform/environment.h"
#include "platform/system_info.h"
#include "runtime/exception.h"
#include "services/openmp_params.h"
#include "services/params/param_storage_exception.h"
#include "tests/support/child_process.h"
#include "tests/support/tq_test.h"

namespace {

using cadcam::detail::TeamChoice;
using cadcam::detail::ThreadBudget;
using cadcam::detail::WeldPace;

TEST(ThreadBudget, TheSplitStaysWithinTheCount) {
  struct Case {
    int threads, readingTeam, weldCrew;
  };
  // The reading thread and the welder's, then the rest shared, the reading
  // team first; every part at least its own thread.
  for (const Case c : {Case{2, 1, 1}, Case{3, 2, 1}, Case{4, 2, 2}, Case{5, 3, 2}, Case{8, 4, 4}, Case{12, 4, 8},
                       Case{16, 4, 8}}) {
    ThreadBudget budget(c.threads);
    const ThreadBudget::Split split = budget.ForBackgroundWeld();
    EXPECT_EQ(split.readingTeam, c.readingTeam) << c.threads << " threads";
    EXPECT_EQ(split.weldCrew, c.weldCrew) << c.threads << " threads";
    // Reading thread + welder's thread + the teams' others.
    EXPECT_LE(split.readingTeam + split.weldCrew, c.threads) << c.threads << " threads";
  }
  EXPECT_EQ(ThreadBudget(0).Threads(), 1);
  EXPECT_EQ(ThreadBudget(-3).Threads(), 1);
}

TEST(ThreadBudget, ATeamTakesOnlyIdleCoresUnlessToldOtherwise) {
  const ThreadBudget byPace(8), always(8, TeamChoice::kWhereverItCan);
  for (int wanted : {1, 2, 8}) {
    EXPECT_EQ(always.TeamNow(wanted), wanted) << wanted;
    EXPECT_GE(byPace.TeamNow(wanted), 1) << wanted;
    EXPECT_LE(byPace.TeamNow(wanted), wanted) << wanted;
  }
}

// The read's own awake threads (its helpers spinning, its welder's thread)
// are no load to its teams; copies of a budget share the count.
TEST(ThreadBudget, TheReadsOwnThreadsTakeNoCoreFromItsTeams) {
  const int processors = static_cast<int>(tq::platform::ProcessorCount());
  ThreadBudget budget(64);
  const ThreadBudget copy = budget;
  EXPECT_EQ(copy.Awake(), budget.Awake());
  EXPECT_EQ(budget.Awake()->load(), 1) << "the reading thread";
  // As if every running thread of the machine were the read's.
  budget.Awake()->fetch_add(1 << 20);
  for (int wanted : {1, 2, 8, 64})
    EXPECT_EQ(copy.TeamNow(wanted), std::min(wanted, processors)) << wanted << " wanted";
  {
    const cadcam::detail::AsleepWhile waiting(budget.Awake());
    EXPECT_EQ(budget.Awake()->load(), 1 << 20);
  }
  EXPECT_EQ(budget.Awake()->load(), (1 << 20) + 1);
}

// The pace with times given: a synchronous welder of 8 threads, no idle
// cores asked (no budget).
class Pace {
 public:
  explicit Pace(bool synchronous = true) : pace(8, nullptr, synchronous) {}
  // A call of n corners that took seconds, by a team or alone.
  void Call(std::size_t n, double seconds, bool team, int crew = 8) {
    pace.Begin(now, n);
    now += seconds;
    pace.End(now, n, team, crew, true);
    now += gap;
  }
  WeldPace pace;
  double now = 100.0;
  double gap = 0;  // between calls
};

TEST(WeldPace, ATeamComesOnlyOnceOneThreadsPaceIsKnown) {
  Pace p;
  p.pace.Begin(p.now, 3 * 16384);
  EXPECT_TRUE(p.pace.Measuring());
  EXPECT_EQ(p.pace.Crew(false), 1);
  p.pace.Measured(1e-3, 4096);
  EXPECT_TRUE(p.pace.Measuring());
  p.pace.Measured(1e-3, 4096);
  EXPECT_FALSE(p.pace.Measuring());
  p.pace.End(p.now += 0.01, 3 * 16384, false, 1, true);
  p.pace.Begin(p.now, 3 * 16384);
  EXPECT_EQ(p.pace.Crew(false), 8);
}

TEST(WeldPace, SlowTeamCallsHalveTheCrewThenHoldTheTeamBack) {
  Pace p;
  // One thread: 1 us a corner.
  p.Call(10000, 0.01, false);
  p.pace.Begin(p.now, 10000);
  ASSERT_EQ(p.pace.Crew(false), 8);
  p.pace.End(p.now += 0.001, 10000, true, 8, true);
  // Team calls at three times one thread's time: the second slow one
  // halves the crew, the next two hold the team back.
  p.Call(10000, 0.03, true, 8);
  p.Call(10000, 0.03, true, 8);
  p.pace.Begin(p.now, 10000);
  EXPECT_EQ(p.pace.Crew(false), 1) << "repeats: the last team call took longer than one thread";
  EXPECT_EQ(p.pace.Crew(true), 4) << "after two slow calls of eight";
  p.pace.End(p.now += 0.03, 10000, true, 4, true);
  p.Call(10000, 0.03, true, 4);
  p.pace.Begin(p.now, 10000);
  EXPECT_EQ(p.pace.Crew(false), 1) << "after two slow calls of four";
  EXPECT_EQ(p.pace.Crew(true), 1);
  p.pace.End(p.now += 0.01, 10000, false, 1, true);
  // Held for the back-off's calls, then a team may try again.
  int held = 1;
  for (;; ++held) {
    p.pace.Begin(p.now, 10000);
    const bool team = p.pace.Crew(false) > 1;
    p.pace.End(p.now += 0.01, 10000, false, 1, true);
    if (team) break;
    ASSERT_LT(held, 1000);
  }
  EXPECT_EQ(held, 64) << "the first hold is twice the shortest";
}

TEST(WeldPace, ACallerThatWorksBesideTheWeldKeepsItAlone) {
  // Where the caller comes back later than a quarter of one thread's time,
  // it has work of its own: the team would only take its cores.
  Pace beside(false);
  beside.gap = 0.02;
  beside.Call(10000, 0.01, false);
  beside.pace.Begin(beside.now, 10000);
  EXPECT_EQ(beside.pace.Crew(false), 1);
  // A caller that waits for every call never works beside it.
  Pace waiting(true);
  waiting.gap = 0.02;
  waiting.Call(10000, 0.01, false);
  waiting.pace.Begin(waiting.now, 10000);
  EXPECT_EQ(waiting.pace.Crew(false), 8);
}

// The thread setting is read once per process, so these run in a child
// process of their own, with a settings hive that does not parse.
[[noreturn]] void WithCorruptSettings(const std::function<std::string()>& body) {
  const std::string root = tqtest::MakeTempDir("budget");
  tq::platform::WriteNativeEnvironment("TQ_REGISTRY_ROOT", root.c_str());
  std::ofstream(root + "/HKEY_CURRENT_USER.tqreg") << "corrupt\n";
  tqtest::ExitWithOutcome(body);
}

// Whether f fails as a store that does not parse fails.
template <class F>
bool FailsAsTheStore(F&& f) {
  try {
    f();
  } catch (const misc::tqParamStorageException& e) {
    return e.GetErrorType() == 0;
  }
  return false;
}

cadcam::tqContainerMeshF Soup(std::size_t triangles) {
  cadcam::tqContainerMeshF::PointVector points;
  cadcam::tqContainerMeshF::TriangleVector list;
  for (std::size_t t = 0; t < triangles; ++t) {
    const float x = static_cast<float>(t % 1000), y = static_cast<float>(t / 1000);
    const auto at = static_cast<std::uint32_t>(points.size());
    points.emplace_back(x, y, 0.0f);
    points.emplace_back(x + 1, y, 0.0f);
    points.emplace_back(x, y + 1, 0.0f);
    cadcam::tqContainerMeshF::Triangle tri;
    tri.pointIndex[0] = at;
    tri.pointIndex[1] = at + 1;
    tri.pointIndex[2] = at + 2;
    list.push_back(tri);
  }
  return cadcam::tqContainerMeshF(std::move(points), std::move(list), measures::tqUnitsFactory::METRIC, 1e-6f);
}

TEST(ThreadBudget, TheSettingIsAskedAtTheFirstNeedAndOnlyThere) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WithCorruptSettings([] {
                ThreadBudget given(4);
                if (given.Threads() != 4) return std::string("a given count changed");
                ThreadBudget fromSetting;  // nothing asked yet
                if (!FailsAsTheStore([&] { fromSetting.Threads(); }))
                  return std::string("the first need did not ask the setting");
                return std::string();
              }),
              ::testing::ExitedWithCode(0), "^ok\n$");
  // The weld on its own asks only above 100,000 points.
  EXPECT_EXIT(WithCorruptSettings([] {
                cadcam::tqContainerMeshF small = Soup(33333);  // 99,999 points
                cadcam::WeldMeshPoints(small, 1e-6f, misc::tqAutoPointer<interact::tqUpdateHandlerBase>());
                if (small.GetPoints().size() == 0) return std::string("nothing welded");
                cadcam::tqContainerMeshF large = Soup(33334);  // 100,002 points
                if (!FailsAsTheStore([&] {
                      cadcam::WeldMeshPoints(large, 1e-6f, misc::tqAutoPointer<interact::tqUpdateHandlerBase>());
                    }))
                  return std::string("a large weld did not ask the setting");
                return std::string();
              }),
              ::testing::ExitedWithCode(0), "^ok\n$");
}

}  // namespace
