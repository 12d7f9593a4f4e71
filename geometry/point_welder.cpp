#include "geometry/point_welder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "geometry/grid_snap.h"
#include "geometry/mesh_passes.h"

namespace cadcam {
namespace detail {
namespace {

constexpr std::size_t kMinCapacity = 64;

// Slots per entry when sized: linear probing stays short below 70 % load;
// the map grows at 85 %.
std::size_t CapacityFor(std::size_t entries) {
  return std::max(kMinCapacity, entries + entries / 2 + 16);
}

}  // namespace

PointNumberMap::PointNumberMap(std::size_t expected) { Reserve(expected); }

void PointNumberMap::Reserve(std::size_t entries) {
  const std::size_t want = CapacityFor(entries);
  if (want > capacity) Resize(want);
}

void PointNumberMap::Resize(std::size_t newCapacity) {
  // The number is 32 bits, and so is the scaled home of a tag.
  newCapacity = std::min<std::size_t>(newCapacity, std::size_t{1} << 32);
  tq::platform::LargeBuffer old = std::move(memory);
  const std::size_t oldCapacity = capacity;
  memory = tq::platform::LargeBuffer(newCapacity * sizeof(std::uint64_t));
  capacity = newCapacity;
  limit = newCapacity / 20 * 17;
  std::uint64_t* slots = Slots();
  // Written before it is read: a probe of a fresh page would fault it in
  // for reading and again for writing.
  std::memset(slots, 0, newCapacity * sizeof(std::uint64_t));
  const auto* from = static_cast<const std::uint64_t*>(old.data());
  for (std::size_t j = 0; j < oldCapacity; ++j) {
    const std::uint64_t s = from[j];
    if (s == 0) continue;
    std::size_t i = Home(static_cast<std::uint32_t>(s >> 32));
    while (slots[i] != 0) {
      if (++i == capacity) i = 0;
    }
    slots[i] = s;
  }
}

// ---------------------------------------------------------------------------

namespace {

// The bits of a snapped coordinate with -0 made +0: for numbers, equal bits
// are exactly equal values.
template <class T>
FloatWord<T> Bits(T v) {
  return RawBits(v + T(0));
}

template <class T>
bool IsNaNBits(FloatWord<T> b) {
  if constexpr (sizeof(T) == 4) {
    return (b & 0x7FFFFFFFu) > 0x7F800000u;
  } else {
    return (b & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
  }
}

inline std::uint32_t Tag(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t h = a * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 32) ^ b) * 0xC2B2AE3D27D4EB4Full;
  h = (h ^ (h >> 29) ^ c) * 0x165667B19E3779F9ull;
  return static_cast<std::uint32_t>((h ^ (h >> 32)) >> 32);
}

}  // namespace

template <class T>
PointWelder<T>::PointWelder(std::vector<Point>& points, T step, std::size_t corners)
    : points(points),
      first(points.size()),
      step(step),
      expected(corners),
      map(std::min(corners, kSample)),
      recent(new Recent[std::size_t{1} << kRecentBits]()),
      useRecent(step >= T(0) && std::isfinite(step)) {
  static_assert(sizeof(Point) == 3 * sizeof(T), "points are three coordinates in a row");
}

template <class T>
void PointWelder<T>::Add(const Point* corners, std::size_t n, std::uint32_t* numbers) {
  while (n > 0) {
    std::size_t k = std::min(n, kBlock);
    if (!sized) k = std::min(k, kSample - seen);
    AddBlock(corners, k, numbers);
    corners += k;
    numbers += k;
    n -= k;
    seen += k;
    if (!sized && seen >= kSample) {
      // The points the first corners made tell how many the rest will make;
      // a little room more, so a close estimate never regrows.
      sized = true;
      const double share = static_cast<double>(map.Size()) / static_cast<double>(seen);
      const double rest = expected > seen ? static_cast<double>(expected - seen) : 0.0;
      map.Reserve(map.Size() + static_cast<std::size_t>(share * rest * 1.1) + 1024);
    }
  }
}

template <class T>
bool PointWelder<T>::IsFinite(const Point& c) {
  // Exponent bits not all set, for the three at once.
  constexpr FloatWord<T> kExponent = sizeof(T) == 4 ? 0x7F800000u : 0x7FF0000000000000ull;
  // Integer ands keep it free of branches.
  return (unsigned{(RawBits(c.x) & kExponent) != kExponent} & unsigned{(RawBits(c.y) & kExponent) != kExponent} &
          unsigned{(RawBits(c.z) & kExponent) != kExponent}) != 0u;
}

template <class T>
std::size_t PointWelder<T>::RecentSlot(const Point& c) {
  const std::uint64_t h = (static_cast<std::uint64_t>(RawBits(c.x)) * 0x9E3779B97F4A7C15ull) ^
                          (static_cast<std::uint64_t>(RawBits(c.y)) * 0xC2B2AE3D27D4EB4Full) ^
                          static_cast<std::uint64_t>(RawBits(c.z));
  return static_cast<std::size_t>((h * 0x165667B19E3779F9ull) >> (64 - kRecentBits));
}

template <class T>
void PointWelder<T>::AddBlock(const Point* corners, std::size_t n, std::uint32_t* numbers) {
  // A corner with the very bits of a recent one gets its number straight
  // away, or, when that one is waiting in this block too, the number that
  // one will get. The others are snapped and looked up in the map, in
  // order. Only finite corners are recent ones: with a finite step their
  // snapped coordinates are numbers, so they take part in the map.
  std::size_t misses = 0, aliases = 0;
  if (!useRecent || skipRecent > 0) {
    if (skipRecent > 0) --skipRecent;
    for (std::size_t k = 0; k < n; ++k) {
      missed[k] = static_cast<std::uint16_t>(k);
      gathered[k] = corners[k];
    }
    NumberMisses(n, numbers, false);
    return;
  }
  // The slots first, fetched ahead of their use.
  for (std::size_t k = 0; k < n; ++k) {
    slots[k] = static_cast<std::uint32_t>(RecentSlot(corners[k]));
    __builtin_prefetch(&recent[slots[k]]);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const Point& c = corners[k];
    if (!IsFinite(c)) {
      missed[misses] = static_cast<std::uint16_t>(k);
      gathered[misses++] = c;
      continue;
    }
    Recent& r = recent[slots[k]];
    if (r.numberPlusOne != 0 && std::memcmp(&r.point, &c, sizeof c) == 0) {
      if (r.numberPlusOne & kWaiting) {
        alias[aliases].corner = static_cast<std::uint16_t>(k);
        alias[aliases++].miss = static_cast<std::uint16_t>(r.numberPlusOne & ~kWaiting);
      } else {
        numbers[k] = r.numberPlusOne - 1;
      }
      continue;
    }
    r.point = c;
    r.numberPlusOne = kWaiting | static_cast<std::uint32_t>(misses);
    missed[misses] = static_cast<std::uint16_t>(k);
    gathered[misses++] = c;
  }
  if (misses > 0) NumberMisses(misses, numbers, true);
  for (std::size_t a = 0; a < aliases; ++a) numbers[alias[a].corner] = numbers[missed[alias[a].miss]];
  // Where corners hardly ever repeat (a soup), the look-ups cost more than
  // they save: the next blocks go straight to the map.
  if (n == kBlock && (n - misses) * 16 < n) skipRecent = kSkippedBlocks;
}

template <class T>
void PointWelder<T>::NumberMisses(std::size_t misses, std::uint32_t* numbers, bool waiting) {
  SnapValues(&gathered[0].x, 3 * misses, step, &snapped[0].x);
  for (std::size_t k = 0; k < misses; ++k) {
    const FloatWord<T> x = Bits(snapped[k].x), y = Bits(snapped[k].y), z = Bits(snapped[k].z);
    plain[k] = (unsigned{IsNaNBits<T>(x)} | unsigned{IsNaNBits<T>(y)} | unsigned{IsNaNBits<T>(z)}) == 0u;
    tags[k] = Tag(x, y, z);
  }
  constexpr std::size_t kAhead = 16;
  for (std::size_t k = 0; k < kAhead && k < misses; ++k) map.Prefetch(tags[k]);
  auto next = static_cast<std::uint32_t>(points.size());
  const auto base = static_cast<std::uint32_t>(first);
  for (std::size_t k = 0; k < misses; ++k) {
    if (k + kAhead < misses) map.Prefetch(tags[k + kAhead]);
    const Point& c = gathered[k];
    if (!plain[k]) {
      // Equal to nothing: a point of its own, outside the map.
      numbers[missed[k]] = next++;
      points.push_back(c);
      continue;
    }
    const Point& key = snapped[k];
    bool inserted = false;
    const std::uint32_t found = map.FindOrInsert(
        tags[k], next - base,
        [&](std::uint32_t number) {
          const Point& p = points[base + number];
          // The same coordinates snap alike; others are snapped again.
          if (Bits(p.x) == Bits(c.x) && Bits(p.y) == Bits(c.y) && Bits(p.z) == Bits(c.z)) return true;
          const Point q = RoundToGrid(p, step);
          return Bits(q.x) == Bits(key.x) && Bits(q.y) == Bits(key.y) && Bits(q.z) == Bits(key.z);
        },
        inserted);
    if (inserted) {
      points.push_back(c);
      ++next;
    }
    const std::uint32_t number = found + base;
    numbers[missed[k]] = number;
    if (waiting && IsFinite(c)) {
      // No slot keeps a corner of this block waiting: the slot it took
      // learns its number, unless a later corner of the block took it.
      Recent& r = recent[RecentSlot(c)];
      if (r.numberPlusOne == (kWaiting | static_cast<std::uint32_t>(k)))
        r.numberPlusOne = number + 1 < kWaiting ? number + 1 : 0;
    }
  }
}

template class PointWelder<float>;
template class PointWelder<double>;

}  // namespace detail
}  // namespace cadcam
