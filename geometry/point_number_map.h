// The map of point numbers the point weld looks its keys up in: open
// addressing over 4-byte slots that keep a number and some bits of a tag,
// with the keys themselves left to the caller.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/large_buffer.h"
#include "runtime/helper_threads.h"

namespace cadcam {
namespace detail {

template <class>
class PointWelder;

// Open addressing with linear probing over 4-byte slots: the low bits a
// value (0: empty; the point number + 1; at the top of the range, the
// pending values of a team's run), the high bits as many low bits of the
// key's 32-bit tag as are left (the home comes from its high bits). The keys
// themselves stay with the caller, who answers whether a number's key equals
// the one looked up, and who refills the map from its points when it is
// made anew (the slots do not hold enough of a tag to place an entry).
class PointNumberMap {
 public:
  // Values from here on are a team's pending ones.
  static constexpr std::uint32_t kPendingValues = std::uint32_t{1} << 16;

  // Where a key's probe starts and how a slot's bits split, for the
  // welder's threads, which work on the slots directly.
  struct Layout {
    std::size_t capacity = 0;
    int valueBits = 32;
    std::uint32_t valueMask = 0xFFFFFFFFu;
    std::uint32_t tagMask = 0;
    std::uint32_t pendingBase = 0;  // numbers + 1 stay below it
    // The tag scaled to the capacity: no power of two needed.
    std::size_t Home(std::uint32_t tag) const {
      return static_cast<std::size_t>((std::uint64_t{tag} * capacity) >> 32);
    }
    // Fetches a probe's first slots ahead: the home's cache line and the
    // next, where a run of full slots often carries on (a probe that goes
    // on into a line not fetched waits the whole way to memory). A team's
    // look-ups and claims fetch the home line only: side by side, its
    // threads are held up by how much memory moves more than by how long
    // a line takes (measured: the next line too made a soup's team slower).
    void FetchProbe(const std::uint32_t* slots, std::uint32_t tag) const {
      const std::size_t home = Home(tag);
      __builtin_prefetch(&slots[home], 1);
      __builtin_prefetch(&slots[std::min(home + 16, capacity - 1)], 1);
    }
    // The home's line alone, for a team's look-ups and claims.
    void FetchHome(const std::uint32_t* slots, std::uint32_t tag) const { __builtin_prefetch(&slots[Home(tag)], 1); }
    // The tag's low bits above the value's.
    std::uint32_t Mark(std::uint32_t tag) const { return static_cast<std::uint32_t>(std::uint64_t{tag} << valueBits); }
  };


  std::size_t Size() const { return count; }
  std::size_t Capacity() const { return shape.capacity; }
  // Whether it takes this many entries in all, with numbers below numbers,
  // as it is.
  bool Holds(std::size_t entries, std::size_t numbers) const { return entries <= limit && numbers < shape.pendingBase; }

  // An empty table of this many slots whose values fit numbers below
  // numbers and any the table may take before it is full, or, where fewer,
  // those below reach; the caller puts its entries back.
  // A large table is cleared by a team of up to team threads, helpers the
  // others.
  void Clear(std::size_t slotCount, std::size_t numbers, std::size_t reach = SIZE_MAX,
             tq::detail::HelperThreads* helpers = nullptr, int team = 1);
  // Slots for this many entries when sized: linear probing stays short
  // below 70 % load; the map grows at 85 %.
  static std::size_t CapacityFor(std::size_t entries) { return std::max(kMinCapacity, entries + entries / 2 + 16); }

  void Prefetch(std::uint32_t tag) const { shape.FetchProbe(Slots(), tag); }

  // The number stored under the key (tag: 32 bits of its hash; same(number):
  // whether number's key is the key); when there is none, stores number and
  // sets inserted. The caller makes room first (Holds), and asserts it
  // once for all the look-ups it makes room for: a check per look-up costs
  // a soup's weld 1 % more instructions.
  template <class Same>
  std::uint32_t FindOrInsert(std::uint32_t tag, std::uint32_t number, Same&& same, bool& inserted) {
    std::uint32_t* const slots = Slots();
    const std::uint32_t mark = shape.Mark(tag);
    std::size_t i = shape.Home(tag);
    if (i + 4 <= shape.capacity) {
      // The first four slots at once: mostly one of them is empty and none
      // before it holds the tag's bits, and the slot is known without a
      // branch on every slot (a probe's length is as good as random).
      const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + i));
      const __m128i zero = _mm_setzero_si128();
      const __m128i bits = _mm_and_si128(_mm_xor_si128(window, _mm_set1_epi32(static_cast<int>(mark))),
                                         _mm_set1_epi32(static_cast<int>(shape.tagMask)));
      const auto empty = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(window, zero))));
      const auto tagged = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(bits, zero))));
      // Below the first empty slot (all four where none is).
      const unsigned before = (empty & (0u - empty)) - 1u;
      if (empty != 0 && (tagged & ~empty & before) == 0) {
        i += static_cast<unsigned>(__builtin_ctz(empty));
        inserted = true;
        slots[i] = mark | (number + 1);
        ++count;
        return number;
      }
    }
    for (;;) {
      const std::uint32_t s = slots[i];
      if (s == 0) break;
      if (((s ^ mark) & shape.tagMask) == 0 && same((s & shape.valueMask) - 1)) {
        inserted = false;
        return (s & shape.valueMask) - 1;
      }
      if (++i == shape.capacity) i = 0;
    }
    inserted = true;
    slots[i] = mark | (number + 1);
    ++count;
    return number;
  }

 private:
  static constexpr std::size_t kMinCapacity = 64;
  std::uint32_t* Slots() const { return static_cast<std::uint32_t*>(memory.data()); }
  // The welder's threads work on the slots directly.
  template <class>
  friend class PointWelder;

  tq::platform::LargeBuffer memory{0};
  Layout shape;
  std::size_t limit = 0;
  std::size_t count = 0;
};

// For tests: the map's slots keep at most this many bits of a tag (at
// most as many as the numbers leave, the default 32), so that keys of any
// tag meet in its probes. The numbers and points are the same either way.
void SetWeldMapTagBits(int bits);

}  // namespace detail
}  // namespace cadcam
