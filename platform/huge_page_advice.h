// Asks the system to back a large block that is about to be filled front to
// back with transparent huge pages, so filling it takes a fraction of the
// page faults.
//
// Callers may rely on: the call is advice only and never fails; the block's
// contents and lifetime are unchanged; blocks too small to hold a whole huge
// page are left alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tq::platform {

// The size of a transparent huge page on the platforms served (x86-64 and
// arm64 with 4 KiB base pages).
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

void AdviseHugePages(void* address, std::size_t bytes) noexcept;

// Faults in now, ready for writing, the fresh pages of a block about to be
// filled, so that several threads can take the cost of fresh memory side by
// side instead of the one that fills it. Other threads of the process may
// map and unmap memory meanwhile without waiting for it.
//
// Callers may rely on: the call never fails; the block's contents are
// unchanged; only the whole pages inside the block are touched. No other
// thread may write those pages meanwhile.
void PrefaultForWriting(void* address, std::size_t bytes) noexcept;

// The next pieces of a block being filled front to back, to be faulted in
// ahead by several threads, one huge-page-aligned piece each, while the
// same team writes the bytes below written (a page is never touched by one
// thread while another writes it). done: the bytes from the block's start
// faulted in (or written) already; once fewer than reach, the plan takes the
// next pieces from written on and moves done to their end.
//
// Callers may rely on: the pieces lie within the first room bytes of the
// block, from written on, and never overlap; Fault(part) for a part at or
// beyond the pieces does nothing.
class PrefaultPlan {
 public:
  PrefaultPlan(void* block, std::size_t room, std::size_t& done, std::size_t reach, std::size_t written,
               int pieces) noexcept;
  void Fault(int part) const noexcept;

 private:
  std::uintptr_t low = 0, aligned = 0, high = 0;
};

}  // namespace tq::platform
