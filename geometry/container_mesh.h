// cadcam::tqContainerMesh<T,P,V>: the indexed triangle mesh. Points,
// triangles and vertex normals live in vectors held through shared pointers,
// so readers hand their vectors over without copying and several holders may
// share one vector (a change through one is seen by all). Units come from
// measures::tqMeasurable; precision is the tolerance for equal points.
//
// Merge, Append and SetFromTriangleSoup are defined in mesh_merge.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/point.h"
#include "geometry/triangle.h"
#include "runtime/autopointer.h"
#include "runtime/export.h"
#include "runtime/units.h"

namespace cadcam {

template <class T>
class tqTriangleSoup;

// The type set of a mesh; no data, no virtual operations.
template <class T, class P, class V>
class tqContainerMeshDefines {
 public:
  using value_type = T;
  using point_type = P;
  using normal_type = V;
  using Triangle = tqTTriangle<T, P, V>;

  using PointVector = std::vector<P>;
  using NormalVector = std::vector<V>;
  using TriangleVector = std::vector<Triangle>;
  using PointVectorPtr = misc::tqAutoPointer<PointVector>;
  using NormalVectorPtr = misc::tqAutoPointer<NormalVector>;
  using TriangleVectorPtr = misc::tqAutoPointer<TriangleVector>;

  using PointIterator = typename PointVector::iterator;
  using ConstPointIterator = typename PointVector::const_iterator;
  using NormalIterator = typename NormalVector::iterator;
  using ConstNormalIterator = typename NormalVector::const_iterator;
};

// x, then y, then z; an axis whose difference (in T) is within the tolerance
// does not decide. Not a strict weak ordering: equivalence is not transitive.
template <class P, class T>
bool LessWithTolerance(const P& a, const P& b, T tolerance);

template <class T, class P, class V>
class TQ_API tqContainerMesh : public measures::tqMeasurable, public tqContainerMeshDefines<T, P, V> {
  using Defines = tqContainerMeshDefines<T, P, V>;

 public:
  using Units = measures::tqUnitsFactory::Units;
  using typename Defines::ConstNormalIterator;
  using typename Defines::ConstPointIterator;
  using typename Defines::NormalIterator;
  using typename Defines::NormalVector;
  using typename Defines::NormalVectorPtr;
  using typename Defines::PointIterator;
  using typename Defines::PointVector;
  using typename Defines::PointVectorPtr;
  using typename Defines::Triangle;
  using typename Defines::TriangleVector;
  using typename Defines::TriangleVectorPtr;

  // An entry of a sorted point index: a point number and the point itself.
  struct PointEntry {
    std::uint32_t index;
    const P* point;
  };
  // Orders entries by LessWithTolerance with the mesh's precision.
  class EntryLessWithTolerance {
   public:
    explicit EntryLessWithTolerance(const tqContainerMesh& m) : mesh(&m) {}
    bool operator()(const PointEntry& a, const PointEntry& b) const {
      return LessWithTolerance(*a.point, *b.point, mesh->precision);
    }

   private:
    const tqContainerMesh* mesh;
  };

  tqContainerMesh(Units units, T precision);
  tqContainerMesh(PointVector&& points, TriangleVector&& triangles, Units units, T precision);
  tqContainerMesh(PointVector&& points, NormalVector&& normals, TriangleVector&& triangles, Units units,
                  T precision);
  tqContainerMesh(const PointVector& points, const TriangleVector& triangles, Units units, T precision);
  tqContainerMesh(const PointVector& points, const NormalVector& normals, const TriangleVector& triangles,
                  Units units, T precision);
  tqContainerMesh(PointVectorPtr points, TriangleVectorPtr triangles, Units units, T precision);
  tqContainerMesh(PointVectorPtr points, NormalVectorPtr normals, TriangleVectorPtr triangles, Units units,
                  T precision);
  tqContainerMesh(const tqContainerMesh& other);
  tqContainerMesh(tqContainerMesh&& other) noexcept;

