#include "runtime/helper_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using tq::detail::HelperThreads;

// Every part runs once, for any helpers and team, in steps back to back (the
// helpers' spin) and apart (their sleep), taken in order or by places (whose
// parts the others take where a place's thread is late or missing, and
// beyond the placed parts' bound as in order), one way after the other.
TEST(HelperThreads, EveryPartRunsOnceInEveryStep) {
  struct Case {
    int helpers, team, parts;
  };
  for (const Case c : {Case{0, 4, 7}, Case{3, 1, 9}, Case{3, 4, 1}, Case{3, 4, 2}, Case{3, 4, 64}, Case{7, 3, 40},
                       Case{2, 8, 5}, Case{7, 8, 16}, Case{7, 8, 65}, Case{3, 4, 63}}) {
    const std::string what =
        std::to_string(c.helpers) + " helpers, team " + std::to_string(c.team) + ", " + std::to_string(c.parts);
    HelperThreads helpers(c.helpers);
    for (int step = 0; step < 200; ++step) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.parts));
      const auto part = [&](int p) { runs[static_cast<std::size_t>(p)].fetch_add(1); };
      const bool placed = step % 2 == 1;
      if (placed) {
        helpers.RunInPlaces(c.team, c.parts, part);
      } else {
        helpers.Run(c.team, c.parts, part);
      }
      for (int p = 0; p < c.parts; ++p)
        ASSERT_EQ(runs[static_cast<std::size_t>(p)].load(), 1)
            << what << (placed ? ", by places" : ", in order") << ", step " << step << ", part " << p;
      if (step % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

// A part finds every lower part taken: it may wait for one, never for a
// higher one; what parts wrote is there once Run returns.
TEST(HelperThreads, LowerPartsAreTakenFirstAndResultsAreSeen) {
  HelperThreads helpers(3);
  for (int step = 0; step < 100; ++step) {
    constexpr int kParts = 32;
    std::atomic<int> taken[kParts];
    int written[kParts] = {};
    for (auto& t : taken) t.store(0);
    helpers.Run(4, kParts, [&](int p) {
      taken[p].store(1, std::memory_order_release);
      for (int q = 0; q < p; ++q)
        while (taken[q].load(std::memory_order_acquire) == 0) {
        }
      written[p] = p + step;
    });
    for (int p = 0; p < kParts; ++p) ASSERT_EQ(written[p], p + step) << "step " << step << ", part " << p;
  }
}

// Helpers that never get to a step hold nobody up: the caller takes their
// parts (here the helpers are kept from joining by a team of one).
TEST(HelperThreads, ATeamOfOneRunsOnTheCaller) {
  HelperThreads helpers(4);
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  helpers.Run(1, 16, [&](int) { elsewhere = elsewhere || std::this_thread::get_id() != caller; });
  EXPECT_FALSE(elsewhere);
}

// The owner's count of awake threads holds the helpers from their start
// until they sleep, again while they work, and none once they are gone.
TEST(HelperThreads, TheAwakeCountFollowsTheHelpers) {
  std::atomic<int> awake{0};
  const auto settlesAt = [&awake](int value) {
    // They sleep a quarter of a millisecond after a step; a second at most.
    for (int wait = 0; wait < 1000 && awake.load() != value; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return awake.load() == value;
  };
  {
    HelperThreads helpers(3, &awake);
    helpers.Start();
    EXPECT_LE(awake.load(), 3) << "started";
    EXPECT_TRUE(settlesAt(0)) << "asleep after the start: " << awake.load();
    for (int step = 0; step < 20; ++step) {
      std::atomic<int> most{0};
      helpers.Run(4, 64, [&](int) {
        const int now = awake.load();
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      });
      ASSERT_LE(most.load(), 3) << "step " << step;
      ASSERT_GE(most.load(), 0) << "step " << step;
    }
    EXPECT_TRUE(settlesAt(0)) << "asleep after the steps: " << awake.load();
  }
  EXPECT_EQ(awake.load(), 0) << "gone";
}

}  // namespace
