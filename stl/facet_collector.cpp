#include "stl/facet_collector.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <typeinfo>

#include "geometry/mesh.h"
#include "geometry/mesh_passes.h"
#include "platform/huge_page_advice.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"

namespace cadcam {

namespace detail {

void ThrowInfinityPoints() {
  throw misc::tqException(mesh_codes::kInfinityPoints,
                          u"Operation failed because meshes have infinity points", nullptr);
}

}  // namespace detail

// Init leaves the box alone, so its empty starting state is set here; the vectors are null until
// Init makes them.
template <class TTranslator, class TStream, bool b1, bool b2>
ParseSTLStream<TTranslator, TStream, b1, b2>::ParseSTLStream()
    : box(tqBoundingBox<T>::Empty()), tolerance(0, 0, 0), points(), triangles(), pointCount(0) {}

template <class TTranslator, class TStream, bool b1, bool b2>
ParseSTLStream<TTranslator, TStream, b1, b2>::~ParseSTLStream() {
  // The welder's thread, the faulting and the block threads stop before the
  // vectors they fill go.
  blocks.trianglesAhead.reset();
  readingHelpers.reset();
  background.reset();
  triangles = TriangleVectorPtr();
  points = PointVectorPtr();
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::Init(Mesh& mesh, std::uint32_t facetCount) {
  const T precision = mesh.GetPrecision();
  tolerance = TPoint(precision, precision, precision);
  blocks.trianglesAhead.reset();
  triangles = TriangleVectorPtr(new typename Mesh::TriangleVector);
  points = PointVectorPtr(new typename Mesh::PointVector);
  if (triangles->capacity() < facetCount) triangles->reserve(facetCount);
  const std::size_t pointRoom = 3 * static_cast<std::size_t>(facetCount);
  if (points->capacity() < pointRoom) points->reserve(pointRoom);
  // Large meshes are filled once, front to back: fewer, larger page faults.
  tq::platform::AdviseHugePages(triangles->data(), triangles->capacity() * sizeof(typename Mesh::Triangle));
  tq::platform::AdviseHugePages(points->data(), points->capacity() * sizeof(TPoint));
  pointCount = 0;
  if (b2) {
    background.reset();
    welder.reset();
    // Only a large mesh is welded on threads (a smaller one's runs never
    // make a team), so only a large one asks the thread setting; and only
    // where a core is idle for the welder's thread.
    const bool large = facetCount >= 2 * kPendingFacetsForThreads;
    if (large && budget.Threads() > 1 && budget.TeamNow(2) > 1) {
      background.reset(new detail::BackgroundWelder<T>(*points, precision, pointRoom,
                                                       budget.ForBackgroundWeld().weldCrew, budget));
      pendingCorners = 3 * kPendingFacetsForThreads;
    } else {
      // Its map's large refills may still take the read's threads.
      welder.reset(new detail::PointWelder<T>(*points, precision, pointRoom, 0, &budget));
      pendingCorners = 3 * kPendingFacets;
    }
    inWelder.clear();
    blocks.Restart();
    pending.clear();
    pending.reserve(pendingCorners);
    firstPending = 0;
  }
}

// Handles blocks whose triangles are in the list already. With firstPending 10, start 12 and three
// facets of which the second collapses, triangle 12 moves to 10, 14 moves to 11, and firstPending
// becomes 12. The target never passes the source as long as firstPending is not beyond start.
template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::KeepWelded(std::size_t start,
                                                              const std::vector<std::uint32_t>& welded) {
  // Kept triangles move down to the first free place; the blocks after this
  // one stay where they are until their numbers come.
  typename Mesh::TriangleVector& triangleVector = *triangles;
  std::size_t kept = firstPending;
  for (std::size_t k = 0; k < welded.size() / 3; ++k) {
    const std::uint32_t* w = welded.data() + 3 * k;
    if (Collapses(w)) continue;
    typename Mesh::Triangle& t = triangleVector[kept++];
    if (&t != &triangleVector[start + k]) t = triangleVector[start + k];
    t.pointIndex[0] = w[0];
    t.pointIndex[1] = w[1];
    t.pointIndex[2] = w[2];
  }
  firstPending = kept;
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::WeldPending(int normals) {
  assert(normals >= -1 && normals < static_cast<int>(blocks.kNormalSlots) && "a slot of blockNormals, or -1");
  assert((normals < 0 || background) && "blocks are made only where the weld runs on a thread of its own");
  typename Mesh::TriangleVector& triangleVector = *triangles;
  if (background) {
    // The numbers returned before stay only until the next block goes.
    KeepWaiting();
    if (blocks.staleCorners && normals < 0) pending.clear();
    inWelder.push_back(QueuedBlock{triangleVector.size() - pending.size() / 3, normals});
    // A block of AddRecords gets back room that the next one overwrites.
    blocks.staleCorners = normals >= 0;
    const std::vector<std::uint32_t>* done = background->Submit(pending, blocks.staleCorners);
    if (!done) return;
    const QueuedBlock oldest = inWelder.front();
    inWelder.pop_front();
    if (oldest.normals < 0) {
      KeepWelded(oldest.start, *done);
    } else {
      // Written by the threads of the next block.
      blocks.waiting = done;
      blocks.waitingNormals = oldest.normals;
    }
    return;
  }
  const std::size_t n = pending.size();
  if (n == 0) return;
  numbers.resize(n);
  welder->Add(pending.data(), n, numbers.data());
  KeepWelded(firstPending, numbers);
  triangleVector.erase(triangleVector.begin() + static_cast<std::ptrdiff_t>(firstPending), triangleVector.end());
  pending.clear();
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::FinishMesh(Mesh& mesh, Handler handler) {
  if (b2) {
    // Welded as the facets came: what is left is the weld's progress, asked
    // as the weld of the collected mesh asks it. A cancel leaves the mesh as
    // it was.
    WeldPending();
    if (background) {
      KeepWaiting();
      while (const std::vector<std::uint32_t>* done = background->Finish()) {
        const QueuedBlock oldest = inWelder.front();
        inWelder.pop_front();
        if (oldest.normals < 0) {
          KeepWelded(oldest.start, *done);
        } else {
          KeepBlock(oldest.normals, *done);
        }
      }
      // The blocks' room goes with the welder's tables, on its thread: the
      // mesh is not held up while the system takes the memory back. So do
      // the block threads, idle now: the mesh does not wait for each to end.
      background->FreeLater(pending);
      for (std::vector<TNormal>& normals : blocks.blockNormals) background->FreeLater(normals);
      background->FreeLater(blocks.kept);
      background->FreeLater(readingHelpers);
      background.reset();
      blocks.trianglesAhead.reset();
      triangles->erase(triangles->begin() + static_cast<std::ptrdiff_t>(firstPending), triangles->end());
    }
    ReportWeldProgress(handler, pointCount / 3);
    if (typeid(mesh) == typeid(tqTMesh<T>)) static_cast<tqTMesh<T>&>(mesh).SetBoundingBox(box);
    mesh.SetData(points, triangles);
    return;
  }
  if (typeid(mesh) == typeid(tqTMesh<T>)) static_cast<tqTMesh<T>&>(mesh).SetBoundingBox(box);
  points->resize(pointCount);
  triangles->resize(pointCount / 3);
  mesh.SetData(points, triangles);
}

#define TQ_STL_READER_MEMBERS(T, S)                                                                 \
  template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, true, true>;  \
  template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, true, false>; \
  template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, false, true>; \
  template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, false, false>;
TQ_STL_READER_MEMBERS(float, std::istream)
TQ_STL_READER_MEMBERS(float, misc::tqBinInputStream)
TQ_STL_READER_MEMBERS(float, misc::tqBufferedBinaryIFStream)
TQ_STL_READER_MEMBERS(double, std::istream)
TQ_STL_READER_MEMBERS(double, misc::tqBinInputStream)
TQ_STL_READER_MEMBERS(double, misc::tqBufferedBinaryIFStream)
#undef TQ_STL_READER_MEMBERS

}  // namespace cadcam
