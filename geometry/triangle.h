// cadcam::tqTTriangle<T,P,V>: the triangle record of the meshes and the soup,
// and the face normal the system computes for a triangle.
#pragma once

#include <cstdint>

#include "geometry/point.h"

namespace cadcam {

template <class T, class P, class V>
struct tqTTriangle {
  std::uint32_t pointIndex[3];
  // Per corner an index into the normals, or -1 for none.
  std::int32_t normalIndex[3];
  V normal;

  tqTTriangle() : pointIndex{0, 0, 0}, normalIndex{-1, -1, -1}, normal() {}
};

// n = (p2 - p1) x (p0 - p1) in the coordinate type, not normalised: twice the
// area, oriented as (p1 - p0) x (p2 - p0). Kept in exactly this form, since the
// algebraically equal forms round differently.
template <class P>
inline P ComputeFaceNormal(const P& p0, const P& p1, const P& p2) {
  const P a = p2 - p1;
  const P b = p0 - p1;
  return CrossProduct(a, b);
}

}  // namespace cadcam