  // Virtual operations, in their slot order.
  ~tqContainerMesh() override;
  void Scale(Units newUnits, const double& factor) override;
  virtual void Merge(const tqContainerMesh& other);
  virtual void Append(const tqContainerMesh& other);
  virtual void SetData(const PointVectorPtr& points, const TriangleVectorPtr& triangles);
  virtual void SetFromTriangleSoup(tqTriangleSoup<T>& soup);
  virtual ConstPointIterator PointsBegin() const;
  virtual PointIterator PointsBegin();
  virtual ConstPointIterator PointsEnd() const;
  virtual PointIterator PointsEnd();
  virtual ConstNormalIterator NormalsBegin() const;
  virtual NormalIterator NormalsBegin();
  virtual ConstNormalIterator NormalsEnd() const;
  virtual NormalIterator NormalsEnd();
  virtual void SetPoint(std::size_t index, const P& point, bool updateNormals);
  virtual void SetPoint(std::size_t index, const T coordinates[3], bool updateNormals);
  virtual void Clear();
  virtual PointVector& GetPoints();
  virtual const PointVector& GetPoints() const;
  virtual NormalVector& GetNormals();
  virtual const NormalVector& GetNormals() const;
  virtual TriangleVector& GetTriangles();
  virtual const TriangleVector& GetTriangles() const;
  virtual bool HasTriangleAdditionalData() const;
  virtual void SetTriangleAdditionalData(std::size_t triangleIndex, std::uint16_t value);

  tqContainerMesh& operator=(tqContainerMesh&& other);
  // Makes this container an independent copy of source (private vectors).
  void CopyFrom(const tqContainerMesh& source);

  std::uint64_t GetTriangleCount() const;
  std::uint64_t GetNormalCount() const;
  T GetPrecision() const { return precision; }
  // Throws misc::tqIdxRangeException<std::uint64_t> for a triangle index or a
  // corner out of range.
  P GetTrianglePoint(std::size_t triangleIndex, int corner) const;

  // Grows capacity to at least n, and by at least a fifth when it grows.
  template <class E>
  static void ReserveWithGrowth(std::vector<E>& v, std::size_t n);
  // Every entry whose point number is above index loses one.
  static void DecrementIndicesAbove(std::vector<PointEntry>& entries, const std::uint32_t& index);
  // Sorts entries [0, count) into the already sorted rest, back to front.
  void InsertEntriesSorted(std::vector<PointEntry>& entries, const std::uint32_t& count) const;

 protected:
  TriangleVectorPtr triangles;
  PointVectorPtr points;
  NormalVectorPtr normals;
  T precision;

 private:
  void UpdateNormalsOfPoint(std::size_t index);
  bool SharesVectorsWith(const tqContainerMesh& other) const;
};

template <class T, class P, class V>
template <class E>
void tqContainerMesh<T, P, V>::ReserveWithGrowth(std::vector<E>& v, std::size_t n) {
  const std::size_t c = v.capacity();
  if (c >= n) return;
  const std::size_t grown = c + c / 5;
  v.reserve(n > grown ? n : grown);
}

template <class P, class T>
bool LessWithTolerance(const P& a, const P& b, T tolerance) {
  const T dx = a.x - b.x;
  if (!((dx < 0 ? -dx : dx) <= tolerance)) return a.x < b.x;
  const T dy = a.y - b.y;
  if (!((dy < 0 ? -dy : dy) <= tolerance)) return a.y < b.y;
  const T dz = a.z - b.z;
  if (!((dz < 0 ? -dz : dz) <= tolerance)) return a.z < b.z;
  return false;
}

extern template class tqContainerMesh<float, tqTPoint3d<float>, tqTPoint3d<float>>;
extern template class tqContainerMesh<double, tqTPoint3d<double>, tqTPoint3d<double>>;

}  // namespace cadcam
