/*
 * Formats one operand at a time and writes it to the shared text stream. Each operator converts
 * its operand to a tqstring, writes that and returns the logger, so calls chain from left to
 * right. Nothing is added between operands: separators and line ends must come from the caller.
 */
#include "services/logger.h"

#include "runtime/conversion.h"

namespace misc {

// The new stream object is owned through the shared pointer, while the wide stream inside it is
// only pointed to.
tqLogger::tqLogger(std::wostream& out) : stream(new tqStdTxtOutputStream(&out)) {}
// Copying copies the pointer, so text written through either logger goes to the same stream.
tqLogger::tqLogger(const tqLogger& other) = default;
tqLogger& tqLogger::operator=(const tqLogger& other) = default;
tqLogger::~tqLogger() = default;

tqLogger& tqLogger::Put(const tqstring& text) {
  stream->Write(text);
  return *this;
}

// Each operator reaches the stream before converting, so an empty stream
// pointer fails before any conversion.
tqLogger& tqLogger::operator<<(const tqstring& text) { return Put(text); }

tqLogger& tqLogger::operator<<(const char16_t* text) {
  tqTxtOutputStream& out = *stream;
  if (text != nullptr) out.Write(tqstring(text));
  return *this;
}

tqLogger& tqLogger::operator<<(const char* text) {
  tqTxtOutputStream& out = *stream;
  // The -1 stands in place of a length, as only a pointer is at hand here.
  if (text != nullptr) out.Write(from_ansi(text, -1));
  return *this;
}

tqLogger& tqLogger::operator<<(const bool& value) {
  tqTxtOutputStream& out = *stream;
  out.Write(tqstring(value ? u"true" : u"false"));
  return *this;
}

// Expr is pasted into the body and refers to its parameter, value. It is therefore evaluated after
// the stream has been dereferenced, which keeps the order described above.
#define TQ_LOGGER_NUMBER(Type, Expr)                  \
  tqLogger& tqLogger::operator<<(const Type& value) { \
    tqTxtOutputStream& out = *stream;                 \
    out.Write(Expr);                                  \
    return *this;                                     \
  }

// The casts in this list select the from_value overload; unsigned char is widened so that it
// prints as a number.
TQ_LOGGER_NUMBER(char, from_value(value))
TQ_LOGGER_NUMBER(unsigned char, from_value(static_cast<std::int32_t>(value)))
TQ_LOGGER_NUMBER(short, from_value(static_cast<std::int16_t>(value)))
TQ_LOGGER_NUMBER(unsigned short, from_value(static_cast<std::uint16_t>(value)))
TQ_LOGGER_NUMBER(std::int32_t, from_value(value))
TQ_LOGGER_NUMBER(std::uint32_t, from_value(value))
TQ_LOGGER_NUMBER(std::uint64_t, from_value(value))
TQ_LOGGER_NUMBER(float, from_value(value, 0))
TQ_LOGGER_NUMBER(double, from_value(value, 0))
TQ_LOGGER_NUMBER(long long, from_value(static_cast<std::int64_t>(value)))
TQ_LOGGER_NUMBER(unsigned long long, from_value(static_cast<std::uint64_t>(value)))

#undef TQ_LOGGER_NUMBER

tqLogger& tqLogger::Flush() {
  stream->Flush();
  return *this;
}

}  // namespace misc
