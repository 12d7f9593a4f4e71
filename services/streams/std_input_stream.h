// misc::tqStdInputStream: the binary input stream over a standard byte input
// stream, the caller's (never deleted) or a file of its own.
#pragma once

#include <cstdint>
#include <istream>

#include "runtime/autopointer.h"
#include "runtime/export.h"
#include "runtime/tqstring.h"
#include "services/streams/bin_stream.h"

namespace misc {

class TQ_API tqStdInputStream : public tqBinInputStream {
 public:
  // The caller's stream must outlive this object and its copies.
  explicit tqStdInputStream(std::istream* stream);
  // Owns the stream (a stream over a buffer of its own, say).
  explicit tqStdInputStream(tqAutoPointer<std::istream> owned);
  // Throws tqmiscException 3601 when the file does not open.
  explicit tqStdInputStream(const tqstring& fileName);
  tqStdInputStream(const tqStdInputStream& other);
  tqStdInputStream& operator=(const tqStdInputStream& other);
  ~tqStdInputStream() override;

  using tqBinInputStream::read;
  // A short read at the end is no error; a read that delivers nothing throws
  // tqmiscException 10012.
  void read(void* buffer, std::uint64_t& count) override;
  const void* GetBuffer() const override;
  // The stream's length; the read position is kept.
  std::uint64_t GetDataLength() const override;
  void Seek(const std::int32_t& position);

 private:
  tqAutoPointer<std::istream> stream;
};

// A new stream on the heap, owned by the caller.
TQ_API tqStdInputStream* CreateStdInputStream(const tqstring& fileName);

}  // namespace misc
