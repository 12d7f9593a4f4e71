// misc::detail::ReadAheadStreamBuf: a read-only standard stream buffer over
// the read-ahead reader, so that a standard stream reads a file while the
// reader's worker thread fetches the next pages. Large reads go straight from
// the reader's pages to the caller. A seek is only noted; the next read
// carries it out, so asking for the length (to the end and back) reads
// nothing. A seek past the end stands at the end.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>

#include "runtime/tqstring.h"
#include "services/streams/buffered_binary_ifstream.h"

namespace misc {

class tqStdInputStream;

namespace detail {

class ReadAheadStreamBuf : public std::streambuf {
 public:
  // Throws tqmiscException 3601 when the file does not open.
  explicit ReadAheadStreamBuf(const tqstring& fileName);

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* destination, std::streamsize n) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  // Where the next byte handed out comes from.
  std::uint64_t Position() const;
  // The reader brought to a noted seek.
  void Settle();
  pos_type SeekTo(std::int64_t position);

  std::unique_ptr<tqBufferedBinaryIFStream> reader;
  std::uint64_t size = 0;
  std::uint64_t target = 0;
  bool pending = false;
  // Room for byte-wise reads (peek, get, getline).
  char small[256];
};

// A standard input stream that owns its read-ahead buffer.
class ReadAheadIStream : public std::istream {
 public:
  explicit ReadAheadIStream(const tqstring& fileName);

 private:
  ReadAheadStreamBuf buffer;
};

}  // namespace detail

// A binary input stream over a file, read ahead by a worker thread; the same
// bytes, lengths and errors as a tqStdInputStream opened on the file.
// A new stream on the heap, owned by the caller. Throws tqmiscException 3601
// when the file does not open.
tqStdInputStream* CreateReadAheadInputStream(const tqstring& fileName);

}  // namespace misc
