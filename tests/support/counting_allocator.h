// A replacement of the global allocator for test programs of their own
// (link counting_allocator.cpp into the program): it counts allocations and
// the bytes they hold, and can make an allocation fail on demand.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace tqtest {
namespace allocator {

extern std::atomic<long> liveAllocations;
extern std::atomic<long> totalAllocations;
extern std::atomic<int> failCountdown;  // 0: off; n: the n-th allocation from now fails
extern std::atomic<std::size_t> liveBytes;
extern std::atomic<std::size_t> peakBytes;

// The most bytes held at once while f runs, beyond those held before.
std::size_t PeakBytesDuring(const std::function<void()>& f);

}  // namespace allocator
}  // namespace tqtest
