#include "geometry/point_welder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "geometry/mesh_passes.h"

namespace cadcam {
namespace detail {
namespace {

// Snapping of a block of floats with the exact remainder done in double,
// branch-free, four values at a time: for a float m and a float step s with
// m / s below 2^51, the double quotient rounded to a whole number q is
// floor(m / s) or one more, and with q split into a multiple of 2^29 and a
// rest of at most 2^28, both products and both differences are exact in
// double. The remainder is then
// the exact one (that of the C library), and the rounding steps are those of
// RoundToGrid in float. Blocks with a value outside that range (not finite,
// or too large for the step) are snapped one value at a time.
constexpr std::size_t kLanes = 256;

using F2 = float __attribute__((vector_size(8)));
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));
using L2 = std::int64_t __attribute__((vector_size(16)));

// n a multiple of 4, at most kLanes. Two passes over the block: the
// remainders in double, two at a time, then the rounding in float, four at
// a time.
bool SnapFloats(const float* in, std::size_t n, float s, float* out) {
  const D2 sd = {s, s};
  // Multiplying by the rounded reciprocal is within 2^-52 of the quotient:
  // below 2^51 that is less than a half, so the whole number nearest to it
  // is still floor(m / s) or one more.
  const double reciprocal = 1.0 / static_cast<double>(s);
  const D2 inverse = {reciprocal, reciprocal};
  const D2 zero = {0, 0};
  const D2 big = {0x1p52, 0x1p52};  // adding and taking it away rounds to a whole number
  const D2 split = {0x1p81, 0x1p81};
  float remainder[kLanes];
  for (std::size_t i = 0; i < n; i += 2) {
    F2 a;
    std::memcpy(&a, in + i, sizeof a);
    const D2 wide = __builtin_convertvector(a, D2);
    L2 wideBits;
    std::memcpy(&wideBits, &wide, sizeof wideBits);
    wideBits &= 0x7FFFFFFFFFFFFFFFll;
    D2 md;
    std::memcpy(&md, &wideBits, sizeof md);
    const D2 ratio = md * inverse;
    // The nearest whole number: floor(m / s) or one more.
    const D2 q = (ratio + big) - big;
    const D2 qh = (q + split) - split;
    const D2 ql = q - qh;
    const D2 r0 = (md - qh * sd) - ql * sd;
    // One step back where q was one more (a bit mask: the vector comparison
    // gives all ones or zero). Never -0: the differences of equal values
    // are +0.
    const D2 r = r0 + reinterpret_cast<D2>(reinterpret_cast<L2>(sd) & (r0 < zero));
    const F2 rf = __builtin_convertvector(r, F2);
    std::memcpy(remainder + i, &rf, sizeof rf);
  }
  // The quotient grows with the magnitude: the largest one tells whether
  // every value of the block is in range (and finite).
  I4 largest = {0, 0, 0, 0};
  const F4 sf = {s, s, s, s};
  const float h = s * 0.5f;
  const F4 half = {h, h, h, h};
  for (std::size_t i = 0; i < n; i += 4) {
    I4 bits;
    std::memcpy(&bits, in + i, sizeof bits);
    const I4 magnitudeBits = bits & 0x7FFFFFFF;
    const I4 larger = magnitudeBits > largest;
    largest = (magnitudeBits & larger) | (largest & ~larger);
    F4 m, rf;
    std::memcpy(&m, &magnitudeBits, sizeof m);
    std::memcpy(&rf, remainder + i, sizeof rf);
    const I4 down = rf < half;
    const I4 snappedBits = (reinterpret_cast<I4>(m - rf) & down) | (reinterpret_cast<I4>((sf - rf) + m) & ~down);
    // The sign of the value; zero of either sign stays as it is.
    I4 result = (snappedBits & 0x7FFFFFFF) | (bits & static_cast<std::int32_t>(0x80000000u));
    const I4 isZero = magnitudeBits == 0;
    result = (bits & isZero) | (result & ~isZero);
    std::memcpy(out + i, &result, sizeof result);
  }
  const std::int32_t top = std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
  float most;
  std::memcpy(&most, &top, sizeof most);
  return top <= 0x7F7FFFFF && static_cast<double>(most) * reciprocal < 0x1p51;
}

}  // namespace

void SnapValues(const float* in, std::size_t n, float step, float* out) {
  if (step == 0.0f) {
    if (in != out) std::memmove(out, in, n * sizeof(float));
    return;
  }
  if (!(step > 0.0f) || !std::isfinite(step)) {
    for (std::size_t i = 0; i < n; ++i) out[i] = RoundToGrid(in[i], step);
    return;
  }
  const std::size_t whole = n & ~std::size_t{3};
  for (std::size_t start = 0; start < whole; start += kLanes) {
    const std::size_t count = std::min(kLanes, whole - start);
    float lane[kLanes];
    std::memcpy(lane, in + start, count * sizeof(float));
    if (!SnapFloats(lane, count, step, out + start)) {
      for (std::size_t i = 0; i < count; ++i) out[start + i] = RoundToGrid(lane[i], step);
    }
  }
  for (std::size_t i = whole; i < n; ++i) out[i] = RoundToGrid(in[i], step);
}

void SnapValues(const double* in, std::size_t n, double step, double* out) {
  if (step == 0.0) {
    if (in != out) std::memmove(out, in, n * sizeof(double));
    return;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = RoundToGrid(in[i], step);
}

// ---------------------------------------------------------------------------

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

template <class T>
using KeyWord = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;

// The bits of a snapped coordinate with -0 made +0: for numbers, equal bits
// are exactly equal values.
template <class T>
KeyWord<T> RawBits(T v) {
  KeyWord<T> b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

template <class T>
KeyWord<T> Bits(T v) {
  v += T(0);
  KeyWord<T> b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

template <class T>
bool IsNaNBits(KeyWord<T> b) {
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
  constexpr KeyWord<T> kExponent = sizeof(T) == 4 ? 0x7F800000u : 0x7FF0000000000000ull;
  return ((RawBits(c.x) & kExponent) != kExponent) & ((RawBits(c.y) & kExponent) != kExponent) &
         ((RawBits(c.z) & kExponent) != kExponent);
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
  if (!useRecent) {
    for (std::size_t k = 0; k < n; ++k) {
      missed[k] = static_cast<std::uint16_t>(k);
      gathered[k] = corners[k];
    }
    NumberMisses(n, numbers);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) {
    const Point& c = corners[k];
    if (!IsFinite(c)) {
      missed[misses] = static_cast<std::uint16_t>(k);
      gathered[misses++] = c;
      continue;
    }
    Recent& r = recent[RecentSlot(c)];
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
  if (misses > 0) NumberMisses(misses, numbers);
  for (std::size_t a = 0; a < aliases; ++a) numbers[alias[a].corner] = numbers[missed[alias[a].miss]];
}

template <class T>
void PointWelder<T>::NumberMisses(std::size_t misses, std::uint32_t* numbers) {
  SnapValues(&gathered[0].x, 3 * misses, step, &snapped[0].x);
  for (std::size_t k = 0; k < misses; ++k) {
    const KeyWord<T> x = Bits(snapped[k].x), y = Bits(snapped[k].y), z = Bits(snapped[k].z);
    plain[k] = !(IsNaNBits<T>(x) | IsNaNBits<T>(y) | IsNaNBits<T>(z));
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
    if (useRecent && IsFinite(c)) {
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
