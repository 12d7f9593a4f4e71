/*
 * Measures the spacing of cancellation checks. Record counts a check, compares its tick with the
 * previous one and, when the gap reaches minimumGap, adds an entry to a bounded history. Ticks
 * come from a replaceable process-wide source, and UpdateStatistics turns the running count into a
 * rate when called. With the no-op stack back end, the stack texts stay empty.
 */
#include "services/progress/cancel_check_profiler.h"

#include <atomic>
#include <cstdio>
#include <exception>

// Captures hold no frames: the profiler records counts and gaps, not stacks.
// The no-op back end leaves the header's frame buffer unwritten, which g++
// reports where the capture is inlined.
#define BOOST_STACKTRACE_USE_NOOP
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/stacktrace.hpp>

#include "platform/tick_count.h"

namespace interact {

const misc::tqstring IsCancelCheckingInUpdateHandler(u"IsCancelCheckingInUpdateHandler");

namespace detail {
namespace {
std::atomic<TickSource> tickSource{&tq::platform::TickCount64};
}

std::uint64_t ProfilerTickCount() { return tickSource.load()(); }

// The exchange is atomic, so passing the returned pointer back later restores the earlier clock.
TickSource SetProfilerTickSource(TickSource source) {
  return tickSource.exchange(source != nullptr ? source : &tq::platform::TickCount64);
}
}  // namespace detail

namespace {

misc::tqstring StackText(const std::vector<const void*>* frames) {
  misc::tqstring text;
  if (frames == nullptr) return text;
  for (const void* address : *frames) {
    char line[32];
    std::snprintf(line, sizeof line, "%p\n", address);
    text += misc::tqstring(line);
  }
  return text;
}

std::vector<const void*> CaptureStack() {
  std::vector<const void*> frames;
  // Skip the innermost frames (this helper and the profiler's own calls).
  const boost::stacktrace::stacktrace trace(5, static_cast<std::size_t>(-1));
  for (const boost::stacktrace::frame& f : trace) frames.push_back(f.address());
  return frames;
}
#pragma GCC diagnostic pop

}  // namespace

// startTick comes from the source in force now; swapping the clock afterwards would mix two time
// bases in the differences.
tqCancelCheckProfiler::tqCancelCheckProfiler(bool enabled, std::uint32_t minimumGap)
    : enabled(enabled), minimumGap(minimumGap), startTick(detail::ProfilerTickCount()) {}

tqCancelCheckProfiler::~tqCancelCheckProfiler() = default;

void tqCancelCheckProfiler::Record(const misc::tqstring& name, std::uint64_t currentStep, std::uint64_t steps,
                                   double start, double end) {
  // No exception may leave an OpenMP critical block: it would stay locked.
  std::exception_ptr failure;
#pragma omp critical(tqCancelCheckProfiler)
  try {
    const std::uint64_t now = detail::ProfilerTickCount();
    ++checkCount;
    if (first) {
      first = false;
      firstTick = now;
    } else if (now - lastTick >= minimumGap) {
      // With minimumGap 100 and checks at ticks 0, 60 and 170, only the third gets an entry: gap
      // 110, sinceFirst 170, checkCount 3.
      HistoryEntry entry;
      entry.sinceFirst = now - firstTick;
      entry.gap = static_cast<std::uint32_t>(now - lastTick);
      entry.checkCount = checkCount;
      entry.steps = steps;
      entry.start = start;
      entry.end = end;
      entry.currentStep = currentStep;
      entry.previousName = lastName;
      entry.name = name;
      // Still holds the previous check's frames, as it is overwritten only after the entry is
      // built. It can be null if an earlier check threw before storing one.
      if (stack) {
        entry.previousStack = StackText(stack.get());
        const std::vector<const void*> fresh = CaptureStack();
        entry.stack = StackText(&fresh);
      }
      // The 21st entry pushes out the oldest.
      if (history.size() >= kHistorySize) history.pop_front();
      history.push_back(std::move(entry));
    }
    // Updated even when no entry was made, so gaps run between consecutive checks, not between
    // entries.
    lastTick = now;
    lastName = name;
    if (!stack) stack = std::make_unique<std::vector<const void*>>();
    *stack = CaptureStack();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void tqCancelCheckProfiler::UpdateStatistics() {
  // Time runs from construction, not from the first check: 500 checks in 2000 ms give 2.0 s and
  // 250 per second. Zero elapsed time gives rate 0 instead of a division by zero.
  elapsedSeconds = static_cast<double>(detail::ProfilerTickCount() - startTick) / 1000.0;
  checksPerSecond = elapsedSeconds > 0.0 ? static_cast<double>(checkCount) / elapsedSeconds : 0.0;
}

}  // namespace interact
