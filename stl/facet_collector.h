// cadcam::ParseSTLStream<TTranslator, TStream, b1, b2>: the STL reader family.
// The object is the facet collector (Init, AddFacet, AddTriangle,
// IsValidFacet, FinishMesh) and its public constructor is the binary reader
// (stl/binary_stl_reader.h). The ASCII reader derives from it and uses the
// collector alone.
//
// b1: keep a facet normal from the file unless it is about zero, else always
// recompute it from the corners. b2: weld coincident points, as the facets
// come (the result of welding after the hand-over). All 24 members (float/double, std::istream /
// misc::tqBinInputStream / misc::tqBufferedBinaryIFStream, b1, b2) exist.
//
// The per-facet steps are defined here so that both readers' loops inline
// them; the facet rule they apply is in stl/facet_rule.h, the binary
// reader's blocks for large welded meshes in stl/binary_blocks.h.
#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <vector>

#include "geometry/background_welder.h"
#include "geometry/bounding_box.h"
#include "geometry/point.h"
#include "geometry/point_welder.h"
#include "geometry/thread_budget.h"
#include "geometry/threshold_points.h"
#include "geometry/triangle.h"
#include "runtime/always_inline.h"
#include "runtime/autopointer.h"
#include "runtime/helper_threads.h"
#include "services/progress/update_handler.h"
#include "services/streams/bin_stream.h"
#include "services/streams/buffered_binary_ifstream.h"
#include "stl/binary_blocks.h"
#include "stl/facet_rule.h"
#include "stl/stl_format.h"
#include "stl/stl_translator.h"

namespace cadcam {

template <class TTranslator, class TStream, bool b1, bool b2>
class ParseSTLStream {
 public:
  using T = typename TTranslator::value_type;
  using TPoint = typename TTranslator::point_type;
  using TNormal = typename TTranslator::normal_type;
  using Facet = typename TTranslator::Facet;
  using HeaderData = typename TTranslator::HeaderData;
  using Mesh = STLMesh<T>;
  using PointVectorPtr = typename Mesh::PointVectorPtr;
  using TriangleVectorPtr = typename Mesh::TriangleVectorPtr;
  using Handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;

  // The binary reader (stl/binary_stl_reader.cpp). header must not be null;
  // handler must hold a handler (an empty one where the caller has none).
  ParseSTLStream(TStream& stream, Mesh& mesh, HeaderData* header, Handler handler);
  // The same read with the threads of the given budget instead of the
  // thread setting's.
  ParseSTLStream(TStream& stream, Mesh& mesh, HeaderData* header, Handler handler,
                 const detail::ThreadBudget& threads);
  ParseSTLStream(const ParseSTLStream&) = delete;
  ParseSTLStream& operator=(const ParseSTLStream&) = delete;
  ~ParseSTLStream();

  // Fresh vectors with room for facetCount facets; the tolerance is the mesh
  // precision. The box is kept.
  void Init(Mesh& mesh, std::uint32_t facetCount);
  // The normal rule, the validity test, then AddTriangle; false when skipped.
  bool AddFacet(Facet& facet);
  // Appends a facet that passed IsValidFacet.
  void AddTriangle(const Facet& facet);
  // Throws misc::tqException 3514 for a corner coordinate beyond the range;
  // false for coincident corners or a tiny normal.
  bool IsValidFacet(const Facet& facet) const;
  // Hands points and triangles to the mesh (and welds with b2).
  void FinishMesh(Mesh& mesh, Handler handler);

  // Whether the weld runs on a thread of its own (large welded meshes): the
  // binary reader then takes its facets in blocks.
  bool WeldsAside() const { return background != nullptr; }
  // The block pipeline (stl/binary_blocks.h). Throws what IsValidFacet
  // throws where a corner of the n records lies beyond the range, as each
  // batch of a block comes.
  void CheckBatchRange(const unsigned char* records, std::size_t n);
  // Appends the facets of a block of n binary STL records as AddFacet would
  // one by one, on up to threads threads, then passes them to the welder.
  // CheckBatchRange has seen the block's records.
  void AddRecords(const unsigned char* records, std::size_t n, int threads);
  // Appends the facets of n binary STL records as AddFacet would one by one,
  // on this thread, the range first.
  void AddRecordsHere(const unsigned char* records, std::size_t n);

