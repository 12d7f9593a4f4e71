/*
 * Gives the stream interfaces their neutral defaults: no buffer, length 0, nothing to flush. None
 * of these classes holds data, so copying and assigning carry over no content.
 */
#include "services/streams/bin_stream.h"

tqBinStream::tqBinStream() = default;
tqBinStream::tqBinStream(const tqBinStream&) = default;
tqBinStream& tqBinStream::operator=(const tqBinStream&) = default;
tqBinStream::~tqBinStream() = default;
const void* tqBinStream::GetBuffer() const { return nullptr; }
std::uint64_t tqBinStream::GetDataLength() const { return 0; }

namespace misc {

tqBinInputStream::tqBinInputStream() = default;
tqBinInputStream::tqBinInputStream(const tqBinInputStream& other) : tqBinStream(other) {}
// Nothing is assigned, as there is no state here; a derived stream must copy its own.
tqBinInputStream& tqBinInputStream::operator=(const tqBinInputStream&) { return *this; }
tqBinInputStream::~tqBinInputStream() = default;

// Runs the unsigned overload on a local, then writes the delivered number back. A negative count
// would turn into a huge request, so count must be zero or more.
void tqBinInputStream::read(void* buffer, std::int64_t& count) {
  std::uint64_t n = static_cast<std::uint64_t>(count);
  read(buffer, n);
  count = static_cast<std::int64_t>(n);
}

tqBinOutputStream::tqBinOutputStream() = default;
tqBinOutputStream::tqBinOutputStream(const tqBinOutputStream& other) : tqBinStream(other) {}
tqBinOutputStream& tqBinOutputStream::operator=(const tqBinOutputStream&) { return *this; }
tqBinOutputStream::~tqBinOutputStream() = default;
void tqBinOutputStream::Flush() {}

tqBinIOStream::tqBinIOStream() = default;
// The most derived class constructs the virtual base, so tqBinStream is named here; the
// initialisers in the two halves are skipped.
tqBinIOStream::tqBinIOStream(const tqBinIOStream& other)
    : tqBinStream(other), tqBinInputStream(other), tqBinOutputStream(other) {}
tqBinIOStream& tqBinIOStream::operator=(const tqBinIOStream&) { return *this; }
tqBinIOStream::~tqBinIOStream() = default;

}  // namespace misc
