// misc::tqBufferedBinaryIFStream: reads a file front to back while a worker
// thread of its own reads ahead into a ring of pages. Memory stays bounded by
// the buffer size (rounded up to whole pages) or the file size. An eight-byte
// look-ahead word always holds the bytes after those delivered. The reading
// side is for one thread at a time.
//
// The constructor reads the first page itself; the worker starts with the
// first read after a rewind (a reader that looked at the first bytes and went
// back reads on from the start) or with the first read that goes past the
// pages the ring holds, and ends once it has had nothing to do for a moment
// (the file read to its end, or the ring full and not read). So a stream that
// is only opened, or read within its first page, keeps no thread, nor, a
// moment later, does one that has been read to its end or is held half read.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/tqstring.h"

namespace misc {

// A ring and page size that keep the worker a few pages ahead of a reader
// going front to back through a file.
constexpr std::uint32_t kReadAheadBufferSize = 0x100000;
constexpr std::uint32_t kReadAheadPageSize = 0x20000;

class tqBufferedBinaryIFStream {
 public:
  // Throws misc::tqException (code 0) for sizes that do not fit together and
  // for a file that is missing, no regular file or unreadable.
  tqBufferedBinaryIFStream(const tqstring& fileName, std::uint32_t bufferSize, std::uint32_t pageSize);
  tqBufferedBinaryIFStream(const tqBufferedBinaryIFStream&) = delete;
  tqBufferedBinaryIFStream& operator=(const tqBufferedBinaryIFStream&) = delete;
  ~tqBufferedBinaryIFStream();

  // Up to n bytes, the look-ahead first; fewer at the end, then 0. Throws
  // misc::tqException "Error! File read failed" when the file no longer
  // delivers the bytes its size promised. Reads that end inside the
  // look-ahead word are served inline.
  std::uint64_t ReadBuffered(void* destination, std::uint64_t n) {
    if (n < wordBytes - wordPos) {
      auto* dest = static_cast<unsigned char*>(destination);
      for (std::uint64_t i = 0; i < n; ++i) {
        dest[i] = static_cast<unsigned char>(word & 0xFF);
        word >>= 8;
      }
      wordPos += n;
      return n;
    }
    return ReadBufferedMore(destination, n);
  }
  // Block reads that consume only what the caller has used: PeekBuffered
  // copies up to n of the bytes ReadBuffered would deliver next (at least one
  // while any remain, at most the look-ahead and the rest of the page being
  // read) without consuming them; SkipBuffered then consumes n of them, with
  // the same effect as ReadBuffered of n bytes. Both throw as ReadBuffered.
  std::uint64_t PeekBuffered(void* destination, std::uint64_t n);
  void SkipBuffered(std::uint64_t n);
  // The bytes ReadBuffered can still deliver: the file size less what was delivered.
  std::uint64_t GetRemainingLength() const;
  // Back to the first byte, as just opened (the file is not opened again).
  void Rewind();
  // From the ring alone, bypassing the look-ahead; a negative count reads nothing.
  std::int32_t Read(void* destination, std::int32_t count);
  // 8 or 4 bytes from the ring alone, the first in the lowest byte; answers the count read.
  std::uint64_t ReadValue(std::uint64_t& value);
  std::uint64_t ReadValue(std::uint32_t& value);

  struct Data;

 private:
  std::uint64_t ReadBufferedMore(void* destination, std::uint64_t n);

  std::uint64_t word = 0;
  std::uint64_t wordBytes = 0;
  std::uint64_t wordPos = 0;
  std::shared_ptr<Data> data;  // with the worker, which frees it when it ends
};

}  // namespace misc
