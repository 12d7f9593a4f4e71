// The text and number conversions: text read into every number type (into
// float and double as the C library's wide formatted scan reads it), and
// numbers, code-page text and Unicode text written and read back where the
// conversions promise a round trip.
//
// Input: one byte of choices (bit 0: the text is UTF-16 pairs, not one unit
// per byte), eight bytes of a number, two of a precision or width, then the
// text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "fuzz/fuzz_support.h"
#include "runtime/conversion.h"
#include "runtime/encoding.h"
#include "runtime/exception.h"

namespace {

std::string Show(const misc::tqstring& text) { return misc::to_utf8(text); }

// A number written as text reads back as itself.
template <class T>
void RoundTrip(T value, const char* what) {
  const misc::tqstring text = misc::from_value(value);
  T back{};
  misc::to_value(text, back);
  tqfuzz::Check(back == value, what, Show(text));
}

// Text read into T; what was read writes and reads back as itself.
template <class T>
void ReadText(const misc::tqstring& text, const char* what) {
  T value{};
  try {
    misc::to_value(text, value);
  } catch (const misc::tqException& e) {
    tqfuzz::Check(e.GetErrorCode() == 2579 || e.GetErrorCode() == 8006, what, "undocumented error code");
    return;
  }
  RoundTrip(value, what);
}

// Text read into float or double converts as the C library's wide
// formatted scan does, or fails where the scan converts nothing.
template <class T>
void ReadFloating(const misc::tqstring& text) {
  T value{};
  bool converted = true;
  try {
    misc::to_value(text, value);
  } catch (const misc::tqException& e) {
    tqfuzz::Check(e.GetErrorCode() == 2579, "floating text", "undocumented error code");
    converted = false;
  }
  const std::wstring wide(text.view().begin(), text.view().end());  // one unit per wchar_t
  T scanned{};
  const bool scans = std::swscanf(wide.c_str(), std::is_same_v<T, float> ? L"%f" : L"%lf", &scanned) == 1;
  tqfuzz::Check(converted == scans, "floating text read unlike the C scan", Show(text));
  if (converted) {
    tqfuzz::Check(std::memcmp(&value, &scanned, sizeof value) == 0, "floating value unlike the C scan",
                  Show(text));
  }
}

void Numbers(std::uint64_t bits, std::uint16_t precision) {
  RoundTrip(static_cast<std::int16_t>(bits), "int16");
  RoundTrip(static_cast<std::uint16_t>(bits), "uint16");
  RoundTrip(static_cast<std::int32_t>(bits), "int32");
  RoundTrip(static_cast<std::uint32_t>(bits), "uint32");
  RoundTrip(static_cast<std::int64_t>(bits), "int64");
  RoundTrip(bits, "uint64");

  const std::uint32_t u = static_cast<std::uint32_t>(bits);
  std::uint32_t hex = 0;
  misc::to_hex_value(misc::from_hex_value(u), hex);
  tqfuzz::Check(hex == u, "hexadecimal", Show(misc::from_hex_value(u)));
  const std::size_t width = precision % 64;
  const misc::tqstring padded = misc::from_value_padded(u, width);
  tqfuzz::Check(padded.size() >= width, "padded width", Show(padded));
  std::uint32_t back = 0;
  misc::to_value(padded, back);
  tqfuzz::Check(back == u, "padded value", Show(padded));
  misc::format_byte_size(bits);

  double d;
  std::memcpy(&d, &bits, sizeof d);
  float f;
  std::memcpy(&f, &u, sizeof f);
  // The trim forms never fail; the plain form fails only with 2576.
  misc::from_value(d, precision, true);
  misc::from_value(f, precision, false);
  try {
    const misc::tqstring fixed = misc::from_value(d, precision);
    if (precision > 0 && std::isfinite(d)) {
      // Cutting trailing zeros does not change the value the text reads as.
      const misc::tqstring trimmed = misc::from_value_trimmed(d, precision);
      double a = 0, b = 0;
      misc::to_value(fixed, a);
      misc::to_value(trimmed, b);
      tqfuzz::Check(a == b, "trimmed text reads differently", Show(fixed) + " / " + Show(trimmed));
    }
  } catch (const misc::tqException& e) {
    tqfuzz::Check(e.GetErrorCode() == 2576, "fixed-point text", "undocumented error code");
  }
  double other;
  const std::uint64_t mixed = bits * 0x9E3779B97F4A7C15ull;
  std::memcpy(&other, &mixed, sizeof other);
  if (std::fabs(d) < 2147483648.0 && std::fabs(other) < 2147483648.0 && d != other) {
    const std::uint16_t p = misc::DistinguishingPrecision(d, other);
    tqfuzz::Check(p >= 2 && p <= 19, "distinguishing precision", std::to_string(p));
  }
}

void Texts(const std::string& bytes, const misc::tqstring& text) {
  ReadText<std::int16_t>(text, "int16 text");
  ReadText<std::uint16_t>(text, "uint16 text");
  ReadText<std::int32_t>(text, "int32 text");
  ReadText<std::uint32_t>(text, "uint32 text");
  ReadText<std::int64_t>(text, "int64 text");
  ReadText<std::uint64_t>(text, "uint64 text");
  ReadFloating<float>(text);
  ReadFloating<double>(text);
  char c = 0;
  try {
    misc::to_value(text, c);
  } catch (const misc::tqException&) {
  }
  std::uint32_t hex = 0;
  try {
    misc::to_hex_value(text, hex);
  } catch (const misc::tqException&) {
  }
  misc::tqstring zeros = text;
  try {
    misc::TrimTrailingZeros(zeros);
  } catch (const std::out_of_range&) {
    // a text of zeros only
  }

  // The code page maps every byte to a character and back.
  const std::string narrow = misc::to_narrow(misc::from_value(bytes));
  tqfuzz::Check(narrow == bytes, "code page round trip");

  // Well-formed UTF-8 decodes and encodes back to its bytes; UTF-16 without
  // lone surrogates encodes and decodes back to its units.
  try {
    const misc::tqstring decoded = misc::from_utf8_strict(bytes);
    tqfuzz::Check(misc::to_utf8(decoded) == bytes, "UTF-8 round trip");
  } catch (const misc::tqException&) {
  }
  bool paired = true;
  const std::u16string_view units = text.view();
  for (std::size_t i = 0; i < units.size() && paired; ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      paired = i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      paired = false;
    }
  }
  if (paired) {
    const std::string utf8 = misc::to_utf8(text);
    tqfuzz::Check(misc::from_utf8_strict(utf8) == text, "UTF-16 round trip", utf8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tqfuzz::Input in(data, size);
  const std::uint8_t choice = in.Byte();
  const std::uint64_t bits = in.U64();
  const std::uint16_t precision = static_cast<std::uint16_t>(in.Byte() | in.Byte() << 8);
  const std::string bytes = in.Rest();
  Numbers(bits, precision);
  Texts(bytes, tqfuzz::Units(bytes, (choice & 1) != 0));
  return 0;
}
