// misc::tqSystemMemoryInfo: a snapshot of the memory status, taken by the
// constructor. The getters divide a field by a positive divisor (1 gives
// bytes, 1048576 MiB), rounding down.
#pragma once

#include <cstdint>

#include "platform/system_info.h"

namespace misc {

class tqSystemMemoryInfo {
 public:
  // Throws misc::tqException when the status cannot be read.
  tqSystemMemoryInfo();

  std::uint64_t GetTotalPhysical(std::int32_t divisor) const { return Divide(totalPhysical, divisor); }
  std::uint64_t GetAvailablePhysical(std::int32_t divisor) const {
    return Divide(availablePhysical, divisor);
  }
  std::uint64_t GetTotalPageFile(std::int32_t divisor) const { return Divide(totalPageFile, divisor); }
  std::uint64_t GetAvailablePageFile(std::int32_t divisor) const {
    return Divide(availablePageFile, divisor);
  }
  std::uint64_t GetTotalVirtual(std::int32_t divisor) const { return Divide(totalVirtual, divisor); }
  std::uint64_t GetAvailableVirtual(std::int32_t divisor) const { return Divide(availableVirtual, divisor); }
  std::uint32_t GetMemoryLoad() const { return memoryLoad; }

 private:
  // The divisor sign-extended and taken as unsigned, as the system did.
  static std::uint64_t Divide(std::uint64_t v, std::int32_t divisor) {
    return v / static_cast<std::uint64_t>(static_cast<std::int64_t>(divisor));
  }

  std::uint64_t totalPhysical = 0;
  std::uint64_t availablePhysical = 0;
  std::uint64_t totalPageFile = 0;
  std::uint64_t availablePageFile = 0;
  std::uint64_t totalVirtual = 0;
  std::uint64_t availableVirtual = 0;
  std::uint32_t memoryLoad = 0;
};

namespace detail {
// Test seam: replaces the system's memory status; null restores it.
using MemoryStatusSource = bool (*)(tq::platform::MemoryStatus&);
void SetMemoryStatusSource(MemoryStatusSource source);
}  // namespace detail

}  // namespace misc
