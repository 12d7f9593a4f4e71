// The byte-stream interfaces: readers and writers move raw bytes without
// knowing where they come from or go to. The input and output interfaces
// share one virtual tqBinStream part.
#pragma once

#include <cstdint>

#include "runtime/export.h"

class TQ_API tqBinStream {
 public:
  tqBinStream(const tqBinStream&);
  tqBinStream& operator=(const tqBinStream&);
  virtual ~tqBinStream();

  // The object that holds the data, or null.
  virtual const void* GetBuffer() const;
  // Total length in bytes; 0 where a stream has no length.
  virtual std::uint64_t GetDataLength() const;

 protected:
  tqBinStream();
};

namespace misc {

class TQ_API tqBinInputStream : public virtual tqBinStream {
 public:
  tqBinInputStream();
  tqBinInputStream(const tqBinInputStream&);
  tqBinInputStream& operator=(const tqBinInputStream&);
  ~tqBinInputStream() override;

  // Reads up to count bytes; count becomes the number delivered.
  virtual void read(void* buffer, std::uint64_t& count) = 0;
  virtual void read(void* buffer, std::int64_t& count);
};

class TQ_API tqBinOutputStream : public virtual tqBinStream {
 public:
  tqBinOutputStream();
  tqBinOutputStream(const tqBinOutputStream&);
  tqBinOutputStream& operator=(const tqBinOutputStream&);
  ~tqBinOutputStream() override;

  virtual void write(const void* buffer, const std::uint64_t& count) = 0;
  virtual void Flush();
};

class TQ_API tqBinIOStream : public tqBinInputStream, public tqBinOutputStream {
 public:
  tqBinIOStream();
  tqBinIOStream(const tqBinIOStream&);
  tqBinIOStream& operator=(const tqBinIOStream&);
  ~tqBinIOStream() override;
};

}  // namespace misc
