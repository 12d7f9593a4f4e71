/*
 * Brings STL input from files and streams to the binary or the ASCII reader. ReadFile and ReadCopy
 * find the size, detect the format, return to the start and call ReadSTLStream, which turns the
 * two run-time flags into template arguments and passes on to ReadEither. The order matters:
 * detection needs the size, and reading needs the stream back at its first byte. The reader
 * objects do their work in their constructors, so creating one is the whole read. The public
 * overloads mostly fix the value type and forward.
 */
#include "stl/stl_import.h"

#include <sstream>

#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/files/file_system.h"
#include "stl/astl_reader.h"
#include "stl/binary_stl_reader.h"
#include "stl/stl_detection.h"

namespace cadcam {

namespace {

using misc::codes::kEndOfInput;

// The same translator instance that STLHeaderData takes its record from, so the readers and the
// header record agree on the type.
template <class T>
using Translator = tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>;

STLUpdateHandler EmptyHandler() { return STLUpdateHandler(new interact::tqUpdateHandlerEmpty()); }

// Runs one reader for flags already fixed at compile time. The ASCII reader is a scoped object
// that is gone before the header is touched.
template <class T, class Stream, bool b1, bool b2>
void ReadEither(Stream& stream, STLMesh<T>& mesh, STLHeaderData<T>* header, const STLUpdateHandler& handler,
                bool isBinary) {
  if (isBinary) {
    ReadBinarySTL<T, Stream, b1, b2>(stream, mesh, header, handler);
    return;
  }
  { ParseASTLStream<Translator<T>, Stream, b1, b2> reader(stream, mesh, handler); }
  // The ASCII reader is not given the header, so the flag is cleared here. If that reader throws,
  // the record keeps its old value.
  header->hasColor = false;
}

// Reads the facets, then asks for one byte more. The end of the input may show itself in two ways,
// as an end-of-input exception or as a count of 0, and both are accepted.
template <class T>
void ReadBinaryToEnd(misc::tqBinInputStream& stream, STLMesh<T>& mesh, STLHeaderData<T>* header) {
  ReadBinarySTL(stream, mesh, header);
  unsigned char byte = 0;
  // Goes in as the number of bytes wanted and is looked at afterwards as the number delivered.
  std::uint64_t count = 1;
  try {
    stream.read(&byte, count);
  } catch (const tqmiscException& e) {
    // Any other stream error is passed on unchanged rather than taken for the end.
    if (e.GetErrorCode() != kEndOfInput) throw;
    return;  // the stream had nothing more to give
  }
  if (count != 0) throw tqSTLParserException(stl_codes::kInvalidFormat);
}

template <class T>
void ReadFile(const misc::tqFileName& file, STLMesh<T>& mesh, STLHeaderData<T>* header, bool b1, bool b2,
              const STLUpdateHandler& handler) {
  const misc::tqstring path = file.GetFullPath();
  // 64-bit: a file of exactly 4 GiB is not empty.
  std::int64_t size = 0;
  if (!misc::tqFileSystem::GetRegularFileSize(path, size))
    throw tqSTLParserException(stl_codes::kFileNotFound);
  // Must come before detection, which would throw for 0 bytes because they are fewer than the 84
  // of header and count.
  if (size == 0) return;
  // Detected on the reader's own stream: the file is opened once.
  misc::tqBufferedBinaryIFStream reader(path, misc::kReadAheadBufferSize, misc::kReadAheadPageSize);
  // Validation happens before a reader touches the mesh: a 200-byte binary file with a count of 2
  // should be 184 bytes long, so it throws here and the mesh stays as it was. After an answer the
  // stream is rewound for the read below.
  const bool isBinary = IsBinarySTL<T>(reader, static_cast<std::uint64_t>(size), true);
  ReadSTLStream<T, misc::tqBufferedBinaryIFStream>(reader, mesh, header, handler, b1, b2, isBinary);
}

// Works on a copy because detection has to seek and the size must be known, while the source may
// be able to do neither.
template <class T>
void ReadCopy(std::istream& source, STLMesh<T>& mesh, STLHeaderData<T>* header, bool b1, bool b2,
              const STLUpdateHandler& handler) {
  std::stringstream copy(std::ios::in | std::ios::out | std::ios::binary);
  // An empty source inserts nothing, which sets the fail bit. The end position then reads as -1,
  // the size becomes the largest value, and detection answers binary after its first failed read
  // instead of throwing for short input.
  copy << source.rdbuf();
  copy.seekg(0, std::ios::end);
  const std::streamoff end = copy.tellg();
  copy.seekg(0, std::ios::beg);
  const std::uint64_t size = end < 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(end);
  const bool isBinary = IsBinarySTL<T>(copy, size, true);
  // The line test on short input can run into the end and leave the fail bit set, and seekg does
  // nothing on a failed stream. Clearing therefore has to precede the seek.
  copy.clear();
  copy.seekg(0, std::ios::beg);
  ReadSTLStream<T, std::istream>(copy, mesh, header, handler, b1, b2, isBinary);
}

}  // namespace

// The constructor reads the whole input; nothing is kept of the reader afterwards.
template <class T, class Stream, bool b1, bool b2>
void ReadBinarySTL(Stream& stream, STLMesh<T>& mesh, STLHeaderData<T>* header, STLUpdateHandler handler) {
  ParseSTLStream<Translator<T>, Stream, b1, b2> reader(stream, mesh, header, handler);
}

template <class T, class Stream>
void ReadSTLStream(Stream& stream, STLMesh<T>& mesh, STLHeaderData<T>* header, STLUpdateHandler handler,
                   bool b1, bool b2, bool isBinary) {
  // Both readers get a handler object from here on, so the entry points above this one may pass a
  // null pointer through.
  if (handler.IsNull()) handler = EmptyHandler();
  // Each flag pair is a separate instantiation, so the run-time values are mapped by hand: b1
  // false with b2 true, for example, ends in the <false, true> member.
  if (b1) {
    if (b2) {
      ReadEither<T, Stream, true, true>(stream, mesh, header, handler, isBinary);
    } else {
      ReadEither<T, Stream, true, false>(stream, mesh, header, handler, isBinary);
    }
  } else if (b2) {
    ReadEither<T, Stream, false, true>(stream, mesh, header, handler, isBinary);
  } else {
    ReadEither<T, Stream, false, false>(stream, mesh, header, handler, isBinary);
  }
}

// These overloads go straight to the reader, past the null check in ReadSTLStream, and so must
// supply the empty handler themselves.
void ReadBinarySTL(std::istream& stream, STLMesh<float>& mesh, STLHeaderData<float>* header) {
  ReadBinarySTL<float, std::istream, true, true>(stream, mesh, header, EmptyHandler());
}
void ReadBinarySTL(std::istream& stream, STLMesh<double>& mesh, STLHeaderData<double>* header) {
  ReadBinarySTL<double, std::istream, true, true>(stream, mesh, header, EmptyHandler());
}
void ReadBinarySTL(misc::tqBinInputStream& stream, STLMesh<float>& mesh, STLHeaderData<float>* header) {
  ReadBinarySTL<float, misc::tqBinInputStream, true, true>(stream, mesh, header, EmptyHandler());
}
void ReadBinarySTL(misc::tqBinInputStream& stream, STLMesh<double>& mesh, STLHeaderData<double>* header) {
  ReadBinarySTL<double, misc::tqBinInputStream, true, true>(stream, mesh, header, EmptyHandler());
}

void ReadBinarySTLToEnd(misc::tqBinInputStream& stream, STLMesh<float>& mesh, STLHeaderData<float>* header) {
  ReadBinaryToEnd<float>(stream, mesh, header);
}
void ReadBinarySTLToEnd(misc::tqBinInputStream& stream, STLMesh<double>& mesh,
                        STLHeaderData<double>* header) {
  ReadBinaryToEnd<double>(stream, mesh, header);
}

// The caller has already settled the format: isBinary is taken as given, and no detection or size
// rule runs on this path.
void ReadSTLStream(misc::tqBinInputStream& stream, STLMesh<float>& mesh, STLHeaderData<float>* header,
                   bool b1, bool b2, bool isBinary) {
  ReadSTLStream<float, misc::tqBinInputStream>(stream, mesh, header, EmptyHandler(), b1, b2, isBinary);
}
void ReadSTLStream(misc::tqBinInputStream& stream, STLMesh<double>& mesh, STLHeaderData<double>* header,
                   bool b1, bool b2, bool isBinary) {
  ReadSTLStream<double, misc::tqBinInputStream>(stream, mesh, header, EmptyHandler(), b1, b2, isBinary);
}

// The middle flag stops here. ReadFile takes b1 and b2 side by side, so the two must not be passed
// on by position.
void ReadSTLFile(const misc::tqFileName& file, STLMesh<float>& mesh, STLHeaderData<float>* header, bool b1,
                 bool, bool b2, STLUpdateHandler handler) {
  ReadFile<float>(file, mesh, header, b1, b2, handler);
}
void ReadSTLFile(const misc::tqFileName& file, STLMesh<double>& mesh, STLHeaderData<double>* header, bool b1,
                 bool, bool b2, STLUpdateHandler handler) {
  ReadFile<double>(file, mesh, header, b1, b2, handler);
}
void ReadSTLFile(const misc::tqFileName& file, STLMesh<float>& mesh, bool b1, bool unused, bool b2,
                 STLUpdateHandler handler) {
  // Gives the readers the record they write to; its contents are dropped on return.
  STLHeaderData<float> scratch;
  ReadSTLFile(file, mesh, &scratch, b1, unused, b2, handler);
}
void ReadSTLFile(const misc::tqFileName& file, STLMesh<double>& mesh, bool b1, bool unused, bool b2,
                 STLUpdateHandler handler) {
  STLHeaderData<double> scratch;
  ReadSTLFile(file, mesh, &scratch, b1, unused, b2, handler);
}
// Forwards to the file-name overload without a header, which adds the scratch record.
void ReadSTLFile(const misc::tqstring& path, STLMesh<float>& mesh, bool b1, bool unused, bool b2,
                 STLUpdateHandler handler) {
  ReadSTLFile(misc::tqFileName(path, false), mesh, b1, unused, b2, handler);
}
void ReadSTLFile(const misc::tqstring& path, STLMesh<double>& mesh, bool b1, bool unused, bool b2,
                 STLUpdateHandler handler) {
  ReadSTLFile(misc::tqFileName(path, false), mesh, b1, unused, b2, handler);
}

void ReadSTL(std::istream& source, STLMesh<float>& mesh, STLHeaderData<float>* header, bool b1, bool, bool b2,
             STLUpdateHandler handler) {
  ReadCopy<float>(source, mesh, header, b1, b2, handler);
}
void ReadSTL(std::istream& source, STLMesh<double>& mesh, STLHeaderData<double>* header, bool b1, bool,
             bool b2, STLUpdateHandler handler) {
  ReadCopy<double>(source, mesh, header, b1, b2, handler);
}

// One expansion yields the four flag pairs of ReadBinarySTL and one ReadSTLStream for a value type
// and a stream. The bodies are visible only in this source, so a new flag or parameter has to be
// repeated in these lines or callers elsewhere will not link.
#define TQ_STL_READ_MEMBERS(T, S)                                                                        \
  template void ReadBinarySTL<T, S, true, true>(S&, STLMesh<T>&, STLHeaderData<T>*, STLUpdateHandler);   \
  template void ReadBinarySTL<T, S, true, false>(S&, STLMesh<T>&, STLHeaderData<T>*, STLUpdateHandler);  \
  template void ReadBinarySTL<T, S, false, true>(S&, STLMesh<T>&, STLHeaderData<T>*, STLUpdateHandler);  \
  template void ReadBinarySTL<T, S, false, false>(S&, STLMesh<T>&, STLHeaderData<T>*, STLUpdateHandler); \
  template void ReadSTLStream<T, S>(S&, STLMesh<T>&, STLHeaderData<T>*, STLUpdateHandler, bool, bool, bool);
TQ_STL_FOR_EACH_STREAM(TQ_STL_READ_MEMBERS)
#undef TQ_STL_READ_MEMBERS

}  // namespace cadcam
