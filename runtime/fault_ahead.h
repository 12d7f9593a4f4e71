// Faults in the fresh pages of a block that is about to be filled front to
// back, in order, on threads of its own, from the moment it is made: the
// threads that fill it then find its pages there instead of waiting for the
// system to hand each out (which, for fresh memory the system must first
// obtain, can take milliseconds a huge page).
//
// Callers may rely on: the block's contents are never changed; where no
// thread can be had, nothing is faulted in ahead and the pages come when
// first written, as always; once the object is gone, its threads no longer
// touch the block. Nothing may write the block while the object lives: its
// threads touch the pages (the owner lets them go before it writes).
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace tq {
namespace detail {

class FaultAhead {
 public:
  FaultAhead(void* block, std::size_t bytes, int threads) noexcept;
  FaultAhead(const FaultAhead&) = delete;
  FaultAhead& operator=(const FaultAhead&) = delete;
  // Takes no further piece and waits for those being faulted in.
  ~FaultAhead();

 private:
  void Work() noexcept;

  unsigned char* const block;
  const std::size_t bytes;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopping{false};
  std::vector<std::thread> workers;
};

}  // namespace detail
}  // namespace tq
