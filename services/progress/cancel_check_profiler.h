// interact::tqCancelCheckProfiler: records how often and from where the
// cancellation test of the executants runs. An executant records into a
// profiler selected under the key IsCancelCheckingInUpdateHandler, or into
// the one of its nearest ancestor that has one. Nothing in the library builds
// one: whoever wants the statistics does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "runtime/tqstring.h"

namespace interact {

// Key under which an executant selects its profiler.
extern const misc::tqstring IsCancelCheckingInUpdateHandler;

class tqCancelCheckProfiler {
 public:
  struct HistoryEntry {
    std::uint64_t sinceFirst = 0;  // ms since the first check
    std::uint32_t gap = 0;         // ms since the previous check
    std::uint32_t checkCount = 0;  // including this check
    std::uint64_t steps = 0;
    double start = 0.0;
    double end = 0.0;
    std::uint64_t currentStep = 0;
    misc::tqstring previousName;
    misc::tqstring name;
    misc::tqstring previousStack;
    misc::tqstring stack;
  };
  static constexpr std::size_t kHistorySize = 20;

  tqCancelCheckProfiler(bool enabled, std::uint32_t minimumGap);
  tqCancelCheckProfiler(const tqCancelCheckProfiler&) = delete;
  tqCancelCheckProfiler& operator=(const tqCancelCheckProfiler&) = delete;
  ~tqCancelCheckProfiler();

  // One cancellation check of an executant. All profilers of the process
  // record one at a time.
  void Record(const misc::tqstring& name, std::uint64_t currentStep, std::uint64_t steps, double start,
              double end);
  void UpdateStatistics();

  bool enabled;
  std::uint32_t minimumGap;
  std::uint64_t startTick;
  double elapsedSeconds = 0.0;
  double checksPerSecond = 0.0;
  bool first = true;
  std::uint64_t firstTick = 0;
  std::unique_ptr<std::vector<const void*>> stack;  // frame addresses of the last check
  std::uint32_t checkCount = 0;
  std::uint64_t lastTick = 0;
  misc::tqstring lastName;
  std::list<HistoryEntry> history;  // oldest first
};

namespace detail {
using TickSource = std::uint64_t (*)();
// Milliseconds, from the source in force.
std::uint64_t ProfilerTickCount();
// Replaces the profiler's clock (null restores the system's tick counter) and
// returns the one in force before.
TickSource SetProfilerTickSource(TickSource source);
}  // namespace detail

}  // namespace interact
