// Building one mesh out of pieces: Merge (welds coincident points), Append
// (no welding) and the import of a triangle soup.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geometry/container_mesh.h"
#include "geometry/triangle_soup.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"

namespace cadcam {

namespace detail {

using mesh_codes::kDifferentPrecision;
using mesh_codes::kDifferentUnits;

// Declared without a body, so a coordinate type without its own limits fails to compile.
template <class T>
struct MergeLimits;
template <>
struct MergeLimits<float> {
  // Largest accepted precision difference, compared in float.
  static constexpr float precisionDifference = 1e-6f;
  // Distance within which sorted soup points join one group, in double.
  static constexpr double coincidence = static_cast<double>(1e-6f);
};
template <>
struct MergeLimits<double> {
  static constexpr double precisionDifference = 1e-12;
  static constexpr double coincidence = 1e-12;
};

// Runs before Merge and Append touch anything, so a mismatch leaves both meshes as they were.
// Units are compared first and decide which error is reported when both differ.
template <class Mesh>
void CheckMergeable(const Mesh& a, const Mesh& b) {
  if (a.GetUnits() != b.GetUnits()) {
    throw misc::tqException(kDifferentUnits, u"Could not merge two meshes with different units type",
                            nullptr);
  }
  using T = typename Mesh::value_type;
  const T d = a.GetPrecision() - b.GetPrecision();
  // Written as a negated <= so that a difference that is not a number throws as well. For float,
  // precisions 1e-6 and 3e-6 differ by about 2e-6 and are refused.
  if (!((d < 0 ? -d : d) <= MergeLimits<T>::precisionDifference)) {
    throw misc::tqException(kDifferentPrecision,
                            u"Could not merge two meshes with different point coordinates precision",
                            nullptr);
  }
}

// Compares axis by axis, so the accepted region is a cube: with distance 1e-6, points 9e-7 apart
// on all three axes still match. The coordinates are widened first to keep float rounding out of
// the subtraction. A coordinate that is not a number matches nothing.
template <class P>
bool WithinDistance(const P& a, const P& b, double distance) {
  return std::fabs(static_cast<double>(a.x) - static_cast<double>(b.x)) <= distance &&
         std::fabs(static_cast<double>(a.y) - static_cast<double>(b.y)) <= distance &&
         std::fabs(static_cast<double>(a.z) - static_cast<double>(b.z)) <= distance;
}

}  // namespace detail

// Merges the two point sequences in one linear pass, which finds coincident points only if both
// are already in LessWithTolerance order. ownMap and otherMap record where each old point went.
// With own points A, C and other points A, B in the order A < B < C, the result is A, B, C, ownMap
// is 0, 2 and otherMap is 0, 1. Face normals are kept as they are.
template <class T, class P, class V>
void tqContainerMesh<T, P, V>::Merge(const tqContainerMesh& other) {
  detail::CheckMergeable(*this, other);
  if (SharesVectorsWith(other)) {
    // Merging a vector into itself would read what is being rewritten.
    const tqContainerMesh copy(other);
    // The qualified call bypasses virtual dispatch, so a derived override is not entered a second
    // time. It relies on copy having vectors of its own; otherwise it would come back to this
    // branch.
    tqContainerMesh::Merge(copy);
    return;
  }
  if (points->empty()) {
    CopyFrom(other);
    return;
  }

  PointVector& merged = *points;
  // Takes over the old buffer so that the merged points can be written into the vector that points
  // already refers to.
  const PointVector former(std::move(merged));
  merged.clear();
  const std::size_t otherPointCount = static_cast<std::size_t>(other.PointsEnd() - other.PointsBegin());
  TriangleVector& tris = *triangles;
  const TriangleVector& otherTris = *other.triangles;
  merged.reserve(former.size() + otherPointCount + 2);
  tris.reserve(tris.size() + otherTris.size() + 2);
  std::vector<std::uint32_t> ownMap;
  std::vector<std::uint32_t> otherMap;
  ownMap.reserve(former.size() + 2);
  otherMap.reserve(otherPointCount + 2);

  auto i = former.begin();
  auto j = other.PointsBegin();
  const auto iEnd = former.end();
  const auto jEnd = other.PointsEnd();
  while (i != iEnd && j != jEnd) {
    const auto next = static_cast<std::uint32_t>(merged.size());
    if (LessWithTolerance(*i, *j, precision)) {
      ownMap.push_back(next);
      merged.push_back(*i++);
    } else if (LessWithTolerance(*j, *i, precision)) {
      otherMap.push_back(next);
      merged.push_back(*j++);
    } else {
      // Neither point is less, so they coincide within precision. The own coordinates survive,
      // both old numbers map to the same new one, and both sides advance, so an own point absorbs
      // at most one point of other.
      ownMap.push_back(next);
      otherMap.push_back(next);
      merged.push_back(*i++);
      ++j;
    }
  }
  for (; i != iEnd; ++i) {
    ownMap.push_back(static_cast<std::uint32_t>(merged.size()));
    merged.push_back(*i);
  }
  for (; j != jEnd; ++j) {
    otherMap.push_back(static_cast<std::uint32_t>(merged.size()));
    merged.push_back(*j);
  }
  // The reserve above allowed for no welding at all; copying into a new vector sheds the spare
  // capacity.
  PointVector(merged.begin(), merged.end()).swap(merged);

  // Must run before the triangles of other are appended, since ownMap is valid only for the
  // triangles already here.
  for (Triangle& t : tris) {
    for (std::uint32_t& index : t.pointIndex) index = ownMap[index];
  }

  NormalVector& nrm = *normals;
  // Taken before the insert, so normal k of other ends up at normalBase + k: with 4 normals here,
  // index 1 becomes 5. Negative indices are left alone.
  const auto normalBase = static_cast<std::int32_t>(nrm.size());
  const bool otherHasNormals = other.NormalsBegin() != other.NormalsEnd();
  nrm.insert(nrm.end(), other.NormalsBegin(), other.NormalsEnd());

  for (const Triangle& source : otherTris) {
    tris.push_back(source);
    Triangle& t = tris.back();
    for (std::uint32_t& index : t.pointIndex) index = otherMap[index];
    if (otherHasNormals) {
      for (std::int32_t& n : t.normalIndex) {
        if (n >= 0) n += normalBase;
      }
    }
  }
}

// Concatenates the vectors and shifts the indices of other by a constant, so coincident points
// stay separate and no point order is needed. Unlike Merge, it recomputes the face normals of the
// triangles it adds.
template <class T, class P, class V>
void tqContainerMesh<T, P, V>::Append(const tqContainerMesh& other) {
  detail::CheckMergeable(*this, other);
  if (SharesVectorsWith(other)) {
    // Appending a vector to itself would read what is being reallocated.
    const tqContainerMesh copy(other);
    tqContainerMesh::Append(copy);
    return;
  }
  if (other.PointsBegin() == other.PointsEnd()) return;
  if (points->empty()) {
    CopyFrom(other);
    const PointVector& pts = *points;
    // Recomputed here too, so that the triangles taken over get the same treatment as in the
    // general path below.
    for (Triangle& t : *triangles) {
      t.normal = ComputeFaceNormal(pts[t.pointIndex[0]], pts[t.pointIndex[1]], pts[t.pointIndex[2]]);
    }
    return;
  }

  PointVector& pts = *points;
  NormalVector& nrm = *normals;
  TriangleVector& tris = *triangles;
  const TriangleVector& otherTris = *other.triangles;
  // Both bases must be read before the inserts below. With 8 points here, corner 2 of an added
  // triangle becomes 10.
  const auto pointBase = static_cast<std::uint32_t>(pts.size());
  const auto normalBase = static_cast<std::int32_t>(nrm.size());
  ReserveWithGrowth(pts, pts.size() + static_cast<std::size_t>(other.PointsEnd() - other.PointsBegin()));
  ReserveWithGrowth(nrm, nrm.size() + static_cast<std::size_t>(other.NormalsEnd() - other.NormalsBegin()));
  const std::size_t wanted = tris.size() + otherTris.size();
  const std::size_t capacity = tris.capacity();
  // Growing by at least a fifth keeps repeated small appends from reallocating each time: capacity
  // 100 becomes 120 when 101 are wanted, but 150 when 150 are.
  if (capacity < wanted) tris.reserve(std::max(wanted, capacity + capacity / 5));

  pts.insert(pts.end(), other.PointsBegin(), other.PointsEnd());
  nrm.insert(nrm.end(), other.NormalsBegin(), other.NormalsEnd());

  for (const Triangle& source : otherTris) {
    Triangle t = source;
    for (std::uint32_t& index : t.pointIndex) index += pointBase;
    for (std::int32_t& n : t.normalIndex) {
      if (n >= 0) n += normalBase;
    }
    // Needs the shifted indices and the points inserted above, since it looks the corners up in
    // the joined vector.
    t.normal = ComputeFaceNormal(pts[t.pointIndex[0]], pts[t.pointIndex[1]], pts[t.pointIndex[2]]);
    tris.push_back(t);
  }
}

// Sorts pointers to the soup's points, gathers neighbours into groups, keeps the first point of
// each group and renumbers the triangles to match. Triangles whose corners fall into one group are
// not removed here.
template <class T, class P, class V>
void tqContainerMesh<T, P, V>::SetFromTriangleSoup(tqTriangleSoup<T>& soup) {
  const TriangleVectorPtr& soupTriangles = soup.GetTriangles();
  const PointVectorPtr& soupPointsPtr = soup.GetPoints();
  const NormalVectorPtr& soupNormals = soup.GetNormals();
  if (soupTriangles->empty()) {
    Clear();
    return;
  }
  const T tolerance = soup.GetTolerance();
  // The soup's tolerance becomes the mesh precision and steers the sort, while the grouping below
  // uses the fixed coincidence distance instead.
  precision = tolerance;

  const PointVector& soupPoints = *soupPointsPtr;
  // Sorting pointers leaves the soup's points in place, so the distance from data() still gives a
  // point's old index.
  std::vector<const P*> sorted;
  sorted.reserve(soupPoints.size());
  for (const P& p : soupPoints) sorted.push_back(&p);
  // The order is not a strict weak ordering: std::sort may run off the range
  // with it, a merge sort never leaves the sequence.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [tolerance](const P* a, const P* b) { return LessWithTolerance(*a, *b, tolerance); });

  // Each point joins the group of the current representative when it lies
  // within the fixed coincidence distance of it, else starts a new group.
  std::vector<std::uint32_t> newIndex(soupPoints.size());
  std::vector<const P*> representatives;
  const P* representative = sorted.front();
  representatives.push_back(representative);
  newIndex[static_cast<std::size_t>(representative - soupPoints.data())] = 0;
  std::uint32_t group = 0;
  for (std::size_t k = 1; k < sorted.size(); ++k) {
    const P* p = sorted[k];
    // Measured from the representative, not from the previous point, so a chain cannot stretch a
    // group. With x at 0, 0.6 and 1.2 times the coincidence distance, the first two share a group
    // and the third starts a new one.
    if (!detail::WithinDistance(*representative, *p, detail::MergeLimits<T>::coincidence)) {
      ++group;
      representative = p;
      representatives.push_back(p);
    }
    newIndex[static_cast<std::size_t>(p - soupPoints.data())] = group;
  }

  // A vector of the soup's own is copied first, so that the renumbering does not reach the soup's
  // triangles.
  if (triangles.Get() != soupTriangles.Get()) {
    triangles = TriangleVectorPtr(new TriangleVector(*soupTriangles));
  }
  for (Triangle& t : *triangles) {
    for (std::uint32_t& index : t.pointIndex) index = newIndex[index];
  }

  // The representatives point into the soup's vector. If the mesh shares that vector, clearing it
  // would destroy them before they are copied, so a new one is used.
  PointVectorPtr target = points.Get() == soupPointsPtr.Get() ? PointVectorPtr(new PointVector()) : points;
  PointVector& out = *target;
  out.clear();
  out.resize(representatives.size());
  for (std::size_t g = 0; g < representatives.size(); ++g) out[g] = *representatives[g];
  points = target;

  // Normals are neither sorted nor grouped, so the normal indices in the triangles remain valid as
  // they are.
  if (normals.Get() != soupNormals.Get()) {
    normals = NormalVectorPtr(new NormalVector(*soupNormals));
  }
}

template void tqContainerMesh<float, tqTPoint3d<float>, tqTPoint3d<float>>::Merge(const tqContainerMesh&);
template void tqContainerMesh<float, tqTPoint3d<float>, tqTPoint3d<float>>::Append(const tqContainerMesh&);
template void tqContainerMesh<float, tqTPoint3d<float>, tqTPoint3d<float>>::SetFromTriangleSoup(
    tqTriangleSoup<float>&);
template void tqContainerMesh<double, tqTPoint3d<double>, tqTPoint3d<double>>::Merge(const tqContainerMesh&);
template void tqContainerMesh<double, tqTPoint3d<double>, tqTPoint3d<double>>::Append(const tqContainerMesh&);
template void tqContainerMesh<double, tqTPoint3d<double>, tqTPoint3d<double>>::SetFromTriangleSoup(
    tqTriangleSoup<double>&);

}  // namespace cadcam
