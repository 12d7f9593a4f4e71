/*
 * Maps anonymous private memory for a single owner. The constructor leaves base and mapped
 * describing exactly the range still mapped, moves hand that pair over and empty the source, and
 * Release unmaps by it.
 */
#include "platform/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

#include "platform/huge_page_advice.h"

namespace tq::platform {
namespace {

constexpr std::size_t kHugePage = kHugePageBytes;

}  // namespace

LargeBuffer::LargeBuffer(std::size_t bytes) : length(bytes) {
  if (bytes == 0) return;
  const std::size_t rounded = (bytes + 4095) & ~std::size_t{4095};
  // Room to align the start to a huge page boundary.
  const std::size_t want = bytes >= kHugePage ? rounded + kHugePage : rounded;
  void* p = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  mapped = want;
  base = p;
  if (bytes >= kHugePage) {
    // Trims the oversized mapping at both ends. For 3 MiB, 5 MiB are mapped; a start 1 MiB past a
    // boundary gives head 1 MiB and tail 5 - 1 - 3 = 1 MiB.
    auto* start = static_cast<char*>(p);
    const auto misalign = reinterpret_cast<std::uintptr_t>(start) % kHugePage;
    const std::size_t head = misalign ? kHugePage - misalign : 0;
    if (head) ::munmap(start, head);
    const std::size_t tail = want - head - rounded;
    if (tail) ::munmap(start + head + rounded, tail);
    base = start + head;
    mapped = rounded;
    ::madvise(base, rounded, MADV_HUGEPAGE);  // only advice: fine if refused
  }
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : base(std::exchange(other.base, nullptr)),
      length(std::exchange(other.length, 0)),
      mapped(std::exchange(other.mapped, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    // Must precede the overwrite of base, or the old mapping would leak.
    Release();
    base = std::exchange(other.base, nullptr);
    length = std::exchange(other.length, 0);
    mapped = std::exchange(other.mapped, 0);
  }
  return *this;
}

LargeBuffer::~LargeBuffer() { Release(); }

void LargeBuffer::Release() noexcept {
  // Base is null for zero-size and moved-from buffers, which have nothing to unmap.
  if (base != nullptr) ::munmap(base, mapped);
  base = nullptr;
  mapped = 0;
}

}  // namespace tq::platform
