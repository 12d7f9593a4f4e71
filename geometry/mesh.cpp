/*
 * Adds a lazily computed bounding box to the container mesh. Operations that can change points or
 * triangles forward to Container and set boundingBoxDirty; GetBoundingBox measures the mesh only
 * when that flag is set and then clears it, so a run of edits costs one computation. Copies and
 * moves between two tqTMesh objects, and Swap, take box and flag together, because the box means
 * nothing without its flag. The box covers triangle corners only, so a change to the triangles
 * alone also sets the flag.
 */
#include "geometry/mesh.h"

#include <utility>

#include "geometry/triangle_soup.h"

namespace cadcam {

template <class T>
tqTMesh<T>::tqTMesh(Units units)
    : Container(units, DefaultPrecision()), boundingBox(tqBoundingBox<T>::Empty()), boundingBoxDirty(true) {}

template <class T>
tqTMesh<T>::tqTMesh(PointVector&& pts, TriangleVector&& tris, Units units)
    : Container(std::move(pts), std::move(tris), units, DefaultPrecision()),
      boundingBox(tqBoundingBox<T>::Empty()),
      boundingBoxDirty(true) {}

template <class T>
tqTMesh<T>::tqTMesh(PointVector&& pts, NormalVector&& nrm, TriangleVector&& tris, Units units)
    : Container(std::move(pts), std::move(nrm), std::move(tris), units, DefaultPrecision()),
      boundingBox(tqBoundingBox<T>::Empty()),
      boundingBoxDirty(true) {}

template <class T>
tqTMesh<T>::tqTMesh(const PointVector& pts, const TriangleVector& tris, Units units)
    : Container(pts, tris, units, DefaultPrecision()),
      boundingBox(tqBoundingBox<T>::Empty()),
      boundingBoxDirty(true) {}

template <class T>
tqTMesh<T>::tqTMesh(const PointVector& pts, const NormalVector& nrm, const TriangleVector& tris, Units units)
    : Container(pts, nrm, tris, units, DefaultPrecision()),
      boundingBox(tqBoundingBox<T>::Empty()),
      boundingBoxDirty(true) {}

template <class T>
tqTMesh<T>::tqTMesh(PointVectorPtr pts, TriangleVectorPtr tris, Units units)
    : Container(std::move(pts), std::move(tris), units, DefaultPrecision()),
      boundingBox(tqBoundingBox<T>::Empty()),
      boundingBoxDirty(true) {}

template <class T>
tqTMesh<T>::tqTMesh(PointVectorPtr pts, NormalVectorPtr nrm, TriangleVectorPtr tris, Units units)
    : Container(std::move(pts), std::move(nrm), std::move(tris), units, DefaultPrecision()),
      boundingBox(tqBoundingBox<T>::Empty()),
      boundingBoxDirty(true) {}

// The flag is copied with the box, so a box already measured is not measured again in the copy.
// The tq3dObject part is default-constructed and takes nothing from other.
template <class T>
tqTMesh<T>::tqTMesh(const tqTMesh& other)
    : Container(other),
      tq3dObject<T>(),
      boundingBox(other.boundingBox),
      boundingBoxDirty(other.boundingBoxDirty) {}

template <class T>
tqTMesh<T>::tqTMesh(const Container& other)
    : Container(other), boundingBox(tqBoundingBox<T>::Empty()), boundingBoxDirty(true) {}

// Only the Container part of other goes to the base constructor, so its box and flag still hold
// their values when they are read afterwards.
template <class T>
tqTMesh<T>::tqTMesh(tqTMesh&& other) noexcept
    : Container(std::move(other)),
      tq3dObject<T>(),
      boundingBox(other.boundingBox),
      boundingBoxDirty(other.boundingBoxDirty) {}

template <class T>
tqTMesh<T>::~tqTMesh() = default;

template <class T>
tqTMesh<T>& tqTMesh<T>::operator=(tqTMesh&& other) {
  if (this == &other) return *this;
  boundingBox = other.boundingBox;
  boundingBoxDirty = other.boundingBoxDirty;
  // The source gives up its geometry, so its old box must not be served again; the set flag makes
  // its next GetBoundingBox measure what is left.
  other.boundingBox = tqBoundingBox<T>::Empty();
  other.boundingBoxDirty = true;
  Container::operator=(std::move(other));
  return *this;
}

template <class T>
tqTMesh<T>& tqTMesh<T>::operator=(Container&& other) {
  Container::operator=(std::move(other));
  boundingBoxDirty = true;
  return *this;
}

template <class T>
tqTMesh<T>& tqTMesh<T>::operator=(const tqTMesh& other) {
  if (this == &other) return *this;
  this->CopyFrom(other);
  boundingBox = other.boundingBox;
  boundingBoxDirty = other.boundingBoxDirty;
  return *this;
}

template <class T>
tqTMesh<T>& tqTMesh<T>::operator=(const Container& other) {
  // other may be the base part of this very mesh, so the addresses are compared as Container
  // pointers. The flag is set even then, which costs at most one recomputation.
  if (static_cast<const Container*>(this) != &other) this->CopyFrom(other);
  boundingBoxDirty = true;
  return *this;
}

template <class T>
void tqTMesh<T>::Scale(Units newUnits, const double& factor) {
  Container::Scale(newUnits, factor);
  boundingBoxDirty = true;
}

template <class T>
void tqTMesh<T>::Merge(const Container& other) {
  // Different units or precision throw here before anything changes, and the flag then keeps its
  // value.
  Container::Merge(other);
  boundingBoxDirty = true;
}

template <class T>
void tqTMesh<T>::Append(const Container& other) {
  Container::Append(other);
  boundingBoxDirty = true;
}

template <class T>
void tqTMesh<T>::SetData(const PointVectorPtr& pts, const TriangleVectorPtr& tris) {
  Container::SetData(pts, tris);
  boundingBoxDirty = true;
}

template <class T>
void tqTMesh<T>::SetFromTriangleSoup(tqTriangleSoup<T>& soup) {
  Container::SetFromTriangleSoup(soup);
  boundingBoxDirty = true;
}

// The iterator allows writes this class cannot see, so the flag is set in advance, even for a
// caller that only reads. After a call to GetBoundingBox, fetch the iterator again before writing,
// or the cached box will not notice.
template <class T>
typename tqTMesh<T>::PointIterator tqTMesh<T>::PointsBegin() {
  boundingBoxDirty = true;
  return Container::PointsBegin();
}

template <class T>
typename tqTMesh<T>::PointIterator tqTMesh<T>::PointsEnd() {
  boundingBoxDirty = true;
  return Container::PointsEnd();
}

template <class T>
void tqTMesh<T>::SetPoint(std::size_t index, const P& point, bool updateNormals) {
  Container::SetPoint(index, point, updateNormals);
  boundingBoxDirty = true;
}

template <class T>
void tqTMesh<T>::SetPoint(std::size_t index, const T coordinates[3], bool updateNormals) {
  Container::SetPoint(index, coordinates, updateNormals);
  boundingBoxDirty = true;
}

template <class T>
void tqTMesh<T>::Clear() {
  Container::Clear();
  boundingBoxDirty = true;
}

template <class T>
typename tqTMesh<T>::PointVector& tqTMesh<T>::GetPoints() {
  boundingBoxDirty = true;
  return Container::GetPoints();
}

template <class T>
typename tqTMesh<T>::TriangleVector& tqTMesh<T>::GetTriangles() {
  // No point moves through this reference, but the box depends on which points the triangles use.
  boundingBoxDirty = true;
  return Container::GetTriangles();
}

template <class T>
void tqTMesh<T>::AcceptVisitor(tq3dObjectVisitor<T>& visitor) {
  visitor.Visit(*this);
}

template <class T>
void tqTMesh<T>::AcceptVisitor(tq3dObjectVisitor<T>& visitor) const {
  visitor.Visit(*this);
}

// A read may write the cache, so threads sharing a mesh need a lock around this call. The returned
// reference names the member and shows later recomputations.
template <class T>
const tqBoundingBox<T>& tqTMesh<T>::GetBoundingBox() {
  if (boundingBoxDirty) {
    boundingBox = ComputeBoundingBox();
    boundingBoxDirty = false;
  }
  return boundingBox;
}

template <class T>
void tqTMesh<T>::SetBoundingBox(const tqBoundingBox<T>& box) {
  boundingBox = box;
  boundingBoxDirty = false;
}

template <class T>
tqBoundingBox<T> tqTMesh<T>::ComputeBoundingBox() const {
  tqBoundingBox<T> box = tqBoundingBox<T>::Empty();
  const std::uint64_t count = static_cast<const TriangleVector&>(*this->triangles).size();
  // Without triangles the result is the Empty box, even when the mesh holds points.
  if (count == 0) return box;
  P& lo = box.min;
  P& hi = box.max;
  for (std::size_t t = 0; t < count; ++t) {
    for (int corner = 0; corner < 3; ++corner) {
      const P c = this->GetTrianglePoint(t, corner);
      for (unsigned axis = 0; axis < 3; ++axis) {
        if (!(c[axis] > lo[axis])) lo[axis] = c[axis];
        if (!(hi[axis] > c[axis])) hi[axis] = c[axis];
      }
    }
  }
  // Orders the two bounds on each axis: lo 2 and hi 5 pass unchanged, while lo 5 and hi 2 would
  // come out as min 2 and max 5.
  tqBoundingBox<T> result;
  for (unsigned axis = 0; axis < 3; ++axis) {
    result.min[axis] = hi[axis] < lo[axis] ? hi[axis] : lo[axis];
    result.max[axis] = lo[axis] > hi[axis] ? lo[axis] : hi[axis];
  }
  return result;
}

template <class T>
void tqTMesh<T>::Swap(tqTMesh& other) {
  // The first SetUnits overwrites this mesh's units, so they are saved for the second. The vectors
  // change owner by swapping pointers, without copying elements, and the box follows its geometry
  // with its flag.
  const Units mine = this->GetUnits();
  this->SetUnits(other.GetUnits(), true);
  other.SetUnits(mine, true);
  std::swap(this->triangles, other.triangles);
  std::swap(this->points, other.points);
  std::swap(this->normals, other.normals);
  std::swap(this->precision, other.precision);
  std::swap(boundingBox, other.boundingBox);
  std::swap(boundingBoxDirty, other.boundingBoxDirty);
}

// The member definitions are visible only in this source file, so a coordinate type other than
// these two would not link.
template class tqTMesh<float>;
template class tqTMesh<double>;

}  // namespace cadcam
