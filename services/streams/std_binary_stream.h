// misc::tqStdBinaryStream: the binary output stream over a standard byte
// output stream, the caller's (never deleted) or a file of its own.
#pragma once

#include <cstdint>
#include <ostream>

#include "runtime/autopointer.h"
#include "runtime/export.h"
#include "runtime/tqstring.h"
#include "services/files/file_name.h"
#include "services/streams/bin_stream.h"

namespace misc {

class TQ_API tqStdBinaryStream : public tqBinOutputStream {
 public:
  explicit tqStdBinaryStream(std::ostream* stream);
  // Truncates the file; a failed open shows at the first write.
  explicit tqStdBinaryStream(const tqstring& fileName);
  explicit tqStdBinaryStream(const tqFileName& fileName);
  tqStdBinaryStream(const tqStdBinaryStream& other);
  tqStdBinaryStream(tqStdBinaryStream&& other) noexcept;
  tqStdBinaryStream& operator=(const tqStdBinaryStream& other);
  tqStdBinaryStream& operator=(tqStdBinaryStream&& other) noexcept;
  ~tqStdBinaryStream() override;

  // Throws code 2149 when the stream fails.
  void write(const void* buffer, const std::uint64_t& count) override;
  void Flush() override;

 private:
  tqAutoPointer<std::ostream> stream;
};

}  // namespace misc