 protected:
  // The collector alone, in its initial state.
  ParseSTLStream();

  // b1: the file's normal unless about zero; else the corners' cross product.
  static void ApplyNormalRule(Facet& facet);
  // A binary record's facet, the normal rule applied.
  static Facet RecordFacet(const unsigned char* record);

  tqBoundingBox<T> box;
  TPoint tolerance;
  PointVectorPtr points;
  TriangleVectorPtr triangles;
  std::uint32_t pointCount;

 private:
  // With b2 the points are welded while they come, to the same points and
  // triangles as the weld of the whole collected mesh: the corners of the
  // last facets wait here, then the welder numbers them, appending new
  // points to the point vector, and the facets whose corners collapse go.
  // More wait when the welder has a thread of its own.
  static constexpr std::size_t kPendingFacets = 1024;
  // With threads, a hand-over is one run of the welder's threads.
  static constexpr std::size_t kPendingFacetsForThreads = detail::PointWelder<T>::kParallelRun / 3;
  static_assert(kPendingFacetsForThreads * 3 == detail::PointWelder<T>::kParallelRun, "whole facets a run");
  std::size_t pendingCorners = 3 * kPendingFacets;
  // Passes the waiting corners to the welder; normals: the block's slot of
  // blockNormals, or -1 when its triangles are in the list already.
  void WeldPending(int normals = -1);
  // Renumbers the triangles of a welded block (its first triangle at
  // start) and drops those that collapse.
  void KeepWelded(std::size_t start, const std::vector<std::uint32_t>& numbers);
  // A welded facet's three numbers: whether two of them are the same point.
  static bool Collapses(const std::uint32_t* w) { return w[0] == w[1] || w[1] == w[2] || w[0] == w[2]; }
  // AddTriangle once the box has the facet.
  void AppendTriangle(const Facet& facet);

  // The binary reader's steps (stl/binary_stl_reader.cpp): the header and
  // the count (0.05 checked between them); the facets to make room for; the
  // facet loop.
  std::uint32_t ReadFacetCount(TStream& stream, HeaderData& header, const Handler& caller);
  static std::uint32_t FacetsToReserve(TStream& stream, std::uint32_t facetCount);
  void ReadFacets(TStream& stream, Mesh& mesh, std::uint32_t facetCount, const Handler& reading);
  // n records of a batch, facet by facet, the attribute word of each
  // triangle to the mesh (attributeIndex: the next triangle's index).
  void AddRecordsWithAttributes(const unsigned char* records, std::size_t n, Mesh& mesh,
                                std::size_t& attributeIndex);

  // The block pipeline's steps (stl/binary_blocks.cpp).
  // The triangles of a welded block made by AddRecords: its normals, in
  // facet order, are in a slot of blockNormals; those that do not collapse
  // go to the first free places.
  void KeepBlock(int normals, const std::vector<std::uint32_t>& numbers);
  // The welded facets [begin, end) that do not collapse, written to out from
  // place to on with their normals; returns the place after them.
  static std::size_t WriteWelded(typename Mesh::Triangle* out, std::size_t to, const TNormal* normals,
                                 const std::uint32_t* welded, std::size_t begin, std::size_t end);
  // A block returned by the welder whose triangles are still to be written.
  void KeepWaiting();
  // On up to threads threads, as far as cores are idle.
  void FaultTrianglesAhead(int threads);

