// The binary reader's block pipeline (stl/binary_blocks.h): the steps of
// cadcam::ParseSTLStream that take records a batch or a block at a time.
#include "stl/binary_blocks.h"


#include <algorithm>
#include <cassert>
#include <new>

#include "platform/huge_page_advice.h"
#include "runtime/always_inline.h"
#include "runtime/work_share.h"
#include "stl/facet_collector.h"

namespace cadcam {
namespace detail {
namespace {

// Step 1 of a block, for the records [begin, end): which stay (kept[k]),
// how many, and their box. No corner lies beyond the range (AddRecords).
template <bool b1, class Facet, class T>
TQ_ALWAYS_INLINE inline std::size_t SortOutRecords(const unsigned char* records, std::size_t begin,
                                                   std::size_t end, const tqTPoint3d<T>& tolerance,
                                                   unsigned char* kept, tqBoundingBox<T>& bound) {
  using TPoint = std::decay_t<decltype(Facet().corners[0])>;
  using TNormal = std::decay_t<decltype(Facet().normal)>;
  std::size_t count = 0;
  if constexpr (kLaneRecords<T, TPoint, TNormal>) {
    const Lanes tol = PointLanes(tolerance);
    const Lanes zero = PointLanes(ZeroLengthThresholdPoint<float>::Value());
    Lanes low = PointLanes(bound.min), high = PointLanes(bound.max);
    for (std::size_t k = begin; k < end; ++k) {
      const LaneFacet facet = RecordLanes<b1>(records + k * kSTLFacetSize);
      const bool stays = IsKeptLanes(facet, tol, zero);
      kept[k] = stays;
      if (!stays) continue;
      ++count;
      EncloseLanes(low, high, facet);
    }
    bound.min = LanePoint(low);
    bound.max = LanePoint(high);
  } else {
    for (std::size_t k = begin; k < end; ++k) {
      const Facet facet = STLRecordFacet<b1, Facet>(records + k * kSTLFacetSize);
      const bool stays = IsKeptSTLFacet<T>(facet, tolerance);
      kept[k] = stays;
      if (!stays) continue;
      ++count;
      EncloseFacet(bound, facet);
    }
  }
  return count;
}

// Step 3 of a block: the corners and normals of the records [begin, end)
// that stay, from place at on.
template <bool b1, class Facet>
TQ_ALWAYS_INLINE inline void WriteRecords(const unsigned char* records, std::size_t begin, std::size_t end,
                                          const unsigned char* kept, std::size_t at,
                                          std::decay_t<decltype(Facet().normal)>* normals,
                                          std::decay_t<decltype(Facet().corners[0])>* corners) {
  using TPoint = std::decay_t<decltype(Facet().corners[0])>;
  using TNormal = std::decay_t<decltype(Facet().normal)>;
  using T = typename TPoint::value_type;
  for (std::size_t k = begin; k < end; ++k) {
    if (!kept[k]) continue;
    if constexpr (kLaneRecords<T, TPoint, TNormal>) {
      const LaneFacet facet = RecordLanes<b1>(records + k * kSTLFacetSize);
      normals[at] = LanePoint(facet.normal);
      corners[3 * at] = LanePoint(facet.corners[0]);
      corners[3 * at + 1] = LanePoint(facet.corners[1]);
      corners[3 * at + 2] = LanePoint(facet.corners[2]);
    } else {
      const Facet facet = STLRecordFacet<b1, Facet>(records + k * kSTLFacetSize);
      normals[at] = facet.normal;
      corners[3 * at] = facet.corners[0];
      corners[3 * at + 1] = facet.corners[1];
      corners[3 * at + 2] = facet.corners[2];
    }
    ++at;
  }
}

// Room for a block of n facets in the triangle list and the pending corners
// (from firstCorner on) before the threads start: growing inside their
// region could not pass a failure out (with the count known up front there
// is room already). A list that moves stops its faulting first.
template <class Triangles, class Corners>
void MakeBlockRoom(Triangles& triangles, Corners& pending, std::size_t n, std::size_t firstCorner,
                   std::unique_ptr<tq::detail::FaultAhead>& trianglesAhead) {
  const std::size_t firstTriangle = triangles.size();
  if (triangles.capacity() < firstTriangle + n) {
    trianglesAhead.reset();
    triangles.reserve(std::max(firstTriangle + n, 2 * triangles.capacity()));
  }
  if (pending.capacity() < firstCorner + 3 * n) pending.reserve(firstCorner + 3 * n);
}

}  // namespace
}  // namespace detail

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::FaultTrianglesAhead(int threads) {
  if (!background) return;
  const int faulting = budget.TeamNow(1 + threads) - 1;
  if (faulting < 1) return;
  blocks.trianglesAhead.reset(new (std::nothrow) tq::detail::FaultAhead(
      triangles->data(), triangles->capacity() * sizeof(typename Mesh::Triangle), faulting));
}

template <class TTranslator, class TStream, bool b1, bool b2>
std::size_t ParseSTLStream<TTranslator, TStream, b1, b2>::WriteWelded(typename Mesh::Triangle* out,
                                                                      std::size_t to, const TNormal* normals,
                                                                      const std::uint32_t* welded,
                                                                      std::size_t begin, std::size_t end) {
  for (std::size_t k = begin; k < end; ++k) {
    const std::uint32_t* w = welded + 3 * k;
    if (Collapses(w)) continue;
    typename Mesh::Triangle& t = out[to++];
    t.normal = normals[k];
    t.pointIndex[0] = w[0];
    t.pointIndex[1] = w[1];
    t.pointIndex[2] = w[2];
  }
  return to;
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::KeepBlock(int normals,
                                                             const std::vector<std::uint32_t>& welded) {
  assert(normals >= 0 && static_cast<std::size_t>(normals) < blocks.kNormalSlots &&
         "a block's slot of normals");
  firstPending = WriteWelded(triangles->data(), firstPending, blocks.blockNormals[normals].data(),
                             welded.data(), 0, welded.size() / 3);
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::KeepWaiting() {
  if (!blocks.waiting) return;
  KeepBlock(blocks.waitingNormals, *blocks.waiting);
  blocks.waiting = nullptr;
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::CheckBatchRange(const unsigned char* records,
                                                                   std::size_t n) {
  detail::CheckCornerRange<T>(records, static_cast<std::uint32_t>(n));
  blocks.rangeChecked += n;
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::AddRecords(const unsigned char* records, std::size_t n,
                                                              int threads) {
  // A block's corners go to the welder's threads as one run.
  static_assert(3 * detail::kFacetsPerBlock <= detail::PointWelder<T>::kParallelRun,
                "a block is one weld run");
  static_assert(detail::kFacetsPerBlock <= kPendingFacetsForThreads, "a block fits the pending facets");
  assert(background && "blocks are made only where the weld runs on a thread of its own");
  assert(n <= detail::kFacetsPerBlock && "at most a block of records");
  assert(n == blocks.rangeChecked && "CheckBatchRange has seen the block's records");
  blocks.rangeChecked = 0;
  // The threads faulting the triangle list in are done before the block's
  // threads write it, and their places are the block's threads'.
  blocks.trianglesAhead.reset();
  // As many as have cores of their own now.
  const int threadCount = budget.TeamNow(std::clamp(threads, 1, detail::kMaxBlockChunks));
  const int chunks = std::min(detail::kMaxBlockChunks, 4 * threadCount);
  typename Mesh::TriangleVector& triangleVector = *triangles;
  const std::size_t firstTriangle = triangleVector.size();
  const std::size_t firstCorner = blocks.staleCorners ? 0 : pending.size();
  detail::MakeBlockRoom(triangleVector, pending, n, firstCorner, blocks.trianglesAhead);
  const int slot = static_cast<int>(blocks.blocksMade++ % blocks.kNormalSlots);
  std::vector<TNormal>& normals = blocks.blockNormals[slot];
  if (normals.size() < n) normals.resize(n);
  // The block returned before: its triangles are written in the same
  // region, to the places after those kept so far. They lie within the
  // list as it is (one place for every facet made before this block).
  const std::vector<std::uint32_t>* const welded = blocks.waiting;
  const TNormal* const weldedNormals = welded ? blocks.blockNormals[blocks.waitingNormals].data() : nullptr;
  const std::size_t weldedFacets = welded ? welded->size() / 3 : 0;
  blocks.waiting = nullptr;
  // First which facets stay, with each chunk's count and box, and how many
  // of the block returned before stay; then each chunk fills its own.
  blocks.kept.resize(n);
  unsigned char* const kept = blocks.kept.data();
  std::size_t counts[detail::kMaxBlockChunks], firsts[detail::kMaxBlockChunks];
  std::size_t weldedCounts[detail::kMaxBlockChunks], weldedFirsts[detail::kMaxBlockChunks];
  tqBoundingBox<T> boxes[detail::kMaxBlockChunks];
  std::size_t total = 0, weldedTotal = 0;
  // The triangle list's fresh memory is faulted in by the block's threads,
  // a huge page each, once the next two blocks would reach it; past this
  // block's places, which the same threads make meanwhile.
  const tq::platform::PrefaultPlan ahead(
      triangleVector.data(), triangleVector.capacity() * sizeof(typename Mesh::Triangle), blocks.prefaulted,
      (firstTriangle + 2 * n) * sizeof(typename Mesh::Triangle),
      (firstTriangle + n) * sizeof(typename Mesh::Triangle), threadCount);
  typename Mesh::Triangle* const out = triangleVector.data();
  TPoint* const corners = pending.data() + firstCorner;
  TPoint* const fresh = pending.data() + pending.size();
  const std::size_t freshCorners =
      pending.size() < firstCorner + 3 * n ? firstCorner + 3 * n - pending.size() : 0;
  TNormal* const normalOut = normals.data();
  // The block's steps are parts that whichever thread comes first takes: a
  // thread the machine gives no core holds nobody up.
  if (threadCount > 1 && !readingHelpers)
    readingHelpers.reset(new tq::detail::HelperThreads(threads - 1, budget.Awake()));
  tq::detail::HelperThreads* const helpers = readingHelpers.get();
  const auto run = [helpers, threadCount](int parts, auto&& part) {
    if (helpers) {
      helpers->Run(threadCount, parts, part);
    } else {
      for (int p = 0; p < parts; ++p) part(p);
    }
  };
  // The list's pieces ahead and the corners' fresh room first (the corners'
  // room the welder has not returned yet, its first blocks, is fresh memory),
  // then the first half of this block's triangle places (made while the
  // others work, within the room made above: nothing allocated or thrown;
  // they are written once the block's numbers come), then step 1.
  const int faulting = freshCorners > 0 ? 2 * threadCount : threadCount;
  run(faulting + 1 + chunks, [&](int part) {
    if (part < threadCount) {
      ahead.Fault(part);
    } else if (part < faulting) {
      const tq::detail::Share range = tq::detail::ShareOf(freshCorners, part - threadCount, threadCount);
      tq::platform::PrefaultForWriting(fresh + range.begin, (range.end - range.begin) * sizeof(TPoint));
    } else if (part == faulting) {
      triangleVector.resize(firstTriangle + n / 2);
    } else {
      // Step 1.
      const int chunk = part - faulting - 1;
      const tq::detail::Share range = tq::detail::ShareOf(n, chunk, chunks);
      tqBoundingBox<T> bound = tqBoundingBox<T>::Empty();
      counts[chunk] =
          detail::SortOutRecords<b1, Facet>(records, range.begin, range.end, tolerance, kept, bound);
      boxes[chunk] = bound;
      const tq::detail::Share done = tq::detail::ShareOf(weldedFacets, chunk, chunks);
      std::size_t stays = 0;
      for (std::size_t k = done.begin; k < done.end; ++k) stays += !Collapses(welded->data() + 3 * k);
      weldedCounts[chunk] = stays;
    }
  });
  // Step 2.
  for (int chunk = 0; chunk < chunks; ++chunk) {
    firsts[chunk] = total;
    total += counts[chunk];
    weldedFirsts[chunk] = firstPending + weldedTotal;
    weldedTotal += weldedCounts[chunk];
    // In chunk order, so of equal bounds the first stays, as facet by facet.
    detail::Enclose(box, boxes[chunk].min, boxes[chunk].max);
  }
  // Within the room made above: nothing allocated, nothing thrown; the room
  // returned by the welder holds its points already.
  pending.resize(firstCorner + 3 * total);
  if (triangleVector.size() > firstTriangle + total) triangleVector.resize(firstTriangle + total);
  // Step 3. The other half of the places, while the others fill corners and
  // write the triangles of the block returned before (all before this
  // block's).
  run(1 + chunks, [&](int part) {
    if (part == 0) {
      triangleVector.resize(firstTriangle + total);
      return;
    }
    const int chunk = part - 1;
    const tq::detail::Share range = tq::detail::ShareOf(n, chunk, chunks);
    detail::WriteRecords<b1, Facet>(records, range.begin, range.end, kept, firsts[chunk], normalOut, corners);
    const tq::detail::Share done = tq::detail::ShareOf(weldedFacets, chunk, chunks);
    if (done.end > done.begin)
      WriteWelded(out, weldedFirsts[chunk], weldedNormals, welded->data(), done.begin, done.end);
  });
  firstPending += weldedTotal;
  pointCount += static_cast<std::uint32_t>(3 * total);
  blocks.staleCorners = false;
  WeldPending(slot);
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::AddRecordsHere(const unsigned char* records,
                                                                  std::size_t n) {
  // The range first: a corner beyond it throws before any facet counts.
  detail::CheckCornerRange<T>(records, static_cast<std::uint32_t>(n));
  if constexpr (detail::kLaneRecords<T, TPoint, TNormal>) {
    const detail::Lanes tol = detail::PointLanes(tolerance);
    const detail::Lanes zero = detail::PointLanes(ZeroLengthThresholdPoint<float>::Value());
    detail::Lanes low = detail::PointLanes(box.min), high = detail::PointLanes(box.max);
    for (std::size_t k = 0; k < n; ++k) {
      const detail::LaneFacet lanes = detail::RecordLanes<b1>(records + k * kSTLFacetSize);
      if (!detail::IsKeptLanes(lanes, tol, zero)) continue;
      detail::EncloseLanes(low, high, lanes);
      Facet facet;
      facet.normal = detail::LanePoint(lanes.normal);
      facet.corners[0] = detail::LanePoint(lanes.corners[0]);
      facet.corners[1] = detail::LanePoint(lanes.corners[1]);
      facet.corners[2] = detail::LanePoint(lanes.corners[2]);
      AppendTriangle(facet);
    }
    box.min = detail::LanePoint(low);
    box.max = detail::LanePoint(high);
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      const Facet facet = RecordFacet(records + k * kSTLFacetSize);
      if (!detail::IsKeptSTLFacet<T>(facet, tolerance)) continue;
      detail::EncloseFacet(box, facet);
      AppendTriangle(facet);
    }
  }
}

// The block steps only: the collector's other members are instantiated with
// the class in stl/facet_collector.cpp, the reading constructor in
// stl/binary_stl_reader.cpp.
#define TQ_BINARY_BLOCK_STEPS(T, S, B1, B2)                                                                  \
  template void ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::AddRecords(    \
      const unsigned char*, std::size_t, int);                                                               \
  template void ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1,                     \
                               B2>::AddRecordsHere(const unsigned char*, std::size_t);                       \
  template void ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1,                     \
                               B2>::CheckBatchRange(const unsigned char*, std::size_t);                      \
  template void                                                                                              \
  ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::FaultTrianglesAhead(int);    \
  template void ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::KeepBlock(     \
      int, const std::vector<std::uint32_t>&);                                                               \
  template void ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::KeepWaiting(); \
  template std::size_t                                                                                       \
  ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::WriteWelded(                 \
      typename Mesh::Triangle*, std::size_t, const TNormal*, const std::uint32_t*, std::size_t,              \
      std::size_t);
#define TQ_STL_READER_MEMBERS(T, S)        \
  TQ_BINARY_BLOCK_STEPS(T, S, true, true)  \
  TQ_BINARY_BLOCK_STEPS(T, S, true, false) \
  TQ_BINARY_BLOCK_STEPS(T, S, false, true) \
  TQ_BINARY_BLOCK_STEPS(T, S, false, false)
TQ_STL_FOR_EACH_STREAM(TQ_STL_READER_MEMBERS)
#undef TQ_STL_READER_MEMBERS
#undef TQ_BINARY_BLOCK_STEPS

}  // namespace cadcam
