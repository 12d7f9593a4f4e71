/*
 * Fills a snapshot of memory figures from the system, or from a replacement source when one is
 * set.
 */
#include "services/system_memory_info.h"

#include <algorithm>
#include <atomic>

#include "runtime/exception.h"

namespace misc {
namespace detail {
namespace {
std::atomic<MemoryStatusSource> memorySource{nullptr};
}  // namespace

void SetMemoryStatusSource(MemoryStatusSource source) { memorySource.store(source); }
}  // namespace detail

tqSystemMemoryInfo::tqSystemMemoryInfo() {
  tq::platform::MemoryStatus s;
  // Loaded once, so the null test and the call use the same pointer even if another thread
  // replaces it.
  const detail::MemoryStatusSource source = detail::memorySource.load();
  if (!(source ? source(s) : tq::platform::QueryMemoryStatus(s))) {
    throw tqException(0, u"misc::tqSystemMemoryInfo::tqSystemMemoryInfo: GlobalMemoryStatusEx call failed!");
  }
  // Differences in unsigned 64-bit arithmetic, as the system reports them.
  totalPhysical = s.totalPhysical;
  availablePhysical = s.availablePhysical;
  totalPageFile = s.commitLimit - s.totalPhysical;
  // The cap also covers a wrapped difference: 3 - 5 becomes 2^64 - 2, and totalPageFile is taken.
  availablePageFile = std::min(totalPageFile, s.availableCommit - s.availablePhysical);
  totalVirtual = s.totalVirtual;
  availableVirtual = s.availableVirtual;
  memoryLoad = s.memoryLoad;
}

}  // namespace misc
