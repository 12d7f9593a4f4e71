// Processor and memory queries, in the form the Windows calls gave them.
//
// Callers may rely on:
//  - ProcessorCount: the logical processors online (sysconf), at least 1;
//  - QueryMemoryStatus fills the fields from /proc/meminfo and the process's
//    address-space limits, answering false when they cannot be read:
//    physical memory is MemTotal / MemAvailable; the commit limit is physical
//    memory plus swap (MemTotal + SwapTotal) and the available commit
//    MemAvailable + SwapFree; the virtual space is RLIMIT_AS when it is
//    finite, else the 47-bit user address space, less the process's VmSize;
//    the load is the percentage of physical memory in use;
//  - CpuBrandBytes: the 48 bytes of CPUID leaves 0x80000002 to 0x80000004
//    (those the processor reports through leaf 0x80000000), up to
//    the first zero byte; empty when the processor has no brand leaves;
//  - CpuFma3Enabled: whether the FMA3 code paths of the C library are in use:
//    the processor has FMA and AVX and the system saves the AVX state.
#pragma once

#include <cstdint>
#include <string>

namespace tq::platform {

struct MemoryStatus {
  std::uint32_t memoryLoad = 0;
  std::uint64_t totalPhysical = 0;
  std::uint64_t availablePhysical = 0;
  std::uint64_t commitLimit = 0;
  std::uint64_t availableCommit = 0;
  std::uint64_t totalVirtual = 0;
  std::uint64_t availableVirtual = 0;
};

std::uint32_t ProcessorCount();
bool QueryMemoryStatus(MemoryStatus& status);
std::string CpuBrandBytes();
bool CpuFma3Enabled();

}  // namespace tq::platform
