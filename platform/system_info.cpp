/*
 * Reads processor and memory facts from sysconf, procfs, getrlimit and the CPUID instruction.
 * Every call queries the system afresh and keeps no state. A memory query needs four meminfo
 * fields and fails if one is missing, while the process's own size is optional.
 */
#include "platform/system_info.h"

#include <cpuid.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace tq::platform {
namespace {

// Finds "key:   value kB" in a /proc file and answers the value in bytes.
bool ReadProcField(const char* file, const char* key, std::uint64_t& bytes) {
  std::ifstream in(file);
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    // The colon must follow the key directly, so a longer field name with the same beginning does
    // not match.
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') {
      unsigned long long v = 0;
      if (std::sscanf(line.c_str() + n + 1, "%llu", &v) != 1) return false;
      bytes = static_cast<std::uint64_t>(v) * 1024u;
      return true;
    }
  }
  return false;
}

}  // namespace

std::uint32_t ProcessorCount() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<std::uint32_t>(n) : 1u;
}

bool QueryMemoryStatus(MemoryStatus& s) {
  // Cleared first, so a failed query leaves zeros and no stale figures.
  s = MemoryStatus{};
  std::uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0;
  if (!ReadProcField("/proc/meminfo", "MemTotal", total) ||
      !ReadProcField("/proc/meminfo", "MemAvailable", available) ||
      !ReadProcField("/proc/meminfo", "SwapTotal", swapTotal) ||
      !ReadProcField("/proc/meminfo", "SwapFree", swapFree)) {
    return false;
  }
  s.totalPhysical = total;
  s.availablePhysical = available;
  s.commitLimit = total + swapTotal;
  s.availableCommit = available + swapFree;
  // With 16 GiB in total and 4 GiB available this gives 12 * 100 / 16 = 75.
  s.memoryLoad = total ? static_cast<std::uint32_t>((total - available) * 100 / total) : 0;

  std::uint64_t space = (std::uint64_t{1} << 47) - 4096;
  struct rlimit lim;
  if (::getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < space) {
    space = lim.rlim_cur;
  }
  std::uint64_t used = 0;
  // The result is ignored: if the field cannot be read, used stays 0 and the whole space counts as
  // available.
  ReadProcField("/proc/self/status", "VmSize", used);
  s.totalVirtual = space;
  s.availableVirtual = used < space ? space - used : 0;
  return true;
}

std::string CpuBrandBytes() {
  char text[48] = {};
  unsigned a, b, c, d;
  if (!__get_cpuid(0x80000000u, &a, &b, &c, &d)) return std::string();
  // Leaves past 0x80000004 add nothing to the brand.
  const unsigned highest = a < 0x80000004u ? a : 0x80000004u;
  // Each leaf yields 16 bytes, so leaf 0x80000003 fills text[16..31]. If highest is below
  // 0x80000002 the loop does not run and the result is empty.
  for (unsigned leaf = 0x80000002u; leaf <= highest; ++leaf) {
    __cpuid(leaf, a, b, c, d);
    const unsigned regs[4] = {a, b, c, d};
    std::memcpy(text + 16 * (leaf - 0x80000002u), regs, 16);
  }
  return std::string(text, strnlen(text, sizeof text));
}

bool CpuFma3Enabled() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool fma = c & bit_FMA, avx = c & bit_AVX, osxsave = c & bit_OSXSAVE;
  // Must come before xgetbv, which raises an invalid-opcode fault unless the system has enabled
  // OSXSAVE.
  if (!fma || !avx || !osxsave) return false;
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (lo & 0x6u) == 0x6u;  // the system saves the SSE and AVX state
}

}  // namespace tq::platform
