// misc::tqStdOutputStream: the binary output stream over a standard wide
// output stream; each byte becomes one wide character of its value.
#pragma once

#include <cstdint>
#include <ostream>

#include "runtime/autopointer.h"
#include "runtime/export.h"
#include "runtime/tqstring.h"
#include "services/streams/bin_stream.h"

namespace misc {

class TQ_API tqStdOutputStream : public tqBinOutputStream {
 public:
  explicit tqStdOutputStream(std::wostream* stream);
  // A binary tqOFStream: the file receives exactly the bytes written.
  explicit tqStdOutputStream(const tqstring& fileName);
  tqStdOutputStream(const tqStdOutputStream& other);
  tqStdOutputStream(tqStdOutputStream&& other) noexcept;
  tqStdOutputStream& operator=(const tqStdOutputStream& other);
  tqStdOutputStream& operator=(tqStdOutputStream&& other) noexcept;
  ~tqStdOutputStream() override;

  // Throws code 2149 when the stream fails; bytes already put stay written.
  void write(const void* buffer, const std::uint64_t& count) override;
  void Flush() override;
  const void* GetBuffer() const override;
  // Seeks the buffer to the end and answers that position.
  std::uint64_t GetDataLength() const override;

 private:
  tqAutoPointer<std::wostream> stream;
};

}  // namespace misc
