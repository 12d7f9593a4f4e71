/*
 * Converts between Windows-1252 bytes and UTF-16 units, using one table for 0x80 to 0x9F and equal
 * values elsewhere. Encoding searches the table that decoding indexes, so a change to an entry
 * affects both directions.
 */
#include "platform/codepage.h"

#include <cstring>

namespace tq::platform {
namespace {

// 0x80..0x9F of Windows-1252; the rest of the byte range is Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

char16_t AnsiByteToUnit(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
  return byte;
}

bool UnitToAnsiByte(char16_t unit, unsigned char& byte) {
  // Units 0x80 to 0x9F must go through the table: 0x81 is in it and has a byte, but 0x80 is not,
  // as that byte belongs to 0x20AC.
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
    byte = static_cast<unsigned char>(unit);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == unit) {
      byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

std::u16string AnsiToWide(const char* bytes, std::ptrdiff_t count) {
  if (bytes == nullptr) return {};
  // Only a negative count needs a terminator; with a given count, NUL bytes inside are converted
  // like others.
  const std::size_t n = count < 0 ? std::strlen(bytes) : static_cast<std::size_t>(count);
  std::u16string out(n, u'\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = AnsiByteToUnit(static_cast<unsigned char>(bytes[i]));
  return out;
}

std::string WideToAnsi(const char16_t* text, std::size_t count) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char b = 0;
    if (UnitToAnsiByte(text[i], b)) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    // A surrogate pair is one character: one default character for both.
    if (IsHighSurrogate(text[i]) && i + 1 < count && IsLowSurrogate(text[i + 1])) ++i;
    // The loop's own increment then passes the low half: D83D DE00 gives one '?', and so does a
    // lone surrogate.
    out.push_back('?');
  }
  return out;
}

}  // namespace tq::platform
