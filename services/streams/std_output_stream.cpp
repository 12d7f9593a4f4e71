/*
 * Writes bytes to a standard wide stream by widening each to one character, so the stream's facet
 * decides what reaches the file. The stream is either the caller's, with ownership dropped, or a
 * tqOFStream of its own. Failures surface in write, which tests the stream after each character;
 * Flush only forwards.
 */
#include "services/streams/std_output_stream.h"

#include <limits>

#include "runtime/error_codes.h"
#include "services/streams/output_failure.h"
#include "services/streams/wide_fstream.h"

namespace misc {

tqStdOutputStream::tqStdOutputStream(std::wostream* stream_) : stream(stream_) { stream.DropOwnership(); }

tqStdOutputStream::tqStdOutputStream(const tqstring& fileName)
    : stream(new tqOFStream(fileName, std::ios_base::out | std::ios_base::trunc | std::ios_base::binary, 1)) {
}

tqStdOutputStream::tqStdOutputStream(const tqStdOutputStream& other)
    : tqBinStream(other), tqBinOutputStream(other), stream(other.stream) {}

tqStdOutputStream::tqStdOutputStream(tqStdOutputStream&& other) noexcept
    : tqBinStream(other), tqBinOutputStream(other), stream(std::move(other.stream)) {}

tqStdOutputStream& tqStdOutputStream::operator=(const tqStdOutputStream& other) {
  stream = other.stream;
  return *this;
}

tqStdOutputStream& tqStdOutputStream::operator=(tqStdOutputStream&& other) noexcept {
  stream = std::move(other.stream);
  return *this;
}

tqStdOutputStream::~tqStdOutputStream() = default;

void tqStdOutputStream::write(const void* buffer, const std::uint64_t& count) {
  try {
    // Unsigned, so byte 0xE9 becomes character 0x00E9 and not a negative value.
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    for (std::uint64_t i = 0; i < count; ++i) {
      stream->put(static_cast<wchar_t>(bytes[i]));
      // Tested per byte, so writing stops at the first failure. With a count of zero the loop is
      // skipped and the stream's state is not looked at.
      if (!stream->good()) throw tqmiscException(misc::codes::kEndOfOutput);
    }
  } catch (...) {
    detail::RethrowOutputFailure();
  }
}

void tqStdOutputStream::Flush() { stream->flush(); }

const void* tqStdOutputStream::GetBuffer() const { return stream->rdbuf(); }

std::uint64_t tqStdOutputStream::GetDataLength() const {
  std::wstreambuf* buffer = stream->rdbuf();
  // The maximum value stands for an unknown length, and a seek answering -1 converts to it too.
  if (buffer == nullptr) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(
      static_cast<std::streamoff>(buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in)));
}

}  // namespace misc
