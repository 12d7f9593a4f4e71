/*
 * Holds an indexed triangle mesh: triangles name their corners by position in a point vector, and
 * a separate vector holds normals. Each vector sits behind a reference-counted pointer, so several
 * meshes can work on the same data, and a change made through one then shows in the others.
 * Constructors move, copy or adopt vectors; SetData shares them, while CopyFrom and the copy
 * constructor give the mesh vectors of its own. The member bodies live here and are instantiated
 * at the end for float and double.
 */
#include "geometry/container_mesh.h"

#include <algorithm>
#include <utility>

#include "runtime/exception.h"

namespace cadcam {

namespace detail {

// The qualified names the "Not implemented" failure reports, as fixed texts.
template <class T>
const char16_t* SetTriangleAdditionalDataName();
// The primary template has no body, so a mesh over another T needs its own specialization before
// SetTriangleAdditionalData can link.
template <>
const char16_t* SetTriangleAdditionalDataName<float>() {
  return u"cadcam::tqContainerMesh<float,struct cadcam::tqTPoint3d<float>,struct "
         u"cadcam::tqTPoint3d<float> >::SetTriangleAdditionalData";
}
template <>
const char16_t* SetTriangleAdditionalDataName<double>() {
  return u"cadcam::tqContainerMesh<double,struct cadcam::tqTPoint3d<double>,struct "
         u"cadcam::tqTPoint3d<double> >::SetTriangleAdditionalData";
}

// Forwards its arguments, so an rvalue vector is moved into the new one, a const vector is copied,
// and no argument gives an empty vector.
template <class Vector, class... Args>
misc::tqAutoPointer<Vector> NewVector(Args&&... args) {
  return misc::tqAutoPointer<Vector>(new Vector(std::forward<Args>(args)...));
}

[[noreturn]] inline void ThrowIndexRange(std::uint64_t maxIndex, std::uint64_t index) {
  throw misc::tqIdxRangeException<std::uint64_t>(maxIndex, index);
}

}  // namespace detail

// Starts with three empty vectors rather than empty pointers, because the accessors and iterators
// dereference the pointers without a check.
template <class T, class P, class V>
tqContainerMesh<T, P, V>::tqContainerMesh(Units units, T prec)
    : tqMeasurable(units),
      triangles(detail::NewVector<TriangleVector>()),
      points(detail::NewVector<PointVector>()),
      normals(detail::NewVector<NormalVector>()),
      precision(prec) {}

template <class T, class P, class V>
tqContainerMesh<T, P, V>::tqContainerMesh(PointVector&& pts, TriangleVector&& tris, Units units, T prec)
    : tqMeasurable(units),
      triangles(detail::NewVector<TriangleVector>(std::move(tris))),
      points(detail::NewVector<PointVector>(std::move(pts))),
      normals(detail::NewVector<NormalVector>()),
      precision(prec) {}

template <class T, class P, class V>
tqContainerMesh<T, P, V>::tqContainerMesh(PointVector&& pts, NormalVector&& nrm, TriangleVector&& tris,
                                          Units units, T prec)
    : tqMeasurable(units),
      triangles(detail::NewVector<TriangleVector>(std::move(tris))),
      points(detail::NewVector<PointVector>(std::move(pts))),
      normals(detail::NewVector<NormalVector>(std::move(nrm))),
      precision(prec) {}

template <class T, class P, class V>
tqContainerMesh<T, P, V>::tqContainerMesh(const PointVector& pts, const TriangleVector& tris, Units units,
                                          T prec)
    : tqMeasurable(units),
      triangles(detail::NewVector<TriangleVector>(tris)),
      points(detail::NewVector<PointVector>(pts)),
      normals(detail::NewVector<NormalVector>()),
      precision(prec) {}

template <class T, class P, class V>
tqContainerMesh<T, P, V>::tqContainerMesh(const PointVector& pts, const NormalVector& nrm,
                                          const TriangleVector& tris, Units units, T prec)
    : tqMeasurable(units),
      triangles(detail::NewVector<TriangleVector>(tris)),
      points(detail::NewVector<PointVector>(pts)),
      normals(detail::NewVector<NormalVector>(nrm)),
      precision(prec) {}

// Adopts the caller's pointers without copying the data: later edits through either side are seen
// by both. The pointers are not checked here, and the normals start as a fresh vector of the
// mesh's own.
template <class T, class P, class V>
tqContainerMesh<T, P, V>::tqContainerMesh(PointVectorPtr pts, TriangleVectorPtr tris, Units units, T prec)
    : tqMeasurable(units),
      triangles(std::move(tris)),
      points(std::move(pts)),
      normals(detail::NewVector<NormalVector>()),
      precision(prec) {}

template <class T, class P, class V>
tqContainerMesh<T, P, V>::tqContainerMesh(PointVectorPtr pts, NormalVectorPtr nrm, TriangleVectorPtr tris,
                                          Units units, T prec)
    : tqMeasurable(units),
      triangles(std::move(tris)),
      points(std::move(pts)),
      normals(std::move(nrm)),
      precision(prec) {}

// A deep copy: later changes to either mesh leave the other's vectors alone, even if the source
// shared its vectors with further meshes.
template <class T, class P, class V>
tqContainerMesh<T, P, V>::tqContainerMesh(const tqContainerMesh& other)
    : tqMeasurable(other),
      triangles(detail::NewVector<TriangleVector>(*other.triangles)),
      points(detail::NewVector<PointVector>(*other.points)),
      normals(detail::NewVector<NormalVector>(*other.normals)),
      precision(other.precision) {}

// The base is built from an lvalue, so it is copied and the source keeps its units; only the three
// pointers are handed over.
template <class T, class P, class V>
tqContainerMesh<T, P, V>::tqContainerMesh(tqContainerMesh&& other) noexcept
    : tqMeasurable(other),
      triangles(std::move(other.triangles)),
      points(std::move(other.points)),
      normals(std::move(other.normals)),
      precision(other.precision) {}

template <class T, class P, class V>
tqContainerMesh<T, P, V>::~tqContainerMesh() = default;

// Multiplies the stored coordinates and nothing else: the units argument is ignored, and the
// mesh's units and precision stay as they were. Edge cross products grow by the factor squared, so
// face normals keep their direction for any nonzero factor. A factor of 2 turns (1, 0, 3) into (2,
// 0, 6), also for other meshes that share the point vector.
template <class T, class P, class V>
void tqContainerMesh<T, P, V>::Scale(Units, const double& factor) {
  const T f = static_cast<T>(factor);
  PointIterator end = PointsEnd();
  for (PointIterator it = PointsBegin(); it != end; ++it) {
    it->x *= f;
    it->y *= f;
    it->z *= f;
  }
}

// Shares both vectors with the caller and leaves normals, units and precision alone, so normal
// indices in the new triangles refer to the normals the mesh already had.
template <class T, class P, class V>
void tqContainerMesh<T, P, V>::SetData(const PointVectorPtr& pts, const TriangleVectorPtr& tris) {
  points = pts;
  triangles = tris;
}

// The cast picks the const begin(), whatever constness the pointer's dereference gives. Iterators
// belong to the vector held at the time of the call, so fetch them again after SetData, CopyFrom
// or a move assignment.
template <class T, class P, class V>
typename tqContainerMesh<T, P, V>::ConstPointIterator tqContainerMesh<T, P, V>::PointsBegin() const {
  return static_cast<const PointVector&>(*points).begin();
}
template <class T, class P, class V>
typename tqContainerMesh<T, P, V>::PointIterator tqContainerMesh<T, P, V>::PointsBegin() {
  return points->begin();
}
template <class T, class P, class V>
typename tqContainerMesh<T, P, V>::ConstPointIterator tqContainerMesh<T, P, V>::PointsEnd() const {
  return static_cast<const PointVector&>(*points).end();
}
template <class T, class P, class V>
typename tqContainerMesh<T, P, V>::PointIterator tqContainerMesh<T, P, V>::PointsEnd() {
  return points->end();
}
template <class T, class P, class V>
typename tqContainerMesh<T, P, V>::ConstNormalIterator tqContainerMesh<T, P, V>::NormalsBegin() const {
  return static_cast<const NormalVector&>(*normals).begin();
}
template <class T, class P, class V>
typename tqContainerMesh<T, P, V>::NormalIterator tqContainerMesh<T, P, V>::NormalsBegin() {
  return normals->begin();
}
template <class T, class P, class V>
typename tqContainerMesh<T, P, V>::ConstNormalIterator tqContainerMesh<T, P, V>::NormalsEnd() const {
  return static_cast<const NormalVector&>(*normals).end();
}
template <class T, class P, class V>
typename tqContainerMesh<T, P, V>::NormalIterator tqContainerMesh<T, P, V>::NormalsEnd() {
  return normals->end();
}

template <class T, class P, class V>
void tqContainerMesh<T, P, V>::SetPoint(std::size_t index, const P& point, bool updateNormals) {
  const T coordinates[3] = {point.x, point.y, point.z};
  // The qualified name binds to this class's own overload, even if a derived class has a SetPoint
  // of its own.
  tqContainerMesh::SetPoint(index, coordinates, updateNormals);
}

template <class T, class P, class V>
void tqContainerMesh<T, P, V>::SetPoint(std::size_t index, const T coordinates[3], bool updateNormals) {
  PointVector& pts = *points;
  // Checked before anything is written, so a refused index leaves the mesh unchanged. With no
  // points, the reported maximum wraps around to the largest 64-bit value.
  if (index >= pts.size()) {
    detail::ThrowIndexRange(static_cast<std::uint64_t>(pts.size()) - 1, index);
  }
  P& p = pts[index];
  p.x = coordinates[0];
  p.y = coordinates[1];
  p.z = coordinates[2];
  // Without this the triangles around the point keep the face normals of its old position.
  if (updateNormals) UpdateNormalsOfPoint(index);
}

// Every triangle that uses the point gets its face normal recomputed.
template <class T, class P, class V>
void tqContainerMesh<T, P, V>::UpdateNormalsOfPoint(std::size_t index) {
  // There is no map from points to triangles, so each call scans them all. Only the normal stored
  // in the triangle changes; the separate normal vector is not touched.
  TriangleVector& tris = *triangles;
  const PointVector& pts = *points;
  const std::size_t count = tris.size();
  for (std::size_t t = 0; t < count; ++t) {
    Triangle& tri = tris[t];
    if (tri.pointIndex[0] == index || tri.pointIndex[1] == index || tri.pointIndex[2] == index) {
      // Corners are passed in stored order, since swapping two would flip the direction of their
      // cross product. Moving point 7 recomputes a triangle with corners (4, 7, 9) from all three
      // current positions.
      tri.normal = ComputeFaceNormal(pts[tri.pointIndex[0]], pts[tri.pointIndex[1]], pts[tri.pointIndex[2]]);
    }
  }
}

// Empties the vectors in place instead of replacing them, so meshes that share them become empty
// too. Units and precision stay.
template <class T, class P, class V>
void tqContainerMesh<T, P, V>::Clear() {
  points->clear();
  triangles->clear();
  normals->clear();
}

// Hands out the live vector: edits through it skip the range check and the normal update of
// SetPoint, and removing points leaves triangle indices as they were.
template <class T, class P, class V>
typename tqContainerMesh<T, P, V>::PointVector& tqContainerMesh<T, P, V>::GetPoints() {
  return *points;
}
template <class T, class P, class V>
const typename tqContainerMesh<T, P, V>::PointVector& tqContainerMesh<T, P, V>::GetPoints() const {
  return *points;
}
template <class T, class P, class V>
typename tqContainerMesh<T, P, V>::NormalVector& tqContainerMesh<T, P, V>::GetNormals() {
  return *normals;
}
template <class T, class P, class V>
const typename tqContainerMesh<T, P, V>::NormalVector& tqContainerMesh<T, P, V>::GetNormals() const {
  return *normals;
}
template <class T, class P, class V>
typename tqContainerMesh<T, P, V>::TriangleVector& tqContainerMesh<T, P, V>::GetTriangles() {
  return *triangles;
}
template <class T, class P, class V>
const typename tqContainerMesh<T, P, V>::TriangleVector& tqContainerMesh<T, P, V>::GetTriangles() const {
  return *triangles;
}

template <class T, class P, class V>
bool tqContainerMesh<T, P, V>::HasTriangleAdditionalData() const {
  return false;
}

// Consistent with HasTriangleAdditionalData answering false: both arguments are ignored and each
// call throws, with error code 0 and the method's full name in the text.
template <class T, class P, class V>
void tqContainerMesh<T, P, V>::SetTriangleAdditionalData(std::size_t, std::uint16_t) {
  throw misc::tqException(
      0, misc::tqstring(detail::SetTriangleAdditionalDataName<T>()) + u": Not implemented", nullptr);
}

template <class T, class P, class V>
tqContainerMesh<T, P, V>& tqContainerMesh<T, P, V>::operator=(tqContainerMesh&& other) {
  // Keeps a self-assignment from moving each pointer onto itself.
  if (this == &other) return *this;
  SetUnits(other.GetUnits(), true);
  points = std::move(other.points);
  triangles = std::move(other.triangles);
  normals = std::move(other.normals);
  precision = other.precision;
  return *this;
}

namespace detail {

// A shared vector is replaced by a fresh one of our own; a private or empty
// pointer stays.
template <class Vector>
void MakePrivate(misc::tqAutoPointer<Vector>& ptr) {
  // With a count of 1 the vector stays, old contents included; CopyFrom overwrites them and can
  // reuse their storage.
  if (ptr.GetRefCount() > 1) ptr = misc::tqAutoPointer<Vector>(new Vector());
}

// As MakePrivate, but the fresh vector keeps the contents.
template <class Vector>
void MakePrivateCopy(misc::tqAutoPointer<Vector>& ptr) {
  if (ptr.GetRefCount() > 1) ptr = misc::tqAutoPointer<Vector>(new Vector(*ptr));
}

}  // namespace detail

// Afterwards the mesh holds the source's data in vectors that no other mesh shares. References
// taken earlier from GetPoints and its siblings may then point at a vector the mesh no longer
// uses.
template <class T, class P, class V>
void tqContainerMesh<T, P, V>::CopyFrom(const tqContainerMesh& source) {
  if (&source == this) {
    // Dropping the shared vectors first would drop the source's data too.
    detail::MakePrivateCopy(points);
    detail::MakePrivateCopy(triangles);
    detail::MakePrivateCopy(normals);
    return;
  }
  // Must come before the assignments: a vector shared with the source or a third mesh has a count
  // above 1 and is let go here, so writing the copy cannot change their data.
  detail::MakePrivate(points);
  detail::MakePrivate(triangles);
  detail::MakePrivate(normals);

  const PointVector& srcPoints = *source.points;
  *points = srcPoints;
  const TriangleVector& srcTriangles = *source.triangles;
  TriangleVector& ownTriangles = *triangles;
  if (&srcTriangles != &ownTriangles) ownTriangles = srcTriangles;
  const NormalVector& srcNormals = *source.normals;
  *normals = srcNormals;

  SetUnits(source.GetUnits(), true);
  precision = source.precision;
}

template <class T, class P, class V>
std::uint64_t tqContainerMesh<T, P, V>::GetTriangleCount() const {
  return triangles->size();
}

template <class T, class P, class V>
std::uint64_t tqContainerMesh<T, P, V>::GetNormalCount() const {
  return normals->size();
}

template <class T, class P, class V>
P tqContainerMesh<T, P, V>::GetTrianglePoint(std::size_t triangleIndex, int corner) const {
  const TriangleVector& tris = *triangles;
  if (triangleIndex >= tris.size()) {
    detail::ThrowIndexRange(static_cast<std::uint64_t>(tris.size()) - 1, triangleIndex);
  }
  // The cast folds both bounds into one test: corner -1 becomes a huge unsigned value and is
  // refused like 3.
  if (static_cast<unsigned>(corner) > 2) {
    // Widened with its sign first, so -1 is reported as the largest 64-bit value.
    detail::ThrowIndexRange(2, static_cast<std::uint64_t>(static_cast<std::int64_t>(corner)));
  }
  // The point index stored in the triangle is used unchecked, so it must be below the number of
  // points.
  return (*points)[tris[triangleIndex].pointIndex[corner]];
}

// Closes the gap left when one number drops out of a sequence. With index 4, entries 3, 4, 5, 9
// become 3, 4, 4, 8: an equal entry keeps its number.
template <class T, class P, class V>
void tqContainerMesh<T, P, V>::DecrementIndicesAbove(std::vector<PointEntry>& entries,
                                                     const std::uint32_t& index) {
  for (PointEntry& e : entries) {
    if (e.index > index) --e.index;
  }
}

// Merges the first count entries into the rest, which must already be sorted; count must not
// exceed the number of entries, and 0 does nothing. Going backwards keeps everything from position
// k on sorted. With plain keys and count 2, 5 2 | 1 4 6 becomes 5 | 1 2 4 6, then 1 2 4 5 6.
template <class T, class P, class V>
void tqContainerMesh<T, P, V>::InsertEntriesSorted(std::vector<PointEntry>& entries,
                                                   const std::uint32_t& count) const {
  const EntryLessWithTolerance less(*this);
  for (std::size_t k = count; k >= 1; --k) {
    const auto first = entries.begin() + static_cast<std::ptrdiff_t>(k);
    // lower_bound bisects inside [first, end) whatever the comparator answers.
    const auto pos = std::lower_bound(first, entries.end(), entries[k - 1], less);
    // Saved first, because the shift to the left overwrites its slot. If pos equals first, nothing
    // shifts and the entry returns to its own place.
    const PointEntry moving = entries[k - 1];
    std::move(first, pos, first - 1);
    *(pos - 1) = moving;
  }
}

// One common vector is enough for true. Two empty pointers do not count as shared, hence the null
// test.
template <class T, class P, class V>
bool tqContainerMesh<T, P, V>::SharesVectorsWith(const tqContainerMesh& other) const {
  auto same = [](const void* a, const void* b) { return a != nullptr && a == b; };
  return same(points.Get(), other.points.Get()) || same(triangles.Get(), other.triangles.Get()) ||
         same(normals.Get(), other.normals.Get());
}

// The bodies are visible only in this source file, so other sources link against these two
// instantiations; a further coordinate type needs a line here.
template class tqContainerMesh<float, tqTPoint3d<float>, tqTPoint3d<float>>;
template class tqContainerMesh<double, tqTPoint3d<double>, tqTPoint3d<double>>;

}  // namespace cadcam
