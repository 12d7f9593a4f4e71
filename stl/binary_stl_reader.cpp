#include "stl/binary_stl_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include <omp.h>

#include "platform/huge_page_advice.h"
#include "runtime/always_inline.h"
#include "runtime/work_share.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/progress/progress_scope.h"

namespace cadcam {

namespace detail {

using misc::codes::kEndOfInput;
using misc::codes::kUserBreak;
using stl_codes::kInvalidFormat;

// Point indices are 32-bit: three per facet.
constexpr std::uint32_t kMaxFacets = 0xFFFFFFFFu / 3;
// Facets reserved up front when the data length is unknown; the vectors grow.
constexpr std::uint32_t kUnknownLengthReserve = 1u << 14;
// Facets per read: the 1000 of the progress step, so a stream reads them in
// one call (a standard stream then reads straight into the buffer).
constexpr std::uint32_t kFacetsPerRead = 1000;

// Large welded meshes are read a block of batches at a time, and each block's
// facets are made on several threads (the welder has one of its own).
constexpr std::uint32_t kBatchesPerBlock = 16;
constexpr std::uint32_t kFacetsPerBlock = kBatchesPerBlock * kFacetsPerRead;
constexpr int kMaxReadingThreads = 4;
constexpr int kMaxShares = 16;

[[noreturn]] void ThrowInvalidFormat() { throw tqSTLParserException(kInvalidFormat); }

// Throws what the validity test throws for a corner coordinate beyond the
// range, for any of n records: done as each batch comes, so the error comes
// where the facet-by-facet reading meets it. On the file's bits: a float
// beyond the range has magnitude bits above the bits of the range and not
// above those of infinity (a subnormal, made 0, and NaN never are); as
// double, only the infinities are beyond.
template <class T>
void CheckCornerRange(const unsigned char* records, std::uint32_t n) {
  constexpr std::uint32_t kInfinity = 0x7F800000u;
  std::uint32_t last = 0x7F7FFFFFu;  // the largest magnitude within the range
  if constexpr (sizeof(T) == sizeof(float)) {
    const float range = STLLimits<float>::range;
    std::memcpy(&last, &range, sizeof last);
  }
  // Four words at a time: the record's corners are nine words from byte 12.
  using Words = std::uint32_t __attribute__((vector_size(16)));
  using Marks = std::int32_t __attribute__((vector_size(16)));
  const std::uint32_t low = last + 1, span = kInfinity - last;
  Marks marks = {0, 0, 0, 0};
  std::uint32_t beyond = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    const unsigned char* corners = records + std::size_t{k} * kSTLFacetSize + 12;
    Words a, b;
    std::uint32_t c;
    std::memcpy(&a, corners, sizeof a);
    std::memcpy(&b, corners + 16, sizeof b);
    std::memcpy(&c, corners + 32, sizeof c);
    marks |= ((a & 0x7FFFFFFFu) - low) < span;
    marks |= ((b & 0x7FFFFFFFu) - low) < span;
    beyond |= static_cast<std::uint32_t>((c & 0x7FFFFFFFu) - low < span);
  }
  beyond |= static_cast<std::uint32_t>(marks[0] | marks[1] | marks[2] | marks[3]);
  if (beyond) ThrowInfinityPoints();
}

using tq::detail::Share;
using tq::detail::ShareOf;

// A float record's values four at a time: x, y, z and a fourth lane that is
// no coordinate. The lanes hold the very floats the facet-by-facet reading
// takes (subnormals made +0), and every step on them is the one the
// facet-by-facet reading takes value by value.
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = std::uint32_t __attribute__((vector_size(16)));
using LaneMarks = std::int32_t __attribute__((vector_size(16)));

TQ_ALWAYS_INLINE inline Lanes FileLanes(const unsigned char* bytes) {
  LaneBits bits;
  std::memcpy(&bits, bytes, sizeof bits);
  const LaneMarks subnormal = ((bits & 0x7F800000u) == 0) & ((bits & 0x007FFFFFu) != 0);
  bits &= ~reinterpret_cast<const LaneBits&>(subnormal);
  Lanes v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

TQ_ALWAYS_INLINE inline Lanes AbsLanes(Lanes v) {
  LaneBits bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= 0x7FFFFFFFu;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// x, y and z all marked.
TQ_ALWAYS_INLINE inline bool AllThree(LaneMarks m) { return (m[0] & m[1] & m[2]) != 0; }

TQ_ALWAYS_INLINE inline Lanes PointLanes(const tqTPoint3d<float>& p) { return Lanes{p.x, p.y, p.z, 0.0f}; }
TQ_ALWAYS_INLINE inline tqTPoint3d<float> LanePoint(Lanes v) { return tqTPoint3d<float>(v[0], v[1], v[2]); }

// Whether records of these value and point types are taken apart in lanes.
template <class T, class TPoint, class TNormal>
constexpr bool kLaneRecords = std::is_same_v<T, float> && std::is_same_v<TPoint, tqTPoint3d<float>> &&
                              std::is_same_v<TNormal, tqTPoint3d<float>>;

struct LaneFacet {
  Lanes normal, corners[3];
};

// Widens the bound's lanes by a facet's corners, corner by corner, as Extend.
TQ_ALWAYS_INLINE inline void ExtendLanes(Lanes& low, Lanes& high, const LaneFacet& f) {
  for (const Lanes& c : f.corners) {
    low = c < low ? c : low;
    high = c > high ? c : high;
  }
}

// RecordFacet of a float record, in lanes.
template <bool b1>
TQ_ALWAYS_INLINE inline LaneFacet RecordLanes(const unsigned char* record) {
  LaneFacet f;
  f.corners[0] = FileLanes(record + 12);
  f.corners[1] = FileLanes(record + 24);
  // Read from byte 32, so no byte after the record's 48 is touched.
  const Lanes last = FileLanes(record + 32);
  f.corners[2] = Lanes{last[1], last[2], last[3], last[0]};
  if (b1) {
    f.normal = FileLanes(record);
    const float eps = STLLimits<float>::nearZero;
    if (!AllThree(AbsLanes(f.normal) <= eps)) return f;
  }
  f.normal = PointLanes(
      ComputeFaceNormal(LanePoint(f.corners[0]), LanePoint(f.corners[1]), LanePoint(f.corners[2])));
  return f;
}

// IsKeptSTLFacet in lanes: tolerance and zero hold the tolerance and the
// zero-length threshold.
TQ_ALWAYS_INLINE inline bool IsKeptLanes(const LaneFacet& f, Lanes tolerance, Lanes zero) {
  for (int k = 0; k < 3; ++k) {
    if (AllThree(AbsLanes(f.corners[k] - f.corners[(k + 1) % 3]) < tolerance)) return false;
  }
  return !AllThree(AbsLanes(f.normal) < zero);
}

void Check(const misc::tqAutoPointer<interact::tqUpdateHandlerBase>& handler, double percent) {
  if (handler->IsCancelled()) throw tqmiscException(kUserBreak);
  handler->SetProgress(percent);
}

// The count's read: a binary input stream's end-of-input error means the
// data ended inside the prefix, which the caller reports as a bad file.
template <class TStream>
std::uint64_t ReadMore(TStream& stream, unsigned char* buffer, std::uint32_t count) {
  try {
    return ReadBytes(stream, buffer, count);
  } catch (const tqmiscException& e) {
    if (e.GetErrorCode() != kEndOfInput) throw;
    return 0;
  }
}

// The data ended before the count: at a facet boundary the next facet read
// decides (a binary input stream throws its end-of-input error, the others
// deliver nothing), a facet cut short is a bad file.
template <class TStream>
[[noreturn]] void EndOfFacets(TStream& stream, bool atFacetBoundary, unsigned char* record) {
  if (atFacetBoundary) ReadBytes(stream, record, kSTLFacetSize);
  ThrowInvalidFormat();
}

// How many facets the rest of the data can hold, or false when unknown.
bool FacetRoom(std::istream& stream, std::uint64_t& room) {
  std::streambuf* buffer = stream.rdbuf();
  if (!buffer) return false;
  const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (here == std::streampos(-1)) return false;
  const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  const bool back = buffer->pubseekpos(here, std::ios_base::in) == here;
  if (end == std::streampos(-1) || !back) return false;
  room = end > here ? static_cast<std::uint64_t>(end - here) / kSTLFacetSize : 0;
  return true;
}
bool FacetRoom(misc::tqBinInputStream& stream, std::uint64_t& room) {
  const std::uint64_t length = stream.GetDataLength();
  if (length == 0) return false;
  room = length / kSTLFacetSize;
  return true;
}
bool FacetRoom(misc::tqBufferedBinaryIFStream& stream, std::uint64_t& room) {
  room = stream.GetRemainingLength() / kSTLFacetSize;
  return true;
}

}  // namespace detail

std::uint64_t ReadBytes(std::istream& stream, unsigned char* buffer, std::uint32_t count) {
  stream.read(reinterpret_cast<char*>(buffer), count);
  return static_cast<std::uint64_t>(stream.gcount());
}

std::uint64_t ReadBytes(misc::tqBinInputStream& stream, unsigned char* buffer, std::uint32_t count) {
  // A stream may deliver fewer bytes than asked before its end (a pipe, a
  // socket, a host's own stream): read on until the count is there or a
  // read delivers nothing. The end-of-input error of a read that gets no
  // byte passes only when none came at all, as a single read would let it.
  std::uint64_t done = 0;
  while (done < count) {
    std::uint64_t n = count - done;
    try {
      stream.read(buffer + done, n);
    } catch (const tqmiscException& e) {
      if (done == 0 || e.GetErrorCode() != detail::kEndOfInput) throw;
      break;
    }
    if (n == 0) break;
    done += std::min<std::uint64_t>(n, count - done);
  }
  return done;
}

template <class TTranslator, class TStream, bool b1, bool b2>
ParseSTLStream<TTranslator, TStream, b1, b2>::ParseSTLStream(TStream& stream, Mesh& mesh, HeaderData* header,
                                                             Handler handler)
    : ParseSTLStream() {
  const Handler caller(handler);
  interact::ForwardToBase front(caller);
  detail::Check(caller, 0.0);

  unsigned char headerBytes[kSTLHeaderSize] = {};
  const std::uint64_t headerRead = ReadBytes(stream, headerBytes, kSTLHeaderSize);
  TTranslator::ParseHeader(headerBytes, *header);
  detail::Check(caller, 5.0);

  unsigned char countBytes[kSTLCountSize] = {};
  const std::uint64_t countRead = detail::ReadMore(stream, countBytes, kSTLCountSize);
  const std::uint32_t facetCount = GetSTLWord32(countBytes);
  // No data at all is an empty file; anything short of a header and count is not STL.
  const std::uint64_t prefix = headerRead + countRead;
  if (prefix != 0 && prefix < kSTLPrefixSize) detail::ThrowInvalidFormat();
  if (facetCount > detail::kMaxFacets) detail::ThrowInvalidFormat();

  // Never reserve more than the data can hold: the count may be bogus.
  std::uint64_t room = 0;
  std::uint32_t reserve = facetCount;
  if (detail::FacetRoom(stream, room)) {
    if (room < reserve) reserve = static_cast<std::uint32_t>(room);
  } else if (reserve > detail::kUnknownLengthReserve) {
    reserve = detail::kUnknownLengthReserve;
  }
  Init(mesh, reserve);
  detail::Check(caller, 10.0);

  const Handler reading =
      interact::CreateSubOperationHandler(caller, front, misc::tqstring(u"read triangle data"), 0, 0.1, 0.75);
  std::size_t attributeIndex = 0;
  // A welder of its own: blocks of batches, their facets made on several
  // threads. Attribute words are kept facet by facet.
  const bool inBlocks = b2 && WeldsAside() && !mesh.HasTriangleAdditionalData();
  const int threads = inBlocks ? std::min(detail::WeldThreads(), detail::kMaxReadingThreads) : 1;
  // The count and the data's length bound the list: it never grows.
  if (inBlocks) FaultTrianglesAhead(threads);
  const std::uint32_t perBuffer = inBlocks ? detail::kBatchesPerBlock : 1;
  // Facets come in batches that start at every progress step, so the stream
  // stands at the same place whenever the handler is asked.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[perBuffer * detail::kFacetsPerRead * kSTLFacetSize]);
  std::uint32_t inBuffer = 0;  // facets of the block read so far
  for (std::uint32_t i = 0; i < facetCount;) {
    if (i % 1000 == 0) {
      if (reading->IsCancelled()) throw tqmiscException(detail::kUserBreak);
      reading->SetProgress(static_cast<double>(i) / static_cast<double>(facetCount));
    }
    unsigned char* const records = buffer.get() + std::size_t{inBuffer} * kSTLFacetSize;
    const std::uint32_t batch = std::min(detail::kFacetsPerRead, facetCount - i);
    // A batch that gets no byte is a facet read that gets none: the binary
    // input stream's end-of-input error passes, as it would facet by facet.
    const std::uint64_t got = ReadBytes(stream, records, batch * kSTLFacetSize);
    // A short record is never completed from stale bytes: the facets before
    // it count, then the data is reported bad.
    const std::uint32_t whole =
        got >= std::uint64_t{batch} * kSTLFacetSize ? batch : static_cast<std::uint32_t>(got / kSTLFacetSize);
    // In blocks the range is checked as each batch comes; the facets are made
    // once the block is full.
    if (inBlocks) {
      detail::CheckCornerRange<T>(records, whole);
    } else if (!mesh.HasTriangleAdditionalData()) {
      // The range first, as in blocks: a corner beyond it throws before any
      // facet of the batch counts, and nothing of a failed read is kept.
      detail::CheckCornerRange<T>(records, whole);
      AddRecordsHere(records, whole);
    } else {
      for (std::uint32_t k = 0; k < whole; ++k) {
        const unsigned char* record = records + std::size_t{k} * kSTLFacetSize;
        const Facet facet = RecordFacet(record);
        if (!IsValidFacet(facet)) continue;
        AddTriangle(facet);
        if (mesh.HasTriangleAdditionalData()) {
          std::uint16_t word;
          std::memcpy(&word, record + kSTLAttributeOffset, 2);
          mesh.SetTriangleAdditionalData(attributeIndex++, word);
        }
      }
    }
    if (whole < batch) detail::EndOfFacets(stream, got % kSTLFacetSize == 0, records);
    i += batch;
    if (!inBlocks) continue;
    inBuffer += whole;
    if (inBuffer == detail::kFacetsPerBlock || i == facetCount) {
      AddRecords(buffer.get(), inBuffer, threads);
      inBuffer = 0;
    }
  }

  // Freed with the welder's tables, on its thread.
  if (inBlocks) background->FreeLater(buffer);
  const Handler finishing =
      interact::CreateSubOperationHandler(caller, front, misc::tqstring(u"finish mesh"), 0, 0.75, 1.0);
  FinishMesh(mesh, finishing);
  detail::Check(caller, 100.0);
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::AddRecords(const unsigned char* records, std::size_t n,
                                                              int threads) {
  // A block's corners go to the welder's threads as one run.
  static_assert(3 * detail::kFacetsPerBlock <= detail::PointWelder<T>::kParallelRun, "a block is one weld run");
  static_assert(detail::kFacetsPerBlock <= kPendingFacetsForThreads, "a block fits the pending facets");
  const int team = std::clamp(threads, 1, detail::kMaxShares);
  // More parts than threads: the thread that grows the vectors takes fewer.
  const int shares = std::min(detail::kMaxShares, 4 * team);
  const auto facetOf = [records](std::size_t k) TQ_ALWAYS_INLINE { return RecordFacet(records + k * kSTLFacetSize); };
  // Float records are taken apart four values at a time.
  constexpr bool kLanes = detail::kLaneRecords<T, TPoint, TNormal>;
  // Room first: growing inside the threads' region could not pass a failure
  // out (with the count known up front there is room already).
  typename Mesh::TriangleVector& triangleVector = *triangles;
  const std::size_t firstTriangle = triangleVector.size();
  const std::size_t firstCorner = staleCorners ? 0 : pending.size();
  if (triangleVector.capacity() < firstTriangle + n) {
    trianglesAhead.reset();
    triangleVector.reserve(std::max(firstTriangle + n, 2 * triangleVector.capacity()));
  }
  if (pending.capacity() < firstCorner + 3 * n) pending.reserve(firstCorner + 3 * n);
  const int slot = static_cast<int>(blocksMade++ % kNormalSlots);
  std::vector<TNormal>& normals = blockNormals[slot];
  if (normals.size() < n) normals.resize(n);
  // The block given back before: its triangles are written in the same
  // region, to the places after those kept so far. They lie within the
  // list as it is (one place for every facet made before this block).
  const std::vector<std::uint32_t>* const welded = waiting;
  const TNormal* const weldedNormals = welded ? blockNormals[waitingNormals].data() : nullptr;
  const std::size_t weldedFacets = welded ? welded->size() / 3 : 0;
  waiting = nullptr;
  // First which facets stay, with each share's count and box, and how many
  // of the block given back stay; then each share fills its own.
  kept.resize(n);
  std::size_t counts[detail::kMaxShares], firsts[detail::kMaxShares];
  std::size_t weldedCounts[detail::kMaxShares], weldedFirsts[detail::kMaxShares];
  tqBoundingBox<T> boxes[detail::kMaxShares];
  std::size_t total = 0, weldedTotal = 0;
  // The triangle list's fresh memory is faulted in by the block's threads,
  // a huge page each, once the next two blocks would reach it.
  const tq::platform::PrefaultPlan ahead(triangleVector.data(),
                                        triangleVector.capacity() * sizeof(typename Mesh::Triangle), prefaulted,
                                        (firstTriangle + 2 * n) * sizeof(typename Mesh::Triangle), team);
  typename Mesh::Triangle* const out = triangleVector.data();
  TPoint* const corners = pending.data() + firstCorner;
  TPoint* const fresh = pending.data() + pending.size();
  const std::size_t freshCorners =
      pending.size() < firstCorner + 3 * n ? firstCorner + 3 * n - pending.size() : 0;
  TNormal* const normalOut = normals.data();
#pragma omp parallel num_threads(team)
  {
    const int self = omp_get_thread_num(), size = omp_get_num_threads();
    for (int part = self; part < team; part += size) ahead.Fault(part);
    // Corners' room the welder has not given back yet (its first blocks) is
    // fresh memory: the threads fault it in side by side before it is made.
    if (freshCorners > 0) {
      for (int part = self; part < team; part += size) {
        const detail::Share piece = detail::ShareOf(freshCorners, part, team);
        tq::platform::PrefaultForWriting(fresh + piece.begin, (piece.end - piece.begin) * sizeof(TPoint));
      }
    }
    // The places of this block's triangles are made in two halves, each by
    // one thread while the others work (within the room made above: nothing
    // allocated or thrown); they are written once the block's numbers come.
#pragma omp single nowait
    triangleVector.resize(firstTriangle + n / 2);
#pragma omp for schedule(dynamic, 1) nowait
    for (int part = 0; part < shares; ++part) {
      const detail::Share share = detail::ShareOf(n, part, shares);
      std::size_t count = 0;
      tqBoundingBox<T> bound = tqBoundingBox<T>::Empty();
      if constexpr (kLanes) {
        const detail::Lanes tol = detail::PointLanes(tolerance);
        const detail::Lanes zero = detail::PointLanes(ZeroLengthThresholdPoint<float>::Value());
        detail::Lanes low = detail::PointLanes(bound.min), high = detail::PointLanes(bound.max);
        for (std::size_t k = share.begin; k < share.end; ++k) {
          const detail::LaneFacet facet = detail::RecordLanes<b1>(records + k * kSTLFacetSize);
          const bool stays = detail::IsKeptLanes(facet, tol, zero);
          kept[k] = stays;
          if (!stays) continue;
          ++count;
          detail::ExtendLanes(low, high, facet);
        }
        bound.min = detail::LanePoint(low);
        bound.max = detail::LanePoint(high);
      } else {
        for (std::size_t k = share.begin; k < share.end; ++k) {
          const Facet facet = facetOf(k);
          const bool stays = detail::IsKeptSTLFacet<T>(facet, tolerance);
          kept[k] = stays;
          if (!stays) continue;
          ++count;
          Extend(bound, facet);
        }
      }
      counts[part] = count;
      boxes[part] = bound;
      const detail::Share done = detail::ShareOf(weldedFacets, part, shares);
      std::size_t stays = 0;
      for (std::size_t k = done.begin; k < done.end; ++k) stays += !Collapses(welded->data() + 3 * k);
      weldedCounts[part] = stays;
    }
#pragma omp barrier
#pragma omp single
    {
      for (int part = 0; part < shares; ++part) {
        firsts[part] = total;
        total += counts[part];
        weldedFirsts[part] = firstPending + weldedTotal;
        weldedTotal += weldedCounts[part];
        // In share order, so of equal bounds the first stays, as facet by facet.
        const tqBoundingBox<T>& b = boxes[part];
        box.min.x = b.min.x < box.min.x ? b.min.x : box.min.x;
        box.max.x = b.max.x > box.max.x ? b.max.x : box.max.x;
        box.min.y = b.min.y < box.min.y ? b.min.y : box.min.y;
        box.max.y = b.max.y > box.max.y ? b.max.y : box.max.y;
        box.min.z = b.min.z < box.min.z ? b.min.z : box.min.z;
        box.max.z = b.max.z > box.max.z ? b.max.z : box.max.z;
      }
      // Within the room made above: nothing allocated, nothing thrown; the
      // room given back by the welder holds its points already.
      pending.resize(firstCorner + 3 * total);
      if (triangleVector.size() > firstTriangle + total) triangleVector.resize(firstTriangle + total);
    }
    // The other half, while the others fill corners and write the triangles
    // of the block given back (all before this block's).
#pragma omp single nowait
    triangleVector.resize(firstTriangle + total);
#pragma omp for schedule(dynamic, 1) nowait
    for (int part = 0; part < shares; ++part) {
      const detail::Share share = detail::ShareOf(n, part, shares);
      std::size_t at = firsts[part];
      for (std::size_t k = share.begin; k < share.end; ++k) {
        if (!kept[k]) continue;
        if constexpr (kLanes) {
          const detail::LaneFacet facet = detail::RecordLanes<b1>(records + k * kSTLFacetSize);
          normalOut[at] = detail::LanePoint(facet.normal);
          corners[3 * at] = detail::LanePoint(facet.corners[0]);
          corners[3 * at + 1] = detail::LanePoint(facet.corners[1]);
          corners[3 * at + 2] = detail::LanePoint(facet.corners[2]);
        } else {
          const Facet facet = facetOf(k);
          normalOut[at] = facet.normal;
          corners[3 * at] = facet.corners[0];
          corners[3 * at + 1] = facet.corners[1];
          corners[3 * at + 2] = facet.corners[2];
        }
        ++at;
      }
      const detail::Share done = detail::ShareOf(weldedFacets, part, shares);
      if (done.end > done.begin)
        WriteWelded(out, weldedFirsts[part], weldedNormals, welded->data(), done.begin, done.end);
    }
  }
  firstPending += weldedTotal;
  pointCount += static_cast<std::uint32_t>(3 * total);
  staleCorners = false;
  WeldPending(slot);
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::AddRecordsHere(const unsigned char* records, std::size_t n) {
  if constexpr (detail::kLaneRecords<T, TPoint, TNormal>) {
    const detail::Lanes tol = detail::PointLanes(tolerance);
    const detail::Lanes zero = detail::PointLanes(ZeroLengthThresholdPoint<float>::Value());
    detail::Lanes low = detail::PointLanes(box.min), high = detail::PointLanes(box.max);
    for (std::size_t k = 0; k < n; ++k) {
      const detail::LaneFacet lanes = detail::RecordLanes<b1>(records + k * kSTLFacetSize);
      if (!detail::IsKeptLanes(lanes, tol, zero)) continue;
      detail::ExtendLanes(low, high, lanes);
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
      if (detail::IsKeptSTLFacet<T>(facet, tolerance)) AddTriangle(facet);
    }
  }
}

// The reading constructor and the block step only: the collector's other
// members are instantiated with the class in stl/facet_collector.cpp.
#define TQ_BINARY_STL_READER(T, S, B1, B2)                                                               \
  template ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::ParseSTLStream( \
      S&, Mesh&, HeaderData*, Handler);                                                                  \
  template void ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::AddRecords( \
      const unsigned char*, std::size_t, int);                                                           \
  template void ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::AddRecordsHere( \
      const unsigned char*, std::size_t);
#define TQ_STL_READER_MEMBERS(T, S)       \
  TQ_BINARY_STL_READER(T, S, true, true)  \
  TQ_BINARY_STL_READER(T, S, true, false) \
  TQ_BINARY_STL_READER(T, S, false, true) \
  TQ_BINARY_STL_READER(T, S, false, false)
TQ_STL_FOR_EACH_STREAM(TQ_STL_READER_MEMBERS)
#undef TQ_STL_READER_MEMBERS
#undef TQ_BINARY_STL_READER

}  // namespace cadcam
