// cadcam::tqTriangleSoup<T>: triangles collected one by one, three points of
// their own each, before they are welded into an indexed mesh
// (tqContainerMesh::SetFromTriangleSoup). Degenerate triangles are dropped
// silently; a coordinate beyond the range limit stops the load with 3514.
#pragma once

#include "geometry/container_mesh.h"
#include "geometry/point.h"
#include "runtime/autopointer.h"

namespace cadcam {

template <class T>
class tqTriangleSoup {
  using Defines = tqContainerMeshDefines<T, tqTPoint3d<T>, tqTPoint3d<T>>;

 public:
  using P = tqTPoint3d<T>;
  using V = tqTPoint3d<T>;
  using Triangle = typename Defines::Triangle;
  using PointVector = typename Defines::PointVector;
  using NormalVector = typename Defines::NormalVector;
  using TriangleVector = typename Defines::TriangleVector;
  using PointVectorPtr = typename Defines::PointVectorPtr;
  using NormalVectorPtr = typename Defines::NormalVectorPtr;
  using TriangleVectorPtr = typename Defines::TriangleVectorPtr;

  explicit tqTriangleSoup(T tolerance);

  // Stores the triangle when IsValidTriangle accepts it; says nothing when not.
  void AddTriangle(const P& p0, const P& p1, const P& p2, const V& faceNormal);
  void AddTriangle(const P& p0, const P& p1, const P& p2, const V& vertexNormal0, const V& vertexNormal1,
                   const V& vertexNormal2, const V& faceNormal);

  // Per axis |a - b| in double; equal to the tolerance counts as equal, a NaN
  // difference as different.
  static bool ArePointsEqual(const P& a, const P& b, T tolerance);
  // False for coincident corners or a zero-area triangle; throws
  // misc::tqException 3514 for a coordinate beyond the range limit. The
  // coincidence test runs first, then the range, then the area.
  bool IsValidTriangle(const P& p0, const P& p1, const P& p2) const;

  const TriangleVectorPtr& GetTriangles() const { return triangles; }
  const PointVectorPtr& GetPoints() const { return points; }
  const NormalVectorPtr& GetNormals() const { return normals; }
  T GetTolerance() const { return tolerance; }

 private:
  TriangleVectorPtr triangles;
  PointVectorPtr points;
  NormalVectorPtr normals;
  T tolerance;
};

extern template class tqTriangleSoup<float>;
extern template class tqTriangleSoup<double>;

}  // namespace cadcam
