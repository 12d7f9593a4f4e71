/*
 * Routes the global new and delete operators through Allocate and Free, which keep the shared
 * atomic counters up to date.
 */
#include "tests/support/counting_allocator.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace tqtest {
namespace allocator {

std::atomic<long> liveAllocations{0};
std::atomic<long> totalAllocations{0};
std::atomic<int> failCountdown{0};
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

std::size_t PeakBytesDuring(const std::function<void()>& f) {
  const std::size_t before = liveBytes.load();
  // The peak is shared by the whole program, so a nested call would reset the outer one's, and
  // other threads' allocations count too.
  peakBytes = before;
  f();
  return peakBytes.load() - before;
}

namespace {

void* Allocate(std::size_t n) {
  // With 2 set, the first allocation lowers it to 1 and succeeds; the second gets 1 back from
  // fetch_sub and throws, leaving 0, which is off.
  if (failCountdown.load() > 0 && failCountdown.fetch_sub(1) == 1) throw std::bad_alloc();
  // malloc(0) may return null, which operator new must not do.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  ++liveAllocations;
  ++totalAllocations;
  // The usable size, which the release sees again.
  const std::size_t held = liveBytes += malloc_usable_size(p);
  // A failed exchange reloads peak, so the loop ends once the stored peak is at least held.
  for (std::size_t peak = peakBytes.load(); held > peak && !peakBytes.compare_exchange_weak(peak, held);) {
  }
  return p;
}

void Free(void* p) noexcept {
  if (!p) return;
  --liveAllocations;
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace
}  // namespace allocator
}  // namespace tqtest

void* operator new(std::size_t n) { return tqtest::allocator::Allocate(n); }
void* operator new[](std::size_t n) { return tqtest::allocator::Allocate(n); }
void operator delete(void* p) noexcept { tqtest::allocator::Free(p); }
void operator delete[](void* p) noexcept { tqtest::allocator::Free(p); }
void operator delete(void* p, std::size_t) noexcept { tqtest::allocator::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { tqtest::allocator::Free(p); }
