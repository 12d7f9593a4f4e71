/*
 * Passes text to a wide stream after conversion by ToStreamText; a caller's stream is not owned,
 * while one made from a file name is.
 */
#include "services/streams/txt_output_stream.h"

#include "runtime/exception.h"
#include "services/streams/wide_fstream.h"

namespace misc {

tqTxtOutputStream::~tqTxtOutputStream() = default;

tqStdTxtOutputStream::tqStdTxtOutputStream(std::wostream* stream_) : stream(stream_) {
  stream.DropOwnership();
}

tqStdTxtOutputStream::tqStdTxtOutputStream(const tqstring& fileName)
    : stream(new tqOFStream(fileName, std::ios_base::out | std::ios_base::trunc, 1)) {
  // Tested here because Write does not check the stream afterwards.
  if (!stream->good()) throw tqException(0, u"Failed to open " + fileName);
}

tqStdTxtOutputStream::~tqStdTxtOutputStream() = default;

void tqStdTxtOutputStream::Flush() {}

void tqStdTxtOutputStream::Write(const tqstring& text) { *stream << detail::ToStreamText(text); }

}  // namespace misc
