/*
 * Turns binary STL data into a mesh, one 50-byte record at a time. The constructor does the whole
 * job: it reads header and count, calls Init, decodes records in batches, and passes each facet
 * through the normal rule, the validity test and AddTriangle before FinishMesh hands the result
 * over. AddFacet runs the same three steps for a caller that gets its facets elsewhere. The steps
 * share the point and triangle vectors, the running box and pointCount, so Init has to come before
 * the first AddTriangle, and FinishMesh last.
 */
#include "stl/parse_stl_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "geometry/mesh.h"
#include "geometry/mesh_passes.h"
#include "geometry/threshold_points.h"
#include "geometry/triangle.h"
#include "platform/huge_page_advice.h"
#include "runtime/exception.h"
#include "services/progress/progress_scope.h"

namespace cadcam {

namespace detail {

// Declared without a body, so a value type other than float or double stops at compile time
// instead of running with wrong limits.
template <class T>
struct STLLimits;
template <>
struct STLLimits<float> {
  static constexpr float range = 3e38f;     // L: coordinates beyond it are "infinity points"
  static constexpr float nearZero = 1e-6f;  // a file normal at most this on every axis is recomputed
};
template <>
struct STLLimits<double> {
  static constexpr double range = 1e308;
  static constexpr double nearZero = 1e-12;
};

constexpr int kInvalidFormat = 3501;
constexpr int kInfinityPoints = 3514;
constexpr int kUserBreak = 6000;
constexpr int kEndOfInput = 10012;

constexpr std::uint32_t kHeaderSize = 80;
// 12 bytes of normal, 3 * 12 bytes of corners and 2 bytes of attribute.
constexpr std::uint32_t kFacetSize = 50;
// Point indices are 32-bit: three per facet.
constexpr std::uint32_t kMaxFacets = 0xFFFFFFFFu / 3;
// Facets reserved up front when the data length is unknown; the vectors grow.
constexpr std::uint32_t kUnknownLengthReserve = 1u << 14;
// Facets per read: divides the 1000 of the progress step.
constexpr std::uint32_t kFacetsPerRead = 100;

// One validity test per value type, shared by every reader of that type.
template <class T, class Facet>
bool IsValidSTLFacet(const Facet& facet, const tqTPoint3d<T>& tolerance) {
  // Infinity is above either limit and throws; NaN compares false and passes. With T = double the
  // limit is 1e308, so of the values read from a float32 file only infinity is caught.
  const T limit = STLLimits<T>::range;
  for (const auto& c : facet.corners) {
    if (std::fabs(c.x) > limit || std::fabs(c.y) > limit || std::fabs(c.z) > limit)
      throw misc::tqException(kInfinityPoints, u"Operation failed because meshes have infinity points",
                              nullptr);
  }
  // Compares the corner pairs 0-1, 1-2 and 2-0. Two corners coincide only when they are closer
  // than the tolerance on all three axes. The comparison is strict, so a tolerance of 0 rejects no
  // pair.
  for (int k = 0; k < 3; ++k) {
    const auto& a = facet.corners[k];
    const auto& b = facet.corners[(k + 1) % 3];
    if (std::fabs(a.x - b.x) < tolerance.x && std::fabs(a.y - b.y) < tolerance.y &&
        std::fabs(a.z - b.z) < tolerance.z)
      return false;
  }
  // The normal fails only when all three components are below the threshold; a NaN component makes
  // the comparison false and the facet passes.
  const tqTPoint3d<T>& s = ZeroLengthThresholdPoint<T>::Value();
  const auto& n = facet.normal;
  return !(std::fabs(n.x) < s.x && std::fabs(n.y) < s.y && std::fabs(n.z) < s.z);
}

[[noreturn]] void ThrowInvalidFormat() { throw tqSTLParserException(kInvalidFormat); }

// Cancellation is tested before the progress is set, so a cancelled run ends with 6000 and reports
// no further step.
void Check(const misc::tqAutoPointer<interact::tqUpdateHandlerBase>& handler, double percent) {
  if (handler->IsCancelled()) throw tqmiscException(kUserBreak);
  handler->SetProgress(percent);
}

// Reads after the first one: a binary input stream's end-of-input error means
// the data ended early, which the caller reports as a bad file.
template <class TStream>
std::uint64_t ReadMore(TStream& stream, unsigned char* buffer, std::uint32_t count) {
  try {
    return ReadBytes(stream, buffer, count);
  } catch (const tqmiscException& e) {
    // Only the end-of-input code becomes a count of 0, which the callers see as a short read;
    // other errors travel on unchanged.
    if (e.GetErrorCode() != kEndOfInput) throw;
    return 0;
  }
}

// How many facets the rest of the data can hold, or false when unknown.
bool FacetRoom(std::istream& stream, std::uint64_t& room) {
  // Seeks on the buffer rather than on the stream, so the stream's error flags stay as they are. A
  // source that cannot seek answers -1 and counts as unknown length. With 284 bytes in all and the
  // position at 84, the room is (284 - 84) / 50 = 4 facets.
  std::streambuf* buffer = stream.rdbuf();
  if (!buffer) return false;
  const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (here == std::streampos(-1)) return false;
  const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  const bool back = buffer->pubseekpos(here, std::ios_base::in) == here;
  if (end == std::streampos(-1) || !back) return false;
  room = end > here ? static_cast<std::uint64_t>(end - here) / kFacetSize : 0;
  return true;
}
bool FacetRoom(misc::tqBinInputStream& stream, std::uint64_t& room) {
  const std::uint64_t length = stream.GetDataLength();
  // A length of 0 is taken as "not known", which makes the caller use its fixed reserve instead of
  // reserving nothing.
  if (length == 0) return false;
  room = length / kFacetSize;
  return true;
}
bool FacetRoom(misc::tqBufferedBinaryIFStream& stream, std::uint64_t& room) {
  room = stream.GetRemainingLength() / kFacetSize;
  return true;
}

template <class T>
T FileValue(const unsigned char* bytes) {
  // The bytes are copied, not cast to a float pointer, because records sit at multiples of 50 and
  // their fields need not be aligned. The bits are taken in host byte order, which has to be
  // little-endian to match the file.
  std::uint32_t bits;
  std::memcpy(&bits, bytes, 4);
  // Subnormals become +0; zeros, normals, infinities and NaNs pass.
  if ((bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0) bits = 0;
  float value;
  std::memcpy(&value, &bits, 4);
  return static_cast<T>(value);
}

template <class P>
P FilePoint(const unsigned char* bytes) {
  using T = typename P::value_type;
  return P(FileValue<T>(bytes), FileValue<T>(bytes + 4), FileValue<T>(bytes + 8));
}

}  // namespace detail

std::uint64_t ReadBytes(std::istream& stream, unsigned char* buffer, std::uint32_t count) {
  // A short read sets the stream's fail flag but gcount still tells how many bytes arrived; later
  // reads then deliver 0.
  stream.read(reinterpret_cast<char*>(buffer), count);
  return static_cast<std::uint64_t>(stream.gcount());
}

std::uint64_t ReadBytes(misc::tqBinInputStream& stream, unsigned char* buffer, std::uint32_t count) {
  std::uint64_t n = count;
  stream.read(buffer, n);
  return n;
}

// NaN fails all three comparisons and reaches the cast. 1e39 becomes 3e38f, and -1e-40 becomes
// plain 0.
float ClampToSTLFloat(double value) {
  const double bound = static_cast<double>(3e38f);
  if (value < -bound) return -3e38f;
  if (value > bound) return 3e38f;
  if (std::fabs(value) < static_cast<double>(std::numeric_limits<float>::min())) return 0.0f;
  return static_cast<float>(value);
}

// Leaves both vector pointers null and the box empty, so AddTriangle may not be called until Init
// has made the vectors.
template <class TTranslator, class TStream, bool b1, bool b2>
ParseSTLStream<TTranslator, TStream, b1, b2>::ParseSTLStream()
    : box(tqBoundingBox<T>::Empty()), tolerance(0, 0, 0), points(), triangles(), pointCount(0) {}

// Delegates to the default constructor, so the object counts as constructed once that returns, and
// the destructor runs even when the body below throws.
template <class TTranslator, class TStream, bool b1, bool b2>
ParseSTLStream<TTranslator, TStream, b1, b2>::ParseSTLStream(TStream& stream, Mesh& mesh, HeaderData* header,
                                                             Handler handler)
    : ParseSTLStream() {
  const Handler caller(handler);
  interact::ForwardToBase front(caller);
  detail::Check(caller, 0.0);

  // Zeroed because a short read fills only part of it. ParseHeader runs before the length test, so
  // the caller's header record is written even when the data is then rejected.
  unsigned char headerBytes[detail::kHeaderSize] = {};
  // Not wrapped in ReadMore: if the very first read raises the end-of-input error, the caller gets
  // it as 10012.
  const std::uint64_t headerRead = ReadBytes(stream, headerBytes, detail::kHeaderSize);
  TTranslator::ParseHeader(headerBytes, *header);
  detail::Check(caller, 5.0);

  // Zeroed so that empty data yields a count of 0 and the facet loop does not run.
  unsigned char countBytes[4] = {};
  const std::uint64_t countRead = detail::ReadMore(stream, countBytes, 4);
  std::uint32_t facetCount;
  std::memcpy(&facetCount, countBytes, 4);
  // No data at all is an empty file; anything short of a header and count is not STL.
  const std::uint64_t prefix = headerRead + countRead;
  // 0 bytes go on to an empty mesh, 83 bytes throw, 84 bytes pass.
  if (prefix != 0 && prefix < detail::kHeaderSize + 4) detail::ThrowInvalidFormat();
  // The largest accepted count is 1431655765; three points each make 4294967295, which still fits
  // the 32-bit pointCount.
  if (facetCount > detail::kMaxFacets) detail::ThrowInvalidFormat();

  // Never reserve more than the data can hold: the count may be bogus.
  std::uint64_t room = 0;
  // Affects memory only; the loop still runs to facetCount. A count of 1000000 with 500 bytes left
  // reserves 10 facets, and the missing records are reported when the read comes up short.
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
  // Counts accepted facets, not file records, so it stays equal to the triangle's index. If record
  // 2 is skipped, the word of record 3 goes to index 2.
  std::size_t attributeIndex = 0;
  // Facets come in batches that start at every progress step, so the stream
  // stands at the same place whenever the handler is asked.
  unsigned char records[detail::kFacetsPerRead * detail::kFacetSize];
  for (std::uint32_t i = 0; i < facetCount;) {
    // i grows by 100, so this is true on every tenth batch. A batch size that does not divide 1000
    // would make it miss steps.
    if (i % 1000 == 0) {
      if (reading->IsCancelled()) throw tqmiscException(detail::kUserBreak);
      reading->SetProgress(static_cast<double>(i) / static_cast<double>(facetCount));
    }
    // A count of 250 gives batches of 100, 100 and 50.
    const std::uint32_t batch = std::min(detail::kFacetsPerRead, facetCount - i);
    const std::uint64_t got = detail::ReadMore(stream, records, batch * detail::kFacetSize);
    // A short record is never completed from stale bytes: the facets before
    // it count, then the data is reported bad.
    const std::uint32_t whole = got >= std::uint64_t{batch} * detail::kFacetSize
                                    ? batch
                                    : static_cast<std::uint32_t>(got / detail::kFacetSize);
    for (std::uint32_t k = 0; k < whole; ++k) {
      const unsigned char* record = records + std::size_t{k} * detail::kFacetSize;
      Facet facet;
      // Without b1 the file's normal is not decoded, since ApplyNormalRule overwrites it anyway.
      if (b1) facet.normal = detail::FilePoint<TNormal>(record);
      facet.corners[0] = detail::FilePoint<TPoint>(record + 12);
      facet.corners[1] = detail::FilePoint<TPoint>(record + 24);
      facet.corners[2] = detail::FilePoint<TPoint>(record + 36);
      // Has to come before the validity test, which also judges the size of the final normal.
      ApplyNormalRule(facet);
      if (!IsValidFacet(facet)) continue;
      AddTriangle(facet);
      // Attribute words go to the mesh right here, while points and triangles wait for FinishMesh.
      if (mesh.HasTriangleAdditionalData()) {
        std::uint16_t word;
        std::memcpy(&word, record + 48, 2);
        mesh.SetTriangleAdditionalData(attributeIndex++, word);
      }
    }
    // Thrown after the complete records were processed, so an infinity point among them is
    // reported as 3514 before the short data is reported as 3501.
    if (whole < batch) detail::ThrowInvalidFormat();
    i += batch;
  }

  const Handler finishing =
      interact::CreateSubOperationHandler(caller, front, misc::tqstring(u"finish mesh"), 0, 0.75, 1.0);
  FinishMesh(mesh, finishing);
  detail::Check(caller, 100.0);
}

template <class TTranslator, class TStream, bool b1, bool b2>
ParseSTLStream<TTranslator, TStream, b1, b2>::~ParseSTLStream() {
  triangles = TriangleVectorPtr();
  points = PointVectorPtr();
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::Init(Mesh& mesh, std::uint32_t facetCount) {
  // Read once: changing the mesh's precision after Init does not alter the validity test.
  const T precision = mesh.GetPrecision();
  tolerance = TPoint(precision, precision, precision);
  triangles = TriangleVectorPtr(new typename Mesh::TriangleVector);
  points = PointVectorPtr(new typename Mesh::PointVector);
  if (triangles->capacity() < facetCount) triangles->reserve(facetCount);
  // Widened before multiplying, so that with a 64-bit size_t three times a large count does not
  // wrap at 32 bits.
  const std::size_t pointRoom = 3 * static_cast<std::size_t>(facetCount);
  if (points->capacity() < pointRoom) points->reserve(pointRoom);
  // Large meshes are filled once, front to back: fewer, larger page faults.
  tq::platform::AdviseHugePages(triangles->data(), triangles->capacity() * sizeof(typename Mesh::Triangle));
  tq::platform::AdviseHugePages(points->data(), points->capacity() * sizeof(TPoint));
  pointCount = 0;
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::ApplyNormalRule(Facet& facet) {
  if (b1) {
    const T eps = detail::STLLimits<T>::nearZero;
    const TNormal& n = facet.normal;
    // A kept normal is not rescaled: (0, 0, 0.5) stays, while (0, 0, 1e-7) is recomputed for
    // float. A NaN component fails the test and keeps the file's normal.
    if (!(std::fabs(n.x) <= eps && std::fabs(n.y) <= eps && std::fabs(n.z) <= eps)) return;
  }
  facet.normal = ComputeFaceNormal(facet.corners[0], facet.corners[1], facet.corners[2]);
}

// The normal is replaced in the caller's facet, even when the facet is then skipped.
template <class TTranslator, class TStream, bool b1, bool b2>
bool ParseSTLStream<TTranslator, TStream, b1, b2>::AddFacet(Facet& facet) {
  ApplyNormalRule(facet);
  if (!IsValidFacet(facet)) return false;
  AddTriangle(facet);
  return true;
}

template <class TTranslator, class TStream, bool b1, bool b2>
bool ParseSTLStream<TTranslator, TStream, b1, b2>::IsValidFacet(const Facet& facet) const {
  return detail::IsValidSTLFacet<T>(facet, tolerance);
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::AddTriangle(const Facet& facet) {
  // A coordinate that is not a number leaves the bound as it was.
  for (const TPoint& c : facet.corners) {
    box.min.x = c.x < box.min.x ? c.x : box.min.x;
    box.max.x = c.x > box.max.x ? c.x : box.max.x;
    box.min.y = c.y < box.min.y ? c.y : box.min.y;
    box.max.y = c.y > box.max.y ? c.y : box.max.y;
    box.min.z = c.z < box.min.z ? c.z : box.min.z;
    box.max.z = c.z > box.max.z ? c.z : box.max.z;
  }
  // Both vectors through plain references: the null check of the shared
  // pointer once per facet, not per append.
  typename Mesh::TriangleVector& triangleVector = *triangles;
  typename Mesh::PointVector& pointVector = *points;
  typename Mesh::Triangle t;
  t.normal = facet.normal;
  // Corners are not shared between triangles here: the first facet takes points 0, 1, 2 and the
  // second 3, 4, 5. FinishMesh relies on this when it takes pointCount / 3 as the triangle count.
  t.pointIndex[0] = pointCount;
  t.pointIndex[1] = pointCount + 1;
  t.pointIndex[2] = pointCount + 2;
  triangleVector.push_back(t);
  pointVector.push_back(facet.corners[0]);
  pointVector.push_back(facet.corners[1]);
  pointVector.push_back(facet.corners[2]);
  pointCount += 3;
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::FinishMesh(Mesh& mesh, Handler handler) {
  // Compares the exact type, so a class derived from tqTMesh<T> does not get the box.
  if (typeid(mesh) == typeid(tqTMesh<T>)) static_cast<tqTMesh<T>&>(mesh).SetBoundingBox(box);
  points->resize(pointCount);
  triangles->resize(pointCount / 3);
  mesh.SetData(points, triangles);
  // Welding works on the mesh, so it can only follow SetData.
  if (b2) WeldMeshPoints(mesh, mesh.GetPrecision(), handler);
}

// The member bodies live in this file, so each combination must be instantiated here and match the
// extern list in the header. A new stream type also needs its own ReadBytes and FacetRoom.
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
