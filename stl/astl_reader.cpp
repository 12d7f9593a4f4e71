/*
 * Drives one ASCII STL parse, from a byte stream to a finished mesh. The constructor hands
 * everything to Read, which has the parser provide space, fills it from the stream and lets
 * ScanText run the bytes through the grammar. Completed triangles come back through OnTriangle
 * into the collector. The stream's static type picks one of three loops at compile time.
 * FinishMesh runs only after the loop and the completeness test, so an exception before it skips
 * the hand-over.
 */
#include "stl/astl_reader.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/progress/progress_scope.h"
#include "stl/astl_grammar.h"
#include "stl/binary_stl_reader.h"

namespace cadcam {

namespace detail {

using misc::codes::kUserBreak;
using stl_codes::kInvalidFormat;
// The look-ahead word and a page of the read-ahead reader.
constexpr std::size_t kASTLBlock = 0x20000 + 8;

// The cancel test comes first, so a cancelled run throws without reporting further progress.
inline void CheckCancelAndReport(const misc::tqAutoPointer<interact::tqUpdateHandlerBase>& handler,
                                 double progress) {
  if (handler->IsCancelled()) throw tqmiscException(kUserBreak);
  handler->SetProgress(progress);
}

// Room for the facets of a binary input stream of known length, none
// otherwise. Bounded: a length says nothing about the bytes (a sparse file,
// a stream that claims too much), and the lists grow past it as facets come.
constexpr std::uint64_t kASTLMostFacetsReserved = 1 << 16;
inline std::uint32_t ASTLFacetReserve(std::istream&) { return 0; }
inline std::uint32_t ASTLFacetReserve(misc::tqBufferedBinaryIFStream&) { return 0; }
inline std::uint32_t ASTLFacetReserve(misc::tqBinInputStream& stream) {
  // 8,000 bytes reserve 100 facets; from 5,242,880 bytes on the cap of 65,536 holds, which also
  // keeps the cast to 32 bits lossless.
  return static_cast<std::uint32_t>(std::min(stream.GetDataLength() / 80, kASTLMostFacetsReserved));
}

}  // namespace detail

template <class TTranslator, class TStream, bool b1, bool b2>
ParseASTLStream<TTranslator, TStream, b1, b2>::ParseASTLStream(TStream& stream, Mesh& mesh,
                                                               Handler handler)
    : Collector(), Parser() {
  // Both bases are complete here, so OnTriangle already dispatches to this class; an override in a
  // class derived further would not be reached during the read.
  Read(stream, mesh, handler);
}

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseASTLStream<TTranslator, TStream, b1, b2>::Read(TStream& stream, Mesh& mesh,
                                                         const Handler& handler) {
  const Handler caller(handler);
  interact::ForwardToBase front(caller);
  detail::CheckCancelAndReport(caller, 0.0);

  const Handler reading =
      interact::CreateSubOperationHandler(caller, front, misc::tqstring(u"read triangle data"), 0, 0.1, 0.75);
  this->Init(mesh, detail::ASTLFacetReserve(stream));

  std::size_t room = 0;
  if constexpr (std::is_same_v<TStream, misc::tqBinInputStream>) {
    const std::uint64_t length = stream.GetDataLength();
    // A length of 0 counts as unknown: the loop then runs until the read or the scan ends it, with
    // no progress or cancel test.
    for (std::uint64_t i = 0; length == 0 || i < length; ++i) {
      if (length != 0 && i % 1000 == 0) {
        detail::CheckCancelAndReport(reading, static_cast<double>(i) / static_cast<double>(length));
      }
      // The space is asked for anew for each byte because TextSpace may move the block. ScanText
      // runs only when a byte was really stored.
      if (ReadBytes(stream, this->TextSpace(1, room), 1) != 1 || !this->ScanText(*this, 1)) break;
    }
  } else if constexpr (std::is_same_v<TStream, misc::tqBufferedBinaryIFStream>) {
    // A page at a time, consuming only the bytes used: a read that stops
    // early leaves the stream where the byte-by-byte read would.
    for (;;) {
      unsigned char* space = this->TextSpace(detail::kASTLBlock, room);
      const std::uint64_t n = stream.PeekBuffered(space, room);
      if (n == 0) break;
      const std::size_t from = this->GetScanned();
      bool more = true;
      try {
        more = this->ScanText(*this, static_cast<std::size_t>(n));
      } catch (...) {
        // A failure to skip is dropped here so that the parse error already under way is the one
        // that reaches the caller.
        try {
          stream.SkipBuffered(this->GetScanned() - from);
        } catch (...) {
        }
        throw;
      }
      // The byte that stops a scan is not in the scanned count, yet it is consumed: 10 bytes
      // scanned and then a stop skip 11.
      stream.SkipBuffered(this->GetScanned() - from + (more ? 0 : 1));
      if (!more) break;
    }
  } else {
    while (ReadBytes(stream, this->TextSpace(1, room), 1) == 1 && this->ScanText(*this, 1)) {
    }
  }
  this->FinishText();

  // Both conditions must hold: a text cut off after at least one facet still yields a mesh, and a
  // complete text without facets is accepted.
  if (this->GetCurrentState() != kASTLGrammarOutsideState && this->triangles->empty()) {
    throw tqSTLParserException(detail::kInvalidFormat);
  }

  const Handler finishing =
      interact::CreateSubOperationHandler(caller, front, misc::tqstring(u"finish mesh"), 0, 0.75, 1.0);
  this->FinishMesh(mesh, finishing);
  detail::CheckCancelAndReport(caller, 100.0);
}

template <class TTranslator, class TStream, bool b1, bool b2>
ParseASTLStream<TTranslator, TStream, b1, b2>::~ParseASTLStream() = default;

template <class TTranslator, class TStream, bool b1, bool b2>
void ParseASTLStream<TTranslator, TStream, b1, b2>::OnTriangle(const Point& normal, const Point& first,
                                                               const Point& second, const Point& third) {
  typename Collector::Facet facet;
  facet.normal = normal;
  facet.corners[0] = first;
  facet.corners[1] = second;
  facet.corners[2] = third;
  this->AddFacet(facet);
}

// The member definitions live in this source file, so each combination of value type, stream and
// flags has to be instantiated here, matching the extern declarations of the header.
#define TQ_ASTL_READER_MEMBERS(T, S)                                                                 \
  template class ParseASTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, true, true>;  \
  template class ParseASTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, true, false>; \
  template class ParseASTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, false, true>; \
  template class ParseASTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, false, false>;
TQ_STL_FOR_EACH_STREAM(TQ_ASTL_READER_MEMBERS)
#undef TQ_ASTL_READER_MEMBERS

}  // namespace cadcam
