/*
 * Presents the read-ahead reader as a standard stream buffer and wraps that in an input stream.
 * Single-byte reads are served from a small get area filled by underflow; block reads first drain
 * that area and then go from the reader straight to the caller. Seeks mostly just record a target,
 * which Settle applies, so both read paths must call Settle before they touch the reader.
 */
#include "services/streams/read_ahead_streambuf.h"

#include <algorithm>

#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/streams/std_input_stream.h"

namespace misc {

namespace detail {

namespace {

// A reader that takes its bytes in large bursts (blocks of facets that are
// then made on several threads) would catch up with the worker in a ring of
// eight pages and wait for it: a ring of 32.
constexpr std::uint32_t kStreamRingSize = 4 * kReadAheadBufferSize;

std::unique_ptr<tqBufferedBinaryIFStream> OpenReader(const tqstring& fileName) {
  try {
    return std::make_unique<tqBufferedBinaryIFStream>(fileName, kStreamRingSize, kReadAheadPageSize);
  } catch (const tqException&) {
    // As a file stream that does not open.
    throw tqmiscException(misc::codes::kFileNotLoaded);
  }
}

}  // namespace

// The size is taken before anything is read, when the remaining length is still the whole file. It
// relies on reader being declared ahead of size.
ReadAheadStreamBuf::ReadAheadStreamBuf(const tqstring& fileName)
    : reader(OpenReader(fileName)), size(reader->GetRemainingLength()) {
  setg(small, small, small);
}

// The reader is ahead of the caller by the unread part of the get area. With 1000 bytes, 256
// fetched and 10 of them used: 1000 - 744 - 246 = 10.
std::uint64_t ReadAheadStreamBuf::Position() const {
  if (pending) return target;
  return size - reader->GetRemainingLength() - static_cast<std::uint64_t>(egptr() - gptr());
}

void ReadAheadStreamBuf::Settle() {
  if (!pending) return;
  pending = false;
  std::uint64_t at = size - reader->GetRemainingLength();
  // Only here is a target past the end cut to the file size; until then Position answers the
  // target as given.
  const std::uint64_t to = std::min(target, size);
  // The reader moves forward only, so going from 500 back to 100 means a rewind and then a skip of
  // 100.
  if (to < at) {
    reader->Rewind();
    at = 0;
  }
  if (to > at) reader->SkipBuffered(to - at);
}

ReadAheadStreamBuf::int_type ReadAheadStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  Settle();
  const std::uint64_t got = reader->ReadBuffered(small, sizeof small);
  setg(small, small, small + got);
  return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize ReadAheadStreamBuf::xsgetn(char* destination, std::streamsize n) {
  if (n <= 0) return 0;
  // These bytes come before the reader's own position, so they must go out first. The count is at
  // most sizeof small, so it fits the int of gbump.
  const std::streamsize buffered = std::min<std::streamsize>(n, egptr() - gptr());
  std::copy(gptr(), gptr() + buffered, destination);
  gbump(static_cast<int>(buffered));
  if (buffered == n) return n;
  Settle();
  const std::uint64_t got =
      reader->ReadBuffered(destination + buffered, static_cast<std::uint64_t>(n - buffered));
  return buffered + static_cast<std::streamsize>(got);
}

ReadAheadStreamBuf::pos_type ReadAheadStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                         std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  std::int64_t base = static_cast<std::int64_t>(size);
  if (direction == std::ios_base::beg) base = 0;
  // Position rather than the reader's place, so that a noted seek and unread buffered bytes are
  // counted.
  if (direction == std::ios_base::cur) base = static_cast<std::int64_t>(Position());
  return SeekTo(base + offset);
}

ReadAheadStreamBuf::pos_type ReadAheadStreamBuf::seekpos(pos_type position, std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  return SeekTo(static_cast<std::int64_t>(off_type(position)));
}

ReadAheadStreamBuf::pos_type ReadAheadStreamBuf::SeekTo(std::int64_t position) {
  if (position < 0) return pos_type(off_type(-1));
  const auto to = static_cast<std::uint64_t>(position);
  // Asking for the current position ends here and keeps the get area and any noted seek.
  if (to == Position()) return pos_type(off_type(position));
  // Within the bytes already fetched for byte-wise reads: no reader move.
  if (!pending) {
    const std::uint64_t end = size - reader->GetRemainingLength();
    const auto fetched = static_cast<std::uint64_t>(egptr() - eback());
    if (to < end && to + fetched >= end) {
      setg(eback(), egptr() - (end - to), egptr());
      return pos_type(off_type(position));
    }
  }
  // Emptying the get area forces the next read into underflow or past the buffered part of xsgetn,
  // where Settle runs.
  setg(small, small, small);
  target = to;
  pending = true;
  return pos_type(off_type(position));
}

// The istream base is built before the buffer member, so it starts with none. Setting rdbuf
// afterwards also clears the bad state a null buffer causes.
ReadAheadIStream::ReadAheadIStream(const tqstring& fileName) : std::istream(nullptr), buffer(fileName) {
  rdbuf(&buffer);
}

}  // namespace detail

tqStdInputStream* CreateReadAheadInputStream(const tqstring& fileName) {
  // The tqAutoPointer constructor is chosen because the raw-pointer one drops ownership, which
  // would leave this stream with no owner.
  return new tqStdInputStream(tqAutoPointer<std::istream>(new detail::ReadAheadIStream(fileName)));
}

}  // namespace misc
