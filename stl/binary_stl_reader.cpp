#include "stl/binary_stl_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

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

[[noreturn]] void ThrowInvalidFormat() { throw tqSTLParserException(kInvalidFormat); }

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
    : ParseSTLStream(stream, mesh, header, handler, detail::ThreadBudget()) {}

template <class TTranslator, class TStream, bool b1, bool b2>
ParseSTLStream<TTranslator, TStream, b1, b2>::ParseSTLStream(TStream& stream, Mesh& mesh, HeaderData* header,
                                                             Handler handler, const detail::ThreadBudget& given)
    : ParseSTLStream() {
  assert(header != nullptr && "the caller's header record");
  budget = given;
  const Handler caller(handler);
  interact::ForwardToBase front(caller);
  detail::Check(caller, 0.0);
  const std::uint32_t facetCount = ReadFacetCount(stream, *header, caller);
  Init(mesh, FacetsToReserve(stream, facetCount));
  detail::Check(caller, 10.0);
  const Handler reading =
      interact::CreateSubOperationHandler(caller, front, misc::tqstring(u"read triangle data"), 0, 0.1, 0.75);
  ReadFacets(stream, mesh, facetCount, reading);
  const Handler finishing =
      interact::CreateSubOperationHandler(caller, front, misc::tqstring(u"finish mesh"), 0, 0.75, 1.0);
  FinishMesh(mesh, finishing);
  detail::Check(caller, 100.0);
}

template <class TTranslator, class TStream, bool b1, bool b2>
std::uint32_t ParseSTLStream<TTranslator, TStream, b1, b2>::ReadFacetCount(TStream& stream,
                                                                           HeaderData& header,
                                                                           const Handler& caller) {
  unsigned char headerBytes[kSTLHeaderSize] = {};
  const std::uint64_t headerRead = ReadBytes(stream, headerBytes, kSTLHeaderSize);
  TTranslator::ParseHeader(headerBytes, header);
  detail::Check(caller, 5.0);

  unsigned char countBytes[kSTLCountSize] = {};
  const std::uint64_t countRead = detail::ReadMore(stream, countBytes, kSTLCountSize);
  const std::uint32_t facetCount = GetSTLWord32(countBytes);
  // No data at all is an empty file; anything short of a header and count is not STL.
  const std::uint64_t prefix = headerRead + countRead;
  if (prefix != 0 && prefix < kSTLPrefixSize) detail::ThrowInvalidFormat();
  if (facetCount > detail::kMaxFacets) detail::ThrowInvalidFormat();
  return facetCount;
}

template <class TTranslator, class TStream, bool b1, bool b2>
std::uint32_t ParseSTLStream<TTranslator, TStream, b1, b2>::FacetsToReserve(TStream& stream,
                                                                            std::uint32_t facetCount) {
  // Never more than the data can hold: the count may be bogus.
  std::uint64_t room = 0;
  if (detail::FacetRoom(stream, room))
    return room < facetCount ? static_cast<std::uint32_t>(room) : facetCount;
  return std::min(facetCount, detail::kUnknownLengthReserve);
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::ReadFacets(TStream& stream, Mesh& mesh,
                                                              std::uint32_t facetCount,
                                                              const Handler& reading) {
  assert(facetCount <= detail::kMaxFacets && "ReadFacetCount refuses larger counts");
  // A welder of its own: blocks of batches, their facets made on several
  // threads. Attribute words are kept facet by facet.
  const bool inBlocks = b2 && WeldsAside() && !mesh.HasTriangleAdditionalData();
  // The block threads' share of the read's threads (the welder has its
  // own); blocks are made only where there are threads to share.
  const int threads = inBlocks ? budget.ForBackgroundWeld().readingTeam : 1;
  // The count and the data's length bound the list: it never grows. Its
  // pages are faulted in by the block threads' places while the first block
  // is read.
  if (inBlocks) FaultTrianglesAhead(threads - 1);
  const std::uint32_t perBuffer = inBlocks ? detail::kFacetsPerBlock : detail::kFacetsPerRead;
  // Facets come in batches that start at every progress step, so the stream
  // stands at the same place whenever the handler is asked.
  static_assert(detail::kFacetsPerRead == 1000, "a batch is a progress step");
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[std::size_t{perBuffer} * kSTLFacetSize]);
  std::uint32_t inBuffer = 0;  // facets of the block read so far
  std::size_t attributeIndex = 0;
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
    if (inBlocks) {
      // The range is checked as each batch comes, so the error comes where
      // the facet-by-facet reading meets it; the facets are made once the
      // block is full.
      CheckBatchRange(records, whole);
    } else if (!mesh.HasTriangleAdditionalData()) {
      // The range first, as in blocks: a corner beyond it throws before any
      // facet of the batch counts, and nothing of a failed read is kept.
      AddRecordsHere(records, whole);
    } else {
      AddRecordsWithAttributes(records, whole, mesh, attributeIndex);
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
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseSTLStream<TTranslator, TStream, b1, b2>::AddRecordsWithAttributes(const unsigned char* records,
                                                                            std::size_t n, Mesh& mesh,
                                                                            std::size_t& attributeIndex) {
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned char* record = records + k * kSTLFacetSize;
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

// The reading constructor and its steps only: the collector's other members
// are instantiated with the class in stl/facet_collector.cpp, the block steps
// in stl/binary_blocks.cpp.
#define TQ_BINARY_STL_READER(T, S, B1, B2)                                                                \
  template ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::ParseSTLStream(  \
      S&, Mesh&, HeaderData*, Handler);                                                                   \
  template ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::ParseSTLStream(  \
      S&, Mesh&, HeaderData*, Handler, const detail::ThreadBudget&);                                      \
  template std::uint32_t ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1,         \
                                        B2>::ReadFacetCount(S&, HeaderData&, const Handler&);             \
  template std::uint32_t ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1,         \
                                        B2>::FacetsToReserve(S&, std::uint32_t);                          \
  template void ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::ReadFacets( \
      S&, Mesh&, std::uint32_t, const Handler&);                                                          \
  template void                                                                                           \
  ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, B1, B2>::AddRecordsWithAttributes( \
      const unsigned char*, std::size_t, Mesh&, std::size_t&);
#define TQ_STL_READER_MEMBERS(T, S)       \
  TQ_BINARY_STL_READER(T, S, true, true)  \
  TQ_BINARY_STL_READER(T, S, true, false) \
  TQ_BINARY_STL_READER(T, S, false, true) \
  TQ_BINARY_STL_READER(T, S, false, false)
TQ_STL_FOR_EACH_STREAM(TQ_STL_READER_MEMBERS)
#undef TQ_STL_READER_MEMBERS
#undef TQ_BINARY_STL_READER

}  // namespace cadcam
