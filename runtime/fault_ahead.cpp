#include "runtime/fault_ahead.h"

#include <algorithm>

#include "platform/huge_page_advice.h"

namespace tq {
namespace detail {
namespace {

// A huge page a piece, taken in order by whichever thread is free.
constexpr std::size_t kPiece = tq::platform::kHugePageBytes;

}  // namespace

FaultAhead::FaultAhead(void* block, std::size_t bytes, int threads) noexcept
    : block(static_cast<unsigned char*>(block)), bytes(block ? bytes : 0) {
  const std::size_t pieces = (this->bytes + kPiece - 1) / kPiece;
  const int count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 0)), pieces));
  try {
    workers.reserve(static_cast<std::size_t>(count));
    for (int t = 0; t < count; ++t) workers.emplace_back([this] { Work(); });
  } catch (...) {
    // Advice only: fewer threads, or none.
  }
}

FaultAhead::~FaultAhead() {
  stopping.store(true, std::memory_order_relaxed);
  for (std::thread& worker : workers) worker.join();
}

void FaultAhead::Work() noexcept {
  while (!stopping.load(std::memory_order_relaxed)) {
    const std::size_t at = next.fetch_add(kPiece, std::memory_order_relaxed);
    if (at >= bytes) return;
    tq::platform::PrefaultForWriting(block + at, std::min(kPiece, bytes - at));
  }
}

}  // namespace detail
}  // namespace tq
