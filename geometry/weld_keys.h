// The keys of the point weld, shared by the welder's passes on one thread
// and its team passes: the bits of snapped coordinates, their tags and the
// hashes of corners' very bits.
#pragma once

#include <cstdint>

#include "geometry/grid_snap.h"
#include "geometry/mesh_passes.h"
#include "geometry/point_welder.h"

namespace cadcam {
namespace detail {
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

// The tag of a snapped corner; false when a coordinate is not a number (the
// corner is then a point of its own).
template <class T>
bool KeyTag(const tqTPoint3d<T>& key, std::uint32_t& tag) {
  const FloatWord<T> x = Bits(key.x), y = Bits(key.y), z = Bits(key.z);
  tag = Tag(x, y, z);
  return (unsigned{IsNaNBits<T>(x)} | unsigned{IsNaNBits<T>(y)} | unsigned{IsNaNBits<T>(z)}) == 0u;
}

// A hash of a corner's very bits; its top bits pick a slot among recent
// corners.
template <class T>
std::uint64_t ExactHash(const tqTPoint3d<T>& c) {
  const std::uint64_t h = (static_cast<std::uint64_t>(RawBits(c.x)) * 0x9E3779B97F4A7C15ull) ^
                          (static_cast<std::uint64_t>(RawBits(c.y)) * 0xC2B2AE3D27D4EB4Full) ^
                          static_cast<std::uint64_t>(RawBits(c.z));
  return h * 0x165667B19E3779F9ull;
}

template <class T>
bool SameBits(const tqTPoint3d<T>& a, const tqTPoint3d<T>& b) {
  return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.z) == Bits(b.z);
}

// Whether point p, kept earlier, has the key of corner c (snapped: key).
// The same coordinates snap alike; others are snapped again.
template <class T>
bool PointHasKey(const tqTPoint3d<T>& p, const tqTPoint3d<T>& c, const tqTPoint3d<T>& key, T step) {
  return SameBits(p, c) || SameBits(RoundToGrid(p, step), key);
}

constexpr int kMaxWeldThreads = ThreadBudget::kMaxWeldThreads;

template <class T>
bool PointWelder<T>::IsFinite(const Point& c) {
  // Exponent bits not all set, for the three at once.
  constexpr FloatWord<T> kExponent = sizeof(T) == 4 ? 0x7F800000u : 0x7FF0000000000000ull;
  // Integer ands keep it free of branches.
  return (unsigned{(RawBits(c.x) & kExponent) != kExponent} & unsigned{(RawBits(c.y) & kExponent) != kExponent} &
          unsigned{(RawBits(c.z) & kExponent) != kExponent}) != 0u;
}

}  // namespace detail
}  // namespace cadcam