  // Large meshes are welded on a thread of their own while reading goes on;
  // the blocks in its line, oldest first.
  std::unique_ptr<detail::BackgroundWelder<T>> background;
  // The threads the read may have at once; asked of the thread setting only
  // where a read may run threads of its own.
  detail::ThreadBudget budget;
  // The block threads' others, started at the first block.
  std::unique_ptr<tq::detail::HelperThreads> readingHelpers;
  struct QueuedBlock {
    std::size_t start;  // the first triangle, when they are in the list
    int normals;        // the slot of blockNormals, or -1
  };
  std::deque<QueuedBlock> inWelder;
  detail::BinaryBlockState<T, TNormal> blocks;
  std::unique_ptr<detail::PointWelder<T>> welder;
  std::vector<TPoint> pending;
  std::vector<std::uint32_t> numbers;
  std::size_t firstPending = 0;  // the triangle of the first waiting facet
};

template <class TTranslator, class TStream, bool b1, bool b2>
inline void ParseSTLStream<TTranslator, TStream, b1, b2>::ApplyNormalRule(Facet& facet) {
  detail::ApplySTLNormalRule<b1>(facet);
}

template <class TTranslator, class TStream, bool b1, bool b2>
TQ_ALWAYS_INLINE inline typename ParseSTLStream<TTranslator, TStream, b1, b2>::Facet
ParseSTLStream<TTranslator, TStream, b1, b2>::RecordFacet(const unsigned char* record) {
  return detail::STLRecordFacet<b1, Facet>(record);
}

template <class TTranslator, class TStream, bool b1, bool b2>
inline bool ParseSTLStream<TTranslator, TStream, b1, b2>::AddFacet(Facet& facet) {
  ApplyNormalRule(facet);
  if (!IsValidFacet(facet)) return false;
  // AddTriangle without its check: the facet has just passed it.
  detail::EncloseFacet(box, facet);
  AppendTriangle(facet);
  return true;
}

template <class TTranslator, class TStream, bool b1, bool b2>
inline bool ParseSTLStream<TTranslator, TStream, b1, b2>::IsValidFacet(const Facet& facet) const {
  return detail::IsValidSTLFacet<T>(facet, tolerance);
}

template <class TTranslator, class TStream, bool b1, bool b2>
inline void ParseSTLStream<TTranslator, TStream, b1, b2>::AddTriangle(const Facet& facet) {
  assert(!detail::HasCornerBeyondRange<T>(facet) && detail::IsKeptSTLFacet<T>(facet, tolerance) &&
         "AddTriangle takes a facet that passed IsValidFacet");
  detail::EncloseFacet(box, facet);
  AppendTriangle(facet);
}

template <class TTranslator, class TStream, bool b1, bool b2>
inline void ParseSTLStream<TTranslator, TStream, b1, b2>::AppendTriangle(const Facet& facet) {
  // Both vectors through direct references: the null check of the shared
  // pointer once per facet, not per append.
  typename Mesh::TriangleVector& triangleVector = *triangles;
  // Filled where it lies: a triangle built aside and copied is read back
  // in wider pieces than it was written, which stalls every facet.
  typename Mesh::Triangle& t = triangleVector.emplace_back();
  t.normal = facet.normal;
  t.pointIndex[0] = pointCount;
  t.pointIndex[1] = pointCount + 1;
  t.pointIndex[2] = pointCount + 2;
  if (b2) {
    pending.push_back(facet.corners[0]);
    pending.push_back(facet.corners[1]);
    pending.push_back(facet.corners[2]);
    pointCount += 3;
    if (pending.size() == pendingCorners) WeldPending();
    return;
  }
  typename Mesh::PointVector& pointVector = *points;
  pointVector.push_back(facet.corners[0]);
  pointVector.push_back(facet.corners[1]);
  pointVector.push_back(facet.corners[2]);
  pointCount += 3;
}

// Applies M(T, Stream) to each pair of value type and stream kind the readers
// take; each pair has the four flag members.
// clang-format off
#define TQ_STL_FOR_EACH_STREAM(M)                                              \
  M(float, std::istream) M(float, misc::tqBinInputStream)                      \
  M(float, misc::tqBufferedBinaryIFStream)                                     \
  M(double, std::istream) M(double, misc::tqBinInputStream)                    \
  M(double, misc::tqBufferedBinaryIFStream)
// clang-format on

#define TQ_STL_READER_MEMBERS(T, S)                                                                        \
  extern template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, true, true>;  \
  extern template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, true, false>; \
  extern template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, false, true>; \
  extern template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, false, false>;
TQ_STL_FOR_EACH_STREAM(TQ_STL_READER_MEMBERS)
#undef TQ_STL_READER_MEMBERS

}  // namespace cadcam
