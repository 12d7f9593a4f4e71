/*
 * Writes blocks of bytes to a standard output stream held through a tqAutoPointer, whose ownership
 * is dropped when the stream is the caller's. Opening a file is not checked in the constructor;
 * write tests the stream after each block and turns a failure into an exception, while Flush only
 * forwards.
 */
#include "services/streams/std_binary_stream.h"

#include <fstream>
#include <limits>

#include "runtime/error_codes.h"
#include "services/files/file_access_detail.h"
#include "services/streams/output_failure.h"

namespace misc {

tqStdBinaryStream::tqStdBinaryStream(std::ostream* stream_) : stream(stream_) { stream.DropOwnership(); }

tqStdBinaryStream::tqStdBinaryStream(const tqstring& fileName) {
  auto* file = new std::ofstream;
  // Held by the member before the open, so an exception there does not leave the new stream
  // without an owner.
  stream = tqAutoPointer<std::ostream>(file);
  detail::OpenNarrowFileStream(*file->rdbuf(), *file, fileName,
                               std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
}

tqStdBinaryStream::tqStdBinaryStream(const tqFileName& fileName)
    : tqStdBinaryStream(fileName.GetFullPath()) {}

tqStdBinaryStream::tqStdBinaryStream(const tqStdBinaryStream& other)
    : tqBinStream(other), tqBinOutputStream(other), stream(other.stream) {}

tqStdBinaryStream::tqStdBinaryStream(tqStdBinaryStream&& other) noexcept
    : tqBinStream(other), tqBinOutputStream(other), stream(std::move(other.stream)) {}

tqStdBinaryStream& tqStdBinaryStream::operator=(const tqStdBinaryStream& other) {
  stream = other.stream;
  return *this;
}

tqStdBinaryStream& tqStdBinaryStream::operator=(tqStdBinaryStream&& other) noexcept {
  stream = std::move(other.stream);
  return *this;
}

tqStdBinaryStream::~tqStdBinaryStream() = default;

void tqStdBinaryStream::write(const void* buffer, const std::uint64_t& count) {
  try {
    const char* p = static_cast<const char*>(buffer);
    std::uint64_t left = count;
    // The body runs at least once, so a write of zero bytes still reports a stream that has
    // already failed.
    do {
      // streamsize is signed, so a count above its maximum is written in several blocks.
      const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(
          left, static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max())));
      stream->write(p, n);
      if (!stream->good()) throw tqmiscException(misc::codes::kEndOfOutput);
      p += n;
      left -= static_cast<std::uint64_t>(n);
    } while (left > 0);
  } catch (...) {
    detail::RethrowOutputFailure();
  }
}

void tqStdBinaryStream::Flush() { stream->flush(); }

}  // namespace misc
