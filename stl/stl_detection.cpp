/*
 * Decides whether STL input is binary or text. Each overload of IsBinarySTL only finds out the
 * size and supplies the bytes; the decision falls in DetectBinary, run directly on a standard
 * stream or, through DetectBinaryFromPrefix, on a copy of the first bytes. The size steers both
 * steps: it picks between the block test and the line test, and it is what CheckBinarySTLSize
 * compares with the facet count. The overloads for the misc stream types go back to the start once
 * they have an answer, so the same stream can then be read.
 */
#include "stl/stl_detection.h"

#include <cstring>
#include <limits>
#include <sstream>

#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/files/file_access.h"
#include "services/files/file_system.h"
#include "services/streams/std_input_stream.h"
#include "stl/stl_format.h"

namespace cadcam {

namespace {

// The keywords are looked for in the 80 bytes behind the header.
constexpr std::uint64_t kBlockLength = kSTLHeaderSize;
constexpr std::uint64_t kBlockTestThreshold = 2 * kBlockLength;
constexpr std::size_t kShortestLineExamined = 5;
// Passes the 160-byte threshold but cannot meet the size rule: the largest count, 2147483647,
// gives 107374182434 bytes. Readable input of unknown size that looks binary therefore throws
// under validate.
constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

// The search is for substrings, so "loop" already matches "endloop", and likewise for the other
// two "end" words.
const char* const kKeywords[] = {"solid",  "facet",   "normal",   "outer",   "loop",
                                 "vertex", "endloop", "endfacet", "endsolid"};

bool DetectBinary(std::istream& stream, std::uint64_t size, bool validate) {
  stream.seekg(0, std::ios::beg);
  if (size >= kBlockTestThreshold) {
    // The extra zero byte ends the text when all 80 bytes are filled.
    char buffer[kBlockLength + 1] = {};
    if (!stream.read(buffer, kBlockLength)) return true;
    // Overwrites the header block, so a binary file whose header begins with "solid" is not taken
    // for text on that account.
    if (!stream.read(buffer, kBlockLength)) return true;
    if (HasASTLKeyword<float>(std::string(buffer))) return false;
    if (validate) {
      // The check reads from the current position, byte 160 by now, and needs the header and count
      // in bytes 0 to 83.
      stream.seekg(0, std::ios::beg);
      misc::tqStdInputStream wrapper(&stream);
      CheckBinarySTLSize(wrapper, size);
    }
    return true;
  }
  std::string line;
  while (std::getline(stream, line)) {
    if (line.size() >= kShortestLineExamined && line.find("solid") != std::string::npos) return false;
  }
  // Reached when no line held "solid". 83 bytes cannot hold header and count; 84 to 159 bytes
  // count as binary, and validate has no effect on them.
  if (size < kSTLPrefixSize) throw tqSTLParserException(stl_codes::kInvalidFormat);
  return true;
}

// The test on the first bytes of an input of the given size: everything the
// test reads lies in them.
bool DetectBinaryFromPrefix(const unsigned char* bytes, std::size_t count, std::uint64_t size,
                            bool validate) {
  // The stream holds only the prefix, while size stays that of the whole input, so the choice of
  // test and the size rule see the real length.
  std::istringstream prefix(std::string(reinterpret_cast<const char*>(bytes), count), std::ios::binary);
  return DetectBinary(prefix, size, validate);
}

std::size_t PrefixLength(std::uint64_t size) {
  return static_cast<std::size_t>(size < kBlockTestThreshold ? size : kBlockTestThreshold);
}

}  // namespace

namespace detail {

std::uint64_t STLFileSize(const misc::tqstring& path) {
  std::int64_t size = -1;
  if (!misc::tqFileSystem::GetRegularFileSize(path, size) || size < 0) return kUnknownSize;
  return static_cast<std::uint64_t>(size);
}

}  // namespace detail

template <class T>
bool HasASTLKeyword(const std::string& text) {
  for (const char* keyword : kKeywords) {
    if (text.find(keyword) != std::string::npos) return true;
  }
  return false;
}

template <class T>
bool IsBinarySTL(std::istream& stream, std::uint64_t size, bool validate) {
  return DetectBinary(stream, size, validate);
}

template <class T>
bool IsBinarySTL(std::istream& stream, bool validate) {
  stream.seekg(0, std::ios::end);
  const std::streamoff end = stream.tellg();
  stream.seekg(0, std::ios::beg);
  const std::uint64_t size = end < 0 ? kUnknownSize : static_cast<std::uint64_t>(end);
  return DetectBinary(stream, size, validate);
}

template <class T>
bool IsBinarySTL(const misc::tqFileName& file, bool validate) {
  const misc::tqstring path = file.GetFullPath();
  const std::uint64_t size = detail::STLFileSize(path);
  misc::tqAutoPointer<std::ifstream> stream = misc::OpenIFStream(path, std::ios::in | std::ios::binary);
  const bool binary = DetectBinary(*stream, size, validate);
  stream->close();
  return binary;
}

template <class T>
bool IsBinarySTL(misc::tqStdInputStream& stream, bool validate) {
  const std::uint64_t size = stream.GetDataLength();
  unsigned char bytes[kBlockTestThreshold];
  std::uint64_t count = PrefixLength(size);
  if (count != 0) stream.read(bytes, count);
  const bool binary = DetectBinaryFromPrefix(bytes, static_cast<std::size_t>(count), size, validate);
  stream.Seek(0);
  return binary;
}

template <class T>
bool IsBinarySTL(misc::tqBufferedBinaryIFStream& stream, std::uint64_t size, bool validate) {
  unsigned char bytes[kBlockTestThreshold];
  const std::uint64_t count = stream.ReadBuffered(bytes, PrefixLength(size));
  const bool binary = DetectBinaryFromPrefix(bytes, static_cast<std::size_t>(count), size, validate);
  stream.Rewind();
  return binary;
}

void CheckBinarySTLSize(misc::tqBinInputStream& stream, std::uint64_t size) {
  unsigned char header[kSTLHeaderSize];
  std::uint64_t count = kSTLHeaderSize;
  stream.read(header, count);
  unsigned char word[kSTLCountSize] = {};
  count = sizeof word;
  stream.read(word, count);
  // A count of 2 demands 84 + 100 = 184 bytes. Read as signed, 0x80000000 turns negative and is
  // refused whatever the size.
  const std::int32_t facets = static_cast<std::int32_t>(GetSTLWord32(word));
  if (!HasBinarySTLSize(facets, size)) throw tqSTLParserException(stl_codes::kInvalidFormat);
}

// The template bodies are visible in this source alone, so callers elsewhere link to these
// instances; another value type needs its own lines here.
template bool IsBinarySTL<float>(std::istream&, std::uint64_t, bool);
template bool IsBinarySTL<double>(std::istream&, std::uint64_t, bool);
template bool IsBinarySTL<float>(std::istream&, bool);
template bool IsBinarySTL<double>(std::istream&, bool);
template bool IsBinarySTL<float>(const misc::tqFileName&, bool);
template bool IsBinarySTL<double>(const misc::tqFileName&, bool);
template bool IsBinarySTL<float>(misc::tqStdInputStream&, bool);
template bool IsBinarySTL<double>(misc::tqStdInputStream&, bool);
template bool IsBinarySTL<float>(misc::tqBufferedBinaryIFStream&, std::uint64_t, bool);
template bool IsBinarySTL<double>(misc::tqBufferedBinaryIFStream&, std::uint64_t, bool);
template bool HasASTLKeyword<float>(const std::string&);
template bool HasASTLKeyword<double>(const std::string&);

}  // namespace cadcam
