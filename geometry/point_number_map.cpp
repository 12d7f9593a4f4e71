#include "geometry/point_number_map.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/huge_page_advice.h"

namespace cadcam {
namespace detail {
namespace {

std::atomic<int> mapTagBits{32};

}  // namespace

void SetWeldMapTagBits(int bits) { mapTagBits.store(std::clamp(bits, 0, 32), std::memory_order_relaxed); }

void PointNumberMap::Clear(std::size_t slotCount, std::size_t numbers, std::size_t reach,
                           tq::detail::HelperThreads* helpers, int team) {
  // The home of a tag is 32 bits.
  slotCount = std::min<std::size_t>(std::max(slotCount, kMinCapacity), std::size_t{1} << 32);
  // The old table goes first: the two are never held at once.
  memory = tq::platform::LargeBuffer(0);
  memory = tq::platform::LargeBuffer(slotCount * sizeof(std::uint32_t));
  Layout& l = shape;
  l.capacity = slotCount;
  limit = slotCount / 20 * 17;
  count = 0;
  // The values fit the numbers asked for and a number for each entry the
  // table may take before it is full, or only those up to reach where the
  // caller knows about how many will come: a bit more of the tag is kept
  // then, and fewer probes meet another key's bits. A number past them makes
  // the table anew (Holds).
  const std::uint64_t room = std::uint64_t{numbers} + limit;
  const std::uint64_t values = std::min(room, std::max<std::uint64_t>(numbers, reach)) + kPendingValues;
  l.valueBits = std::max(17, 32 - mapTagBits.load(std::memory_order_relaxed));
  while (l.valueBits < 32 && (std::uint64_t{1} << l.valueBits) <= values) ++l.valueBits;
  l.valueMask = static_cast<std::uint32_t>((std::uint64_t{1} << l.valueBits) - 1);
  l.tagMask = ~l.valueMask;
  l.pendingBase = l.valueMask - (kPendingValues - 1);
  // Written before it is read: a probe of a fresh page would fault it in
  // for reading and again for writing. A large table is cleared by several
  // threads, so the system's work of handing out fresh pages is shared too;
  // one thread has the system hand the zero pages out for writing without
  // writing them again.
  const std::size_t bytes = slotCount * sizeof(std::uint32_t);
  constexpr std::size_t kPiece = tq::platform::kHugePageBytes;
  const auto pieces = static_cast<std::ptrdiff_t>((bytes + kPiece - 1) / kPiece);
  char* const raw = static_cast<char*>(memory.data());
  if (helpers && team > 1 && pieces >= 2) {
    helpers->Run(team, static_cast<int>(pieces), [raw, bytes, kPiece](int p) {
      const std::size_t at = static_cast<std::size_t>(p) * kPiece;
      std::memset(raw + at, 0, std::min(kPiece, bytes - at));
    });
  } else if (pieces >= 2) {
    tq::platform::PrefaultForWriting(raw, bytes);
  } else {
    std::memset(raw, 0, bytes);  // small: one pass costs next to nothing
  }
}


}  // namespace detail
}  // namespace cadcam
