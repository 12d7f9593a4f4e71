// The binary reader's block pipeline, for large welded meshes whose weld runs
// on a thread of its own (geometry/background_welder.h). The reader takes the
// facets a block of batches at a time. For each block, one parallel region:
//   1. the block's records are taken apart (the facet rule of
//      stl/facet_rule.h, in lanes for float): which facets stay, and each
//      chunk's count and box;
//   2. the boxes are merged in chunk order, and the places of the block's
//      corners and triangles are made;
//   3. each chunk writes its facets' corners and normals, and the triangles
//      of the block the welder returned the time before are written with
//      their welded point numbers;
// then the block's corners go to the welder as one run. The block's normals
// wait in a slot of their own until the block's numbers come back, so each
// triangle is written once, where it stays.
//
// The steps are members of cadcam::ParseSTLStream (stl/binary_blocks.cpp);
// this header holds the sizes and the state they keep between blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/background_welder.h"
#include "geometry/thread_budget.h"
#include "runtime/fault_ahead.h"

namespace cadcam {
namespace detail {

// Facets per read: the 1000 of the progress step, so a stream reads them in
// one call (a standard stream then reads straight into the buffer), and the
// stream stands at the same place whenever the handler is asked.
constexpr std::uint32_t kFacetsPerRead = 1000;
constexpr std::uint32_t kBatchesPerBlock = 16;
constexpr std::uint32_t kFacetsPerBlock = kBatchesPerBlock * kFacetsPerRead;
// A block is split into more chunks than threads, so the thread that also
// grows the vectors takes fewer; at most this many.
constexpr int kMaxBlockChunks = 16;
static_assert(ThreadBudget::kMaxReadingThreads <= kMaxBlockChunks, "a chunk per thread at least");

template <class T, class TNormal>
struct BinaryBlockState {
  // Slots for the normals of the blocks made and not yet kept: the block
  // being made, those in the welder's line, the one returned.
  static constexpr std::size_t kNormalSlots = BackgroundWelder<T>::kInLine + 1;

  // Back to the first block of a read (the faulting is stopped apart).
  void Restart() {
    blocksMade = 0;
    waiting = nullptr;
    waitingNormals = -1;
    staleCorners = false;
    prefaulted = 0;
    rangeChecked = 0;
  }

  // The triangle list, where the reader made room for all its facets, is
  // faulted in from the start, ahead of the blocks' threads that fill it;
  // the faulting stops before the first block's threads write the list (and
  // so before the list could move or go).
  std::unique_ptr<tq::detail::FaultAhead> trianglesAhead;
  std::vector<TNormal> blockNormals[kNormalSlots];
  std::size_t blocksMade = 0;
  // The numbers returned for a block, written with the next block.
  const std::vector<std::uint32_t>* waiting = nullptr;
  int waitingNormals = -1;  // their block's slot of blockNormals
  // After a block went to the welder, the pending corners are stale ones of
  // an earlier block, to be overwritten by the next one.
  bool staleCorners = false;
  std::vector<unsigned char> kept;  // which records of the block make a triangle
  std::size_t prefaulted = 0;       // bytes of the triangle list faulted in ahead
  std::size_t rangeChecked = 0;     // records of the block whose corners' range was checked
};

}  // namespace detail
}  // namespace cadcam
