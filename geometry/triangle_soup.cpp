/*
 * Collects triangles with three points of their own each, so corners that coincide between
 * triangles stay separate. Both ways of adding run the same validity test before any list is
 * touched, so a dropped triangle or a thrown range error leaves the soup as it was.
 */
#include "geometry/triangle_soup.h"

#include <cmath>

#include "geometry/triangle.h"
#include "runtime/constants.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"

namespace cadcam {

namespace detail {

// No general definition: a coordinate type other than float or double fails to compile.
template <class T>
struct SoupLimits;
template <>
struct SoupLimits<float> {
  static constexpr float range = kCoordinateLimit<float>;
};
template <>
struct SoupLimits<double> {
  static constexpr double range = kCoordinateLimit<double>;
};

using mesh_codes::kInfinityPoints;

}  // namespace detail

template <class T>
tqTriangleSoup<T>::tqTriangleSoup(T tol)
    : triangles(new TriangleVector()),
      points(new PointVector()),
      normals(new NormalVector()),
      tolerance(tol) {}

template <class T>
bool tqTriangleSoup<T>::ArePointsEqual(const P& a, const P& b, T tol) {
  const double t = static_cast<double>(tol);
  const double d[3] = {static_cast<double>(a.x) - static_cast<double>(b.x),
                       static_cast<double>(a.y) - static_cast<double>(b.y),
                       static_cast<double>(a.z) - static_cast<double>(b.z)};
  for (double v : d) {
    // Negated so that NaN counts as different; two corners sharing an infinite coordinate (inf -
    // inf is NaN) thus go on to the range test.
    if (!(std::fabs(v) <= t)) return false;
  }
  return true;
}

template <class T>
bool tqTriangleSoup<T>::IsValidTriangle(const P& p0, const P& p1, const P& p2) const {
  // A triangle with coincident corners is dropped here even when its coordinates are out of range.
  if (ArePointsEqual(p0, p1, tolerance) || ArePointsEqual(p1, p2, tolerance) ||
      ArePointsEqual(p2, p0, tolerance)) {
    return false;
  }
  const T coordinates[9] = {p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z};
  for (T c : coordinates) {
    if (std::fabs(c) > detail::SoupLimits<T>::range) {
      throw misc::tqException(detail::kInfinityPoints,
                              u"Operation failed because meshes have infinity points", nullptr);
    }
  }
  const P n = ComputeFaceNormal(p0, p1, p2);
  // Below the square root of the smallest normal value on every axis: no area.
  const T zero = misc::ZeroLengthThreshold<T>::Value();
  // One axis at the threshold is enough: (0,0,0), (1,0,0), (0,1,0) give n = (0,0,1), kept by z
  // alone.
  return !(std::fabs(n.x) < zero && std::fabs(n.y) < zero && std::fabs(n.z) < zero);
}

template <class T>
void tqTriangleSoup<T>::AddTriangle(const P& p0, const P& p1, const P& p2, const V& faceNormal) {
  if (!IsValidTriangle(p0, p1, p2)) return;
  PointVector& pts = *points;
  pts.push_back(p0);
  pts.push_back(p1);
  pts.push_back(p2);
  const auto n = static_cast<std::uint32_t>(pts.size());
  Triangle t;
  t.pointIndex[0] = n - 3;
  t.pointIndex[1] = n - 2;
  t.pointIndex[2] = n - 1;
  // The caller's normal is stored, not the one computed for the area test; normalIndex keeps the
  // constructor's -1.
  t.normal = faceNormal;
  triangles->push_back(t);
}

template <class T>
void tqTriangleSoup<T>::AddTriangle(const P& p0, const P& p1, const P& p2, const V& vertexNormal0,
                                    const V& vertexNormal1, const V& vertexNormal2, const V& faceNormal) {
  if (!IsValidTriangle(p0, p1, p2)) return;
  PointVector& pts = *points;
  pts.push_back(p0);
  pts.push_back(p1);
  pts.push_back(p2);
  NormalVector& nrm = *normals;
  nrm.push_back(vertexNormal0);
  nrm.push_back(vertexNormal1);
  nrm.push_back(vertexNormal2);
  const auto n = static_cast<std::uint32_t>(pts.size());
  // Normals are counted apart from points: after one triangle without vertex normals, the next
  // gets points 3 to 5 but normals 0 to 2.
  const auto m = static_cast<std::int32_t>(nrm.size());
  Triangle t;
  t.pointIndex[0] = n - 3;
  t.pointIndex[1] = n - 2;
  t.pointIndex[2] = n - 1;
  t.normalIndex[0] = m - 3;
  t.normalIndex[1] = m - 2;
  t.normalIndex[2] = m - 1;
  t.normal = faceNormal;
  triangles->push_back(t);
}

// These match the header's extern template declarations, which keep including files from
// instantiating the members themselves.
template class tqTriangleSoup<float>;
template class tqTriangleSoup<double>;

}  // namespace cadcam
