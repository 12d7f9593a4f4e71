#include "platform/huge_page_advice.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace tq::platform {
namespace {

// A piece of a plan is a huge page.
constexpr std::uintptr_t kHugePage = kHugePageBytes;

}  // namespace

void AdviseHugePages(void* address, std::size_t bytes) noexcept {
  // Only the whole huge pages inside the block: the advice never reaches
  // memory the caller does not own.
  const auto begin = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (bytes < kHugePage || last <= first) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void PrefaultForWriting(void* address, std::size_t bytes) noexcept {
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  // A write fault on each page, that writes nothing. Not the system's populate
  // advice: it holds the process's memory map for all of a slow block, so
  // every other thread's mapping and unmapping waits that long.
  for (std::uintptr_t page = first; page < last; page += kPage)
    __atomic_fetch_or(reinterpret_cast<unsigned char*>(page), 0, __ATOMIC_RELAXED);
}

PrefaultPlan::PrefaultPlan(void* block, std::size_t room, std::size_t& done, std::size_t reach, std::size_t written,
                           int pieces) noexcept {
  const auto base = reinterpret_cast<std::uintptr_t>(block);
  // The pages below written are the team's to write (they come as written).
  done = std::max(done, written);
  low = high = base + done;
  aligned = low & ~(kHugePage - 1);
  if (done >= std::min(room, reach) || pieces < 1) return;
  high = std::min<std::uintptr_t>(base + room, aligned + static_cast<std::uintptr_t>(pieces) * kHugePage);
  done = high - base;
}

void PrefaultPlan::Fault(int part) const noexcept {
  if (part < 0 || low >= high) return;
  // The first piece starts where the faulted part ends.
  const std::uintptr_t from = std::max(low, aligned + static_cast<std::uintptr_t>(part) * kHugePage);
  const std::uintptr_t to = std::min(high, aligned + static_cast<std::uintptr_t>(part + 1) * kHugePage);
  if (from < to) PrefaultForWriting(reinterpret_cast<void*>(from), to - from);
}

}  // namespace tq::platform
