// The facet rule every STL reader applies: the normal rule (b1: the file's
// normal unless it is about zero, else the corners' cross product), the
// range test of the corners ("infinity points"), the validity test
// (coincident corners, a tiny normal) and the running box.
//
// It is written in two forms: for one facet in T (the text reader, the
// binary reader's facet-by-facet path) and, for float records, in lanes of
// four values (the binary reader's batches, stl/binary_blocks.h). Both take
// each value through the same steps; tests/stl/facet_rule_test.cpp and the
// binary STL fuzz target feed the same records to both and compare bit for
// bit.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "geometry/bounding_box.h"
#include "geometry/point.h"
#include "geometry/threshold_points.h"
#include "geometry/triangle.h"
#include "runtime/always_inline.h"
#include "stl/stl_format.h"

namespace cadcam {
namespace detail {

template <class T>
struct STLLimits;
template <>
struct STLLimits<float> {
  static constexpr float range = kSTLValueLimit;  // L: coordinates beyond it are "infinity points"
  static constexpr float nearZero = 1e-6f;        // a file normal at most this on every axis is recomputed
};
template <>
struct STLLimits<double> {
  static constexpr double range = 1e308;
  static constexpr double nearZero = 1e-12;
};

// The range as a bound on a file's float32 values: a value lies beyond it
// exactly where the value widened to T lies beyond the range (as double,
// only the infinities do).
template <class T>
constexpr float kFileValueRange = STLLimits<T>::range < FLT_MAX ? static_cast<float>(STLLimits<T>::range)
                                                                : FLT_MAX;
static_assert(kFileValueRange<float> == kSTLValueLimit && kFileValueRange<double> == FLT_MAX,
              "the file bound of each value type");

[[noreturn]] void ThrowInfinityPoints();

// A float record's values four at a time: x, y, z and a fourth lane that is
// no coordinate.
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = std::uint32_t __attribute__((vector_size(16)));
using LaneMarks = std::int32_t __attribute__((vector_size(16)));

TQ_ALWAYS_INLINE inline float Magnitude(float v) { return std::fabs(v); }
TQ_ALWAYS_INLINE inline double Magnitude(double v) { return std::fabs(v); }
TQ_ALWAYS_INLINE inline Lanes Magnitude(Lanes v) {
  LaneBits bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= 0x7FFFFFFFu;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The range test of one value or of lanes: a value that is not a number is
// never beyond.
template <class V, class B>
TQ_ALWAYS_INLINE inline auto IsBeyondRange(V value, B range) {
  return Magnitude(value) > range;
}

// The box: the smaller and the larger of two values, or lanes of them. A
// value that is not a number leaves the bound as it was; of equal ones
// (+0, -0) the bound stays.
template <class V>
TQ_ALWAYS_INLINE inline V Lower(V value, V bound) {
  return value < bound ? value : bound;
}
template <class V>
TQ_ALWAYS_INLINE inline V Higher(V value, V bound) {
  return value > bound ? value : bound;
}

// Widens box to enclose the box from low to high (a point: low = high).
template <class T>
TQ_ALWAYS_INLINE inline void Enclose(tqBoundingBox<T>& box, const tqTPoint3d<T>& low,
                                     const tqTPoint3d<T>& high) {
  box.min.x = Lower(low.x, box.min.x);
  box.max.x = Higher(high.x, box.max.x);
  box.min.y = Lower(low.y, box.min.y);
  box.max.y = Higher(high.y, box.max.y);
  box.min.z = Lower(low.z, box.min.z);
  box.max.z = Higher(high.z, box.max.z);
}

// ---- One facet, in T.

// Widens the box by a facet's corners, in corner order.
template <class T, class Facet>
TQ_ALWAYS_INLINE inline void EncloseFacet(tqBoundingBox<T>& box, const Facet& facet) {
  for (const auto& c : facet.corners) Enclose(box, c, c);
}

template <bool b1, class Facet>
TQ_ALWAYS_INLINE inline void ApplySTLNormalRule(Facet& facet) {
  if (b1) {
    using T = typename std::decay_t<decltype(facet.normal)>::value_type;
    const T eps = STLLimits<T>::nearZero;
    const auto& n = facet.normal;
    if (!(Magnitude(n.x) <= eps && Magnitude(n.y) <= eps && Magnitude(n.z) <= eps)) return;
  }
  facet.normal = ComputeFaceNormal(facet.corners[0], facet.corners[1], facet.corners[2]);
}

// A binary record's facet, the normal rule applied (b1 false: the file's
// normal is not looked at).
template <bool b1, class Facet>
TQ_ALWAYS_INLINE inline Facet STLRecordFacet(const unsigned char* record) {
  using TPoint = std::decay_t<decltype(Facet().corners[0])>;
  using TNormal = std::decay_t<decltype(Facet().normal)>;
  Facet facet;
  if (b1) facet.normal = STLFilePoint<TNormal>(record);
  facet.corners[0] = STLFilePoint<TPoint>(record + 12);
  facet.corners[1] = STLFilePoint<TPoint>(record + 24);
  facet.corners[2] = STLFilePoint<TPoint>(record + 36);
  ApplySTLNormalRule<b1>(facet);
  return facet;
}

template <class T, class Facet>
TQ_ALWAYS_INLINE inline bool HasCornerBeyondRange(const Facet& facet) {
  const T range = STLLimits<T>::range;
  for (const auto& c : facet.corners) {
    if (IsBeyondRange(c.x, range) || IsBeyondRange(c.y, range) || IsBeyondRange(c.z, range)) return true;
  }
  return false;
}

// The validity test of a facet whose corners are within the range.
template <class T, class Facet>
TQ_ALWAYS_INLINE inline bool IsKeptSTLFacet(const Facet& facet, const tqTPoint3d<T>& tolerance) {
  for (int k = 0; k < 3; ++k) {
    const auto& a = facet.corners[k];
    const auto& b = facet.corners[(k + 1) % 3];
    if (Magnitude(a.x - b.x) < tolerance.x && Magnitude(a.y - b.y) < tolerance.y &&
        Magnitude(a.z - b.z) < tolerance.z)
      return false;
  }
  const tqTPoint3d<T>& s = ZeroLengthThresholdPoint<T>::Value();
  const auto& n = facet.normal;
  return !(Magnitude(n.x) < s.x && Magnitude(n.y) < s.y && Magnitude(n.z) < s.z);
}

// One validity test per value type, used by every reader of that type:
// the range first, so a facet beyond it throws even where it is degenerate.
template <class T, class Facet>
inline bool IsValidSTLFacet(const Facet& facet, const tqTPoint3d<T>& tolerance) {
  if (HasCornerBeyondRange<T>(facet)) ThrowInfinityPoints();
  return IsKeptSTLFacet<T>(facet, tolerance);
}

// ---- Float records, in lanes. Every step on a lane is the step the form
// above takes on that value.

// Whether records of these value and point types are taken apart in lanes.
template <class T, class TPoint, class TNormal>
constexpr bool kLaneRecords = std::is_same_v<T, float>&& std::is_same_v<TPoint, tqTPoint3d<float>>&&
    std::is_same_v<TNormal, tqTPoint3d<float>>;

struct LaneFacet {
  Lanes normal, corners[3];
};

// x, y and z all marked.
TQ_ALWAYS_INLINE inline bool AllThree(LaneMarks m) { return (m[0] & m[1] & m[2]) != 0; }

TQ_ALWAYS_INLINE inline Lanes PointLanes(const tqTPoint3d<float>& p) { return Lanes{p.x, p.y, p.z, 0.0f}; }
TQ_ALWAYS_INLINE inline tqTPoint3d<float> LanePoint(Lanes v) { return tqTPoint3d<float>(v[0], v[1], v[2]); }

// Four of a file's float32 values as STLFileValue takes each: subnormals
// made +0.
TQ_ALWAYS_INLINE inline Lanes FileLanes(const unsigned char* bytes) {
  LaneBits bits;
  std::memcpy(&bits, bytes, sizeof bits);
  const LaneMarks subnormal = ((bits & 0x7F800000u) == 0) & ((bits & 0x007FFFFFu) != 0);
  bits &= ~reinterpret_cast<const LaneBits&>(subnormal);
  Lanes v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// STLRecordFacet of a float record, in lanes.
template <bool b1>
TQ_ALWAYS_INLINE inline LaneFacet RecordLanes(const unsigned char* record) {
  LaneFacet f;
  f.corners[0] = FileLanes(record + 12);
  f.corners[1] = FileLanes(record + 24);
  // Read from byte 32, so no byte after the record's 48 is touched.
  const Lanes last = FileLanes(record + 32);
  f.corners[2] = Lanes{last[1], last[2], last[3], last[0]};
  if (b1) {
    f.normal = FileLanes(record);
    const float eps = STLLimits<float>::nearZero;
    if (!AllThree(Magnitude(f.normal) <= eps)) return f;
  }
  f.normal = PointLanes(
      ComputeFaceNormal(LanePoint(f.corners[0]), LanePoint(f.corners[1]), LanePoint(f.corners[2])));
  return f;
}

// IsKeptSTLFacet in lanes: tolerance and zero hold the tolerance and the
// zero-length threshold.
TQ_ALWAYS_INLINE inline bool IsKeptLanes(const LaneFacet& f, Lanes tolerance, Lanes zero) {
  for (int k = 0; k < 3; ++k) {
    if (AllThree(Magnitude(f.corners[k] - f.corners[(k + 1) % 3]) < tolerance)) return false;
  }
  return !AllThree(Magnitude(f.normal) < zero);
}

// EncloseFacet in lanes: the bound's lanes widened corner by corner.
TQ_ALWAYS_INLINE inline void EncloseLanes(Lanes& low, Lanes& high, const LaneFacet& f) {
  for (const Lanes& c : f.corners) {
    low = Lower(c, low);
    high = Higher(c, high);
  }
}

// The range test of n records' corners, in lanes over the file's values (a
// subnormal, made 0 when read, is never beyond): throws what IsValidSTLFacet
// throws when any corner lies beyond the range.
template <class T>
void CheckCornerRange(const unsigned char* records, std::uint32_t n) {
  const float range = kFileValueRange<T>;
  // The record's corners are nine values from byte 12: two lanes and one.
  LaneMarks marks = {0, 0, 0, 0};
  bool beyond = false;
  for (std::uint32_t k = 0; k < n; ++k) {
    const unsigned char* corners = records + std::size_t{k} * kSTLFacetSize + 12;
    Lanes a, b;
    float c;
    std::memcpy(&a, corners, sizeof a);
    std::memcpy(&b, corners + 16, sizeof b);
    std::memcpy(&c, corners + 32, sizeof c);
    marks |= IsBeyondRange(a, range);
    marks |= IsBeyondRange(b, range);
    beyond |= IsBeyondRange(c, range);
  }
  if (beyond || (marks[0] | marks[1] | marks[2] | marks[3]) != 0) ThrowInfinityPoints();
}

}  // namespace detail
}  // namespace cadcam
