// Feeds one binary STL record through both forms of the facet rule
// (stl/facet_rule.h), for one facet in float and in lanes, and tells where
// they differ: the normal and the corners bit for bit, whether the facet
// stays, its box, and the range test (for float and for double values).
// Used by the facet rule's tests and by the binary STL fuzz target.
#pragma once

#include <cstring>
#include <string>

#include "runtime/exception.h"
#include "stl/facet_rule.h"
#include "stl/stl_translator.h"

namespace tqtest {

namespace detail {

inline bool SameBits(const cadcam::tqTPoint3d<float>& a, const cadcam::tqTPoint3d<float>& b) {
  return std::memcmp(&a.x, &b.x, 4) == 0 && std::memcmp(&a.y, &b.y, 4) == 0 &&
         std::memcmp(&a.z, &b.z, 4) == 0;
}

// A value computed from one that is not a number is not one either; its
// sign and payload follow the order in which the compiler takes the
// operands, which no form of the rule fixes.
inline bool SameComputed(float a, float b) { return std::memcmp(&a, &b, 4) == 0 || (a != a && b != b); }
inline bool SameComputed(const cadcam::tqTPoint3d<float>& a, const cadcam::tqTPoint3d<float>& b) {
  return SameComputed(a.x, b.x) && SameComputed(a.y, b.y) && SameComputed(a.z, b.z);
}

template <class T>
bool ThrowsOutOfRange(const unsigned char* record) {
  try {
    cadcam::detail::CheckCornerRange<T>(record, 1);
  } catch (const misc::tqException&) {
    return true;
  }
  return false;
}

template <bool b1>
std::string Difference(const unsigned char* record, const cadcam::tqTPoint3d<float>& tolerance) {
  namespace d = cadcam::detail;
  using Facet = cadcam::tqSTLTranslatorFloat::Facet;
  using DoubleFacet = cadcam::tqSTLTranslatorDouble::Facet;
  const Facet facet = d::STLRecordFacet<b1, Facet>(record);
  const d::LaneFacet lanes = d::RecordLanes<b1>(record);
  // A file normal is kept bit for bit; a computed one is compared as a value.
  if (!SameComputed(facet.normal, d::LanePoint(lanes.normal))) return "the normal";
  const bool kept = b1 && SameBits(facet.normal, cadcam::STLFilePoint<cadcam::tqTPoint3d<float>>(record));
  if (kept && !SameBits(facet.normal, d::LanePoint(lanes.normal))) return "the file normal";
  for (int k = 0; k < 3; ++k) {
    if (!SameBits(facet.corners[k], d::LanePoint(lanes.corners[k]))) return "corner " + std::to_string(k);
  }
  const d::Lanes tol = d::PointLanes(tolerance);
  const d::Lanes zero = d::PointLanes(cadcam::ZeroLengthThresholdPoint<float>::Value());
  if (d::IsKeptSTLFacet<float>(facet, tolerance) != d::IsKeptLanes(lanes, tol, zero))
    return "whether it stays";
  cadcam::tqBoundingBox<float> box = cadcam::tqBoundingBox<float>::Empty();
  d::EncloseFacet(box, facet);
  d::Lanes low = d::PointLanes(cadcam::tqBoundingBox<float>::Empty().min);
  d::Lanes high = d::PointLanes(cadcam::tqBoundingBox<float>::Empty().max);
  d::EncloseLanes(low, high, lanes);
  if (!SameBits(box.min, d::LanePoint(low)) || !SameBits(box.max, d::LanePoint(high))) return "the box";
  if (d::HasCornerBeyondRange<float>(facet) != ThrowsOutOfRange<float>(record)) return "the float range";
  const DoubleFacet wide = d::STLRecordFacet<b1, DoubleFacet>(record);
  if (d::HasCornerBeyondRange<double>(wide) != ThrowsOutOfRange<double>(record)) return "the double range";
  return std::string();
}

}  // namespace detail

// Empty when both forms agree on the record (50 bytes) for both values of
// b1; else what differs.
inline std::string FacetRuleDifference(const unsigned char* record,
                                       const cadcam::tqTPoint3d<float>& tolerance) {
  std::string d = detail::Difference<true>(record, tolerance);
  if (!d.empty()) return d + " (b1 true)";
  d = detail::Difference<false>(record, tolerance);
  if (!d.empty()) return d + " (b1 false)";
  return d;
}

}  // namespace tqtest
