// misc::tqHardwareInfoHelper: static queries of the processor and memory.
#pragma once

#include <cstdint>

#include "runtime/tqstring.h"

namespace misc {

class tqHardwareInfoHelper {
 public:
  // Logical processors.
  static std::uint32_t GetNumberOfProcessors();
  // The processor's brand text, trimmed; empty when it has none.
  static tqstring GetCPUBrand();
  // "enabled" when the FMA3 code paths are in use, else "disabled".
  static tqstring GetFMA3Status();
  // Physical memory in GiB, rounded up; exact multiples stay as they are.
  static std::uint64_t GetPhysicalMemoryGB();
  // The thread count for parallel work (tqOpenMPParams::GetThreadCount).
  static int GetThreadCount();
  // "disabled", "low level", "whole tp" or "low level, whole tp", from the
  // caching usage flags (defined with the caching settings).
  static tqstring GetCachingStatus();
};

namespace detail {
// Test seam: replaces the system's processor count everywhere it is asked
// (the helper above and the thread settings); null restores the system's.
using ProcessorCountSource = std::uint32_t (*)();
void SetProcessorCountSource(ProcessorCountSource source);
std::uint32_t ProcessorCount();
}  // namespace detail

}  // namespace misc
