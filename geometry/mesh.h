// cadcam::tqTMesh<T>: the triangle mesh the geometry readers fill and return.
// A container mesh that is also a 3-D object, with a bounding box cached
// until the next operation that may change the geometry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/bounding_box.h"
#include "geometry/container_mesh.h"
#include "geometry/object3d.h"
#include "geometry/point.h"
#include "runtime/export.h"

namespace cadcam {

template <class T>
class TQ_API tqTMesh : public tqContainerMesh<T, tqTPoint3d<T>, tqTPoint3d<T>>, public tq3dObject<T> {
 public:
  using Container = tqContainerMesh<T, tqTPoint3d<T>, tqTPoint3d<T>>;
  using P = tqTPoint3d<T>;
  using typename Container::ConstPointIterator;
  using typename Container::NormalVector;
  using typename Container::NormalVectorPtr;
  using typename Container::PointIterator;
  using typename Container::PointVector;
  using typename Container::PointVectorPtr;
  using typename Container::TriangleVector;
  using typename Container::TriangleVectorPtr;
  using Units = typename Container::Units;

  // Point precision every mesh of this class starts with.
  static constexpr T DefaultPrecision() {
    if constexpr (std::is_same_v<T, float>) {
      return T(1e-6f);
    } else {
      return T(1e-12);
    }
  }

  explicit tqTMesh(Units units);
  tqTMesh(PointVector&& points, TriangleVector&& triangles, Units units);
  tqTMesh(PointVector&& points, NormalVector&& normals, TriangleVector&& triangles, Units units);
  tqTMesh(const PointVector& points, const TriangleVector& triangles, Units units);
  tqTMesh(const PointVector& points, const NormalVector& normals, const TriangleVector& triangles,
          Units units);
  tqTMesh(PointVectorPtr points, TriangleVectorPtr triangles, Units units);
  tqTMesh(PointVectorPtr points, NormalVectorPtr normals, TriangleVectorPtr triangles, Units units);
  tqTMesh(const tqTMesh& other);
  explicit tqTMesh(const Container& other);
  tqTMesh(tqTMesh&& other) noexcept;
  ~tqTMesh() override;

  tqTMesh& operator=(tqTMesh&& other);
  tqTMesh& operator=(Container&& other);
  tqTMesh& operator=(const tqTMesh& other);
  tqTMesh& operator=(const Container& other);

  // Container side: each operation that may change the geometry marks the box.
  void Scale(Units newUnits, const double& factor) override;
  void Merge(const Container& other) override;
  void Append(const Container& other) override;
  void SetData(const PointVectorPtr& points, const TriangleVectorPtr& triangles) override;
  void SetFromTriangleSoup(tqTriangleSoup<T>& soup) override;
  using Container::PointsBegin;
  using Container::PointsEnd;
  PointIterator PointsBegin() override;
  PointIterator PointsEnd() override;
  void SetPoint(std::size_t index, const P& point, bool updateNormals) override;
  void SetPoint(std::size_t index, const T coordinates[3], bool updateNormals) override;
  void Clear() override;
  using Container::GetPoints;
  using Container::GetTriangles;
  PointVector& GetPoints() override;
  TriangleVector& GetTriangles() override;

  // 3-D object side.
  void AcceptVisitor(tq3dObjectVisitor<T>& visitor) override;
  void AcceptVisitor(tq3dObjectVisitor<T>& visitor) const override;
  // Computes the box first when it is out of date.
  const tqBoundingBox<T>& GetBoundingBox() override;

  // Stores a box that serves until the next modifying operation.
  void SetBoundingBox(const tqBoundingBox<T>& box);
  // Exchanges contents, units, precision and box; no coordinate changes.
  void Swap(tqTMesh& other);

 private:
  tqBoundingBox<T> ComputeBoundingBox() const;

  tqBoundingBox<T> boundingBox;
  bool boundingBoxDirty;
};

extern template class tqTMesh<float>;
extern template class tqTMesh<double>;

}  // namespace cadcam
