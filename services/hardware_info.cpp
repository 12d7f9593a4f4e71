/*
 * Answers static queries about the processor, memory and thread count by forwarding them to the
 * platform layer and to the memory and OpenMP helpers. The processor count goes through a
 * replaceable source, the one piece of state here.
 */
#include "services/hardware_info.h"

#include <atomic>
#include <cmath>

#include "platform/system_info.h"
#include "services/openmp_params.h"
#include "services/system_memory_info.h"

namespace misc {
namespace detail {
namespace {
std::atomic<ProcessorCountSource> processorSource{nullptr};
}  // namespace

void SetProcessorCountSource(ProcessorCountSource source) { processorSource.store(source); }

std::uint32_t ProcessorCount() {
  // A single load keeps the null test and the call on the same pointer, even if another thread
  // changes the source in between.
  const ProcessorCountSource source = processorSource.load();
  return source ? source() : tq::platform::ProcessorCount();
}
}  // namespace detail

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

std::uint32_t tqHardwareInfoHelper::GetNumberOfProcessors() { return detail::ProcessorCount(); }

tqstring tqHardwareInfoHelper::GetCPUBrand() {
  const std::string bytes = tq::platform::CpuBrandBytes();
  tqstring text = from_ansi(bytes.data(), static_cast<int>(bytes.size()));
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

tqstring tqHardwareInfoHelper::GetFMA3Status() {
  return tq::platform::CpuFma3Enabled() ? tqstring(u"enabled") : tqstring(u"disabled");
}

std::uint64_t tqHardwareInfoHelper::GetPhysicalMemoryGB() {
  const tqSystemMemoryInfo info;
  // The amount subtracted is far below one byte, about 9.3e-10 GiB: exactly 8 GiB stays 8, and one
  // byte more gives 9.
  double x = std::ceil(static_cast<double>(info.GetTotalPhysical(1)) * std::ldexp(1.0, -30) - 1e-12);
  if (std::fabs(x) <= 1e-12) x = 0;
  return static_cast<std::uint64_t>(x);
}

int tqHardwareInfoHelper::GetThreadCount() { return tqOpenMPParams::GetThreadCount(); }

}  // namespace misc
