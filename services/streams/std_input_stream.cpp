/*
 * Adapts a standard input stream to the binary reader interface, over a stream the caller keeps,
 * one handed in with its pointer, or a file opened here. Reads go through the stream and so depend
 * on its state flags, while length queries and seeks go to its buffer and leave those flags alone.
 * Failures surface as exceptions carrying a code.
 */
#include "services/streams/std_input_stream.h"

#include <fstream>
#include <limits>
#include <utility>

#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/files/file_access_detail.h"

namespace misc {

// The caller's stream is never deleted, not even when the pointer's own
// allocation fails (which would otherwise delete what it was handed).
tqStdInputStream::tqStdInputStream(std::istream* stream_) : stream(stream_, [](std::istream*) {}) {
  stream.DropOwnership();
}

tqStdInputStream::tqStdInputStream(tqAutoPointer<std::istream> owned) : stream(std::move(owned)) {}

tqStdInputStream::tqStdInputStream(const tqstring& fileName) {
  auto* file = new std::ifstream;
  // Held by the member before the open, so the throw below still frees the stream.
  stream = tqAutoPointer<std::istream>(file);
  detail::OpenNarrowFileStream(*file->rdbuf(), *file, fileName, std::ios_base::in | std::ios_base::binary);
  if (!file->good()) throw tqmiscException(misc::codes::kFileNotLoaded);
}

// The virtual base is initialised by the most derived class, hence tqBinStream is named here too.
tqStdInputStream::tqStdInputStream(const tqStdInputStream& other)
    : tqBinStream(other), tqBinInputStream(other), stream(other.stream) {}

tqStdInputStream& tqStdInputStream::operator=(const tqStdInputStream& other) {
  stream = other.stream;
  return *this;
}

tqStdInputStream::~tqStdInputStream() = default;

void tqStdInputStream::read(void* buffer, std::uint64_t& count) {
  try {
    // Capped so that a huge count cannot turn negative in the signed type.
    const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(
        count, static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max())));
    stream->read(static_cast<char*>(buffer), want);
    if (stream->good()) {
      count = static_cast<std::uint64_t>(want);
      return;
    }
    // A short read succeeds once: with 10 bytes left and 16 asked for, count becomes 10, and the
    // next call gets nothing and throws.
    count = static_cast<std::uint64_t>(stream->gcount());
    if (count == 0) throw tqmiscException(misc::codes::kEndOfInput);
  } catch (const tqException&) {
    throw;
  } catch (...) {
    throw tqmiscException(misc::codes::kEndOfInput);
  }
}

const void* tqStdInputStream::GetBuffer() const { return stream->rdbuf(); }

std::uint64_t tqStdInputStream::GetDataLength() const {
  std::streambuf* buffer = stream->rdbuf();
  if (buffer == nullptr) return std::numeric_limits<std::uint64_t>::max();
  // Seek the buffer, not the stream: the stream's state stays as it was, and
  // the reader continues where it stood.
  const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  if (here != std::streampos(std::streamoff(-1))) buffer->pubseekpos(here, std::ios_base::in);
  // A failed seek gives -1, which converts to the same maximum value as a missing buffer.
  return static_cast<std::uint64_t>(static_cast<std::streamoff>(end));
}

void tqStdInputStream::Seek(const std::int32_t& position) {
  if (std::streambuf* buffer = stream->rdbuf())
    buffer->pubseekpos(position, std::ios_base::in | std::ios_base::out);
}

tqStdInputStream* CreateStdInputStream(const tqstring& fileName) { return new tqStdInputStream(fileName); }

}  // namespace misc
