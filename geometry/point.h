// cadcam::tqTPoint3d<T>: the 3-D point (and vector) of every mesh, reader and
// writer. A plain record of three coordinates x, y, z, copied by value.
//
// The `long` instance keeps 32-bit coordinates and 32-bit arithmetic, so that
// it behaves the same on platforms whose `long` is wider.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "runtime/export.h"

namespace cadcam {

namespace detail {

template <class T>
struct PointCoordinate {
  using type = T;
};
template <>
struct PointCoordinate<long> {
  using type = std::int32_t;
};

}  // namespace detail

template <class T>
struct TQ_API tqTPoint3d {
  using value_type = typename detail::PointCoordinate<T>::type;

  value_type x;
  value_type y;
  value_type z;

  constexpr tqTPoint3d() : x(), y(), z() {}
  constexpr tqTPoint3d(value_type px, value_type py, value_type pz) : x(px), y(py), z(pz) {}

  tqTPoint3d(const tqTPoint3d&) = default;
  tqTPoint3d(tqTPoint3d&&) = default;
  tqTPoint3d& operator=(const tqTPoint3d&) = default;
  // Copies: the source keeps its value.
  tqTPoint3d& operator=(tqTPoint3d&&) = default;

  // Euclidean length. Integers: the sum of squares in 32-bit signed arithmetic,
  // the root in double, truncated. Floating point: squares and sum in T, the
  // root in double, rounded back to T.
  value_type operator~() const;

  value_type& operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : z); }
  const value_type& operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

// The largest coordinate the geometry takes as a point's: an empty box's
// corners, the soup's range check, and for floats the STL value limit too.
// For floats 3e38 (3.0000000054977558e38), not the largest finite float.
template <class T>
inline constexpr T kCoordinateLimit = T(1e308);
template <>
inline constexpr float kCoordinateLimit<float> = 3e38f;

namespace detail {

inline std::int32_t WrappingSquareSum(std::int32_t x, std::int32_t y, std::int32_t z) {
  // Two's complement wrap instead of undefined signed overflow.
  auto sq = [](std::int32_t v) { return static_cast<std::uint32_t>(v) * static_cast<std::uint32_t>(v); };
  return static_cast<std::int32_t>(sq(x) + sq(y) + sq(z));
}

}  // namespace detail

template <class T>
typename tqTPoint3d<T>::value_type tqTPoint3d<T>::operator~() const {
  if constexpr (std::is_integral_v<value_type>) {
    static_assert(sizeof(value_type) == 4, "integer points have 32-bit coordinates");
    const std::int32_t sum = detail::WrappingSquareSum(x, y, z);
    return static_cast<value_type>(std::sqrt(static_cast<double>(sum)));
  } else {
    const value_type sum = (x * x + y * y) + z * z;
    return static_cast<value_type>(std::sqrt(static_cast<double>(sum)));
  }
}

template <class T>
inline bool operator==(const tqTPoint3d<T>& a, const tqTPoint3d<T>& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
template <class T>
inline bool operator!=(const tqTPoint3d<T>& a, const tqTPoint3d<T>& b) {
  return !(a == b);
}

template <class T>
inline tqTPoint3d<T> operator+(const tqTPoint3d<T>& a, const tqTPoint3d<T>& b) {
  return tqTPoint3d<T>(a.x + b.x, a.y + b.y, a.z + b.z);
}
template <class T>
inline tqTPoint3d<T> operator-(const tqTPoint3d<T>& a, const tqTPoint3d<T>& b) {
  return tqTPoint3d<T>(a.x - b.x, a.y - b.y, a.z - b.z);
}
template <class T>
inline tqTPoint3d<T> operator*(const tqTPoint3d<T>& a, typename tqTPoint3d<T>::value_type f) {
  return tqTPoint3d<T>(a.x * f, a.y * f, a.z * f);
}

// Cross product a x b, each component as one difference of two products.
template <class T>
inline tqTPoint3d<T> CrossProduct(const tqTPoint3d<T>& a, const tqTPoint3d<T>& b) {
  return tqTPoint3d<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace cadcam
