/*
 * Converts between tqstring and numbers, characters, other string types and formatted text.
 * Locale-free numbers are written with std::to_chars, and read by narrowing the text with ScanText
 * and handing it to the platform's C-style parsers. The forms that take a locale name go through
 * wide string streams imbued with that locale. Text to value works on a local variable and assigns
 * the target last, so a failed conversion leaves the caller's value as it was. Failures found here
 * are thrown through Fail with one of three codes: not readable, out of range, or not printable.
 */
#include "runtime/conversion.h"

#include <boost/format.hpp>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <vector>

#include "platform/c_numbers.h"
#include "platform/codepage.h"
#include "runtime/encoding.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "runtime/format_check.h"

namespace misc {
namespace {

using codes::kStringToValueFailed;
using codes::kValueOutOfRange;
using codes::kValueToStringFailed;

// Room for the text of a floating value: a 1024-unit buffer with its NUL.
constexpr std::size_t kFloatTextMax = 1023;

[[noreturn]] void Fail(int code) { throw tqmiscException(code, nullptr); }

// Widens unit by unit, which is right for ASCII alone: where char is signed, a byte of 0x80 would
// be sign-extended to 0xFF80. The callers pass std::to_chars output, which stays within ASCII.
tqstring FromAscii(const char* first, const char* last) {
  tqstring out;
  out.reserve(static_cast<std::size_t>(last - first));
  for (const char* p = first; p != last; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

template <class T>
tqstring FromInteger(T value) {
  // The longest 64-bit texts, such as "-9223372036854775808", have 20 characters, so to_chars
  // cannot run out of room and its error code is not looked at.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return FromAscii(buf, r.ptr);
}

// "%.*f" (precision 0: "%f") of the value, into a buffer of kFloatTextMax.
// Answers the end of the text, or nullptr when it does not fit.
char* FixedText(double value, std::uint16_t precision, char* buf) {
  // Precision 0 asks for the default six decimals, not for none: 1.5 gives "1.500000".
  const int p = precision == 0 ? 6 : precision;
  // to_chars writes no NUL, so the returned end is the only mark of the length. The text must fit
  // 1023 characters: 1.0 with precision 1022 needs 1024 and is refused. Infinities and NaN come
  // out as short words without a point.
  const auto r = std::to_chars(buf, buf + kFloatTextMax, value, std::chars_format::fixed, p);
  return r.ec == std::errc() ? r.ptr : nullptr;
}

tqstring FromFixed(double value, std::uint16_t precision) {
  char buf[kFloatTextMax];
  const char* end = FixedText(value, precision, buf);
  if (!end) Fail(kValueToStringFailed);
  return FromAscii(buf, end);
}

// Turns a tqException from the plain form, such as a text too long for the buffer, into "0.0"
// instead of passing it on. Trimming comes after that, so with trim the fallback reads "0".
template <class T>
tqstring FromFixedOrZero(T value, std::uint16_t precision, bool trim) {
  tqstring s;
  try {
    s = from_value(value, precision);
  } catch (const tqException&) {
    s = tqstring(u"0.0");
  }
  if (trim) TrimTrailingZeros(s);
  return s;
}

// The text as the C scan sees it: narrowed to ASCII, ending at the first
// NUL or unit above 0x7F (which no number contains). Short texts, the usual
// case, stay on the stack.
class ScanText {
 public:
  explicit ScanText(const tqstring& text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] != 0 && text[n] <= 0x7F) ++n;
    char* p = small_;
    // Up to 63 characters fit in small_ beside the NUL; from 64 on the text goes to large_.
    if (n >= sizeof small_) {
      large_.resize(n);
      p = large_.data();
    }
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>(text[i]);
    // In large_ this writes NUL over the string's own terminator at data()[n], which the standard
    // permits for that value.
    p[n] = 0;
    text_ = p;
  }
  // Not copyable, because text_ may point into this very object's small_; a copy would point into
  // the source. For the same reason c_str() is valid only while the object lives.
  ScanText(const ScanText&) = delete;
  ScanText& operator=(const ScanText&) = delete;

  const char* c_str() const { return text_; }

 private:
  char small_[64];
  std::string large_;
  const char* text_;
};

// A fixed set, the blank and codes 9 to 13 (tab to carriage return), so the answer does not depend
// on the current C locale.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool StartsNegative(const char* s) {
  while (IsCSpace(*s)) ++s;
  return *s == '-';
}

// Scans in 64 bits and then applies the limits of the narrower type. "40000" read for an int16
// parses well but exceeds 32767, so it fails as out of range and not as unreadable.
std::int64_t ScanSigned(const tqstring& text, std::int64_t min, std::int64_t max) {
  const ScanText s(text);
  std::int64_t v = 0;
  bool outOfRange = false;
  if (tq::platform::ParseCInt64(s.c_str(), 10, v, outOfRange) == 0) Fail(kStringToValueFailed);
  if (outOfRange || v < min || v > max) Fail(kValueOutOfRange);
  return v;
}

// A 32-bit unsigned scan: a negative text wraps as C's 32-bit unsigned long
// does; a magnitude beyond 32 bits is out of range.
std::uint32_t ScanUnsigned32(const tqstring& text, int base) {
  const ScanText s(text);
  std::uint64_t v = 0;
  bool outOfRange = false;
  if (tq::platform::ParseCUInt64(s.c_str(), base, v, outOfRange) == 0) Fail(kStringToValueFailed);
  const bool negative = StartsNegative(s.c_str());
  // A minus sign has the 64-bit value wrapped, so negating it again recovers the magnitude for the
  // 32-bit check. "-5" has magnitude 5 and returns 4294967291, while "-4294967296" has magnitude
  // 2^32 and is out of range.
  const std::uint64_t magnitude = negative ? 0 - v : v;
  if (outOfRange || magnitude > 0xFFFFFFFFu) Fail(kValueOutOfRange);
  const auto m = static_cast<std::uint32_t>(magnitude);
  return negative ? 0u - m : m;
}

// ---- Locale forms -------------------------------------------------------

std::locale NamedLocale(const tqstring& name) { return std::locale(to_ansi(name).c_str()); }

// Text a facet wrote: wchar_t holds code points here; above the BMP they
// become surrogate pairs.
tqstring FromFacetText(const std::wstring& w) {
  tqstring out;
  out.reserve(w.size());
  for (const wchar_t c : w) {
    const auto cp = static_cast<char32_t>(c);
    if (cp > 0xFFFF && cp <= 0x10FFFF) {
      // For example U+1F600: less 0x10000 it is 0xF600, whose upper bits 0x3D give 0xD83D and
      // whose low ten bits 0x200 give 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Each UTF-16 unit in one wchar_t, and back.
std::wstring WidenUnits(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
// Reverses WidenUnits. Each wchar_t then holds one UTF-16 unit, so the cast loses nothing and
// surrogate pairs pass through as two units.
tqstring NarrowUnits(const std::wstring& w) {
  tqstring out;
  out.reserve(w.size());
  for (const wchar_t c : w) out.push_back(static_cast<char16_t>(c));
  return out;
}

template <class T>
tqstring LocaleText(const T& value, const tqstring& name, const std::streamsize* precision,
                    std::ios_base::fmtflags flags, std::ios_base::fmtflags mask) {
  // A name the C++ library does not know makes std::locale throw std::runtime_error, not a
  // tqmiscException; LocaleScan behaves the same.
  const std::locale loc = NamedLocale(name);
  std::wostringstream ss;
  // Only the bits within mask are replaced: a flag outside mask has no effect, and stream defaults
  // outside it stay. Without a precision the stream keeps its default of 6.
  ss.setf(flags, mask);
  if (precision) ss.precision(*precision);
  ss.imbue(loc);
  ss.fill(L' ');
  ss << value;
  return FromFacetText(ss.str());
}

// Reads one value from the start of the text and does not look at what follows it. A number too
// large for T also sets failbit, so it is reported as kStringToValueFailed and not as out of
// range.
template <class T>
void LocaleScan(const tqstring& text, T& target, const tqstring& name) {
  const std::locale loc = NamedLocale(name);
  std::wistringstream ss(WidenUnits(text.view()));
  ss.imbue(loc);
  // With skipping off, a leading blank is a failure: " 5" is rejected, unlike in the forms without
  // a locale.
  ss.unsetf(std::ios_base::skipws);
  // Extraction can overwrite its operand even when it fails, hence the local variable.
  T v{};
  ss >> v;
  if (ss.fail()) Fail(kStringToValueFailed);
  target = v;
}

}  // namespace

// ---- Value to text ----------------------------------------------------------

tqstring from_value(const char& value) {
  // The char counts as a small number, signed on every platform: 'A' gives "65" and the byte 0xFF
  // gives "-1". from_char is the one that keeps the character.
  return FromInteger(static_cast<int>(static_cast<signed char>(value)));
}
tqstring from_value(const std::int16_t& value) { return FromInteger(value); }
tqstring from_value(const std::uint16_t& value) { return FromInteger(value); }
tqstring from_value(const std::int32_t& value) { return FromInteger(value); }
tqstring from_value(const std::uint32_t& value) { return FromInteger(value); }
tqstring from_value(const std::int64_t& value) { return FromInteger(value); }
tqstring from_value(const std::uint64_t& value) { return FromInteger(value); }

tqstring from_value(const float& value, std::uint16_t precision) {
  // Widening to double is exact, so extra decimals show the float's stored value: 0.1f with
  // precision 10 gives "0.1000000015".
  return FromFixed(static_cast<double>(value), precision);
}
tqstring from_value(const double& value, std::uint16_t precision) { return FromFixed(value, precision); }

tqstring from_value(const float& value, std::uint16_t precision, bool trim) {
  return FromFixedOrZero(value, precision, trim);
}
tqstring from_value(const double& value, std::uint16_t precision, bool trim) {
  return FromFixedOrZero(value, precision, trim);
}

tqstring from_value(const std::string& text) { return from_ansi(text.data(), static_cast<int>(text.size())); }
tqstring from_value(const char* text) { return from_ansi(text, -1); }
tqstring from_value(const std::u16string& text) { return tqstring(text); }
tqstring from_value(const char16_t* text) { return tqstring(text); }
tqstring from_value(const char16_t* text, int count) { return tqstring(to_wide(text, count)); }
tqstring from_char(char c) { return tqstring(1, c); }
tqstring from_char(char16_t c) { return tqstring(1, c); }

tqstring from_value_trimmed(const double& value, std::uint16_t precision) {
  // Precision 0 returns before trimming, with all six decimals: 2.0 gives "2.000000".
  if (precision == 0) return FromFixed(value, 0);
  // One unit longer than the narrow buffer, so that a text of full length still has room for its
  // NUL.
  char16_t wide[kFloatTextMax + 1];
  char buf[kFloatTextMax];
  const char* end = FixedText(value, precision, buf);
  if (!end) Fail(kValueToStringFailed);
  const auto n = static_cast<std::size_t>(end - buf);
  for (std::size_t i = 0; i < n; ++i) wide[i] = static_cast<char16_t>(buf[i]);
  wide[n] = 0;
  // The returned count is not needed: trimming puts a new NUL in the buffer, and the string built
  // below ends there. "100.00" becomes "100"; the point protects the zeros before it.
  TrimTrailingZeros(wide, n);
  return tqstring(wide);
}

tqstring from_value_padded(std::uint32_t value, std::size_t width) {
  tqstring s = FromInteger(value);
  // Pads but does not cut: 7 with width 3 gives "007", and 12345 with width 3 stays as it is.
  if (s.size() < width) s.insert(0, width - s.size(), u'0');
  return s;
}

tqstring from_hex_value(std::uint32_t value) {
  // Zero is ten zeros without the "0x" prefix, the same length as the other results, which are
  // "0x" and eight lower-case digits: 255 gives "0x000000ff".
  if (value == 0) return tqstring(10, u'0');
  char buf[8];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
  tqstring s(u"0x");
  s.append(static_cast<std::size_t>(8 - (r.ptr - buf)), u'0');
  s += FromAscii(buf, r.ptr);
  return s;
}

// Picks the unit before rounding to two decimals, so 1048575 shows as "1024.00 KB" and not as
// "1.00 MB". Plain bytes get decimals too: 512 gives "512.00 Bytes". GB is the largest unit. The
// factors are powers of two, so scaling adds no rounding error.
tqstring format_byte_size(std::uint64_t bytes) {
  double x = static_cast<double>(bytes);
  const char16_t* unit = u" Bytes";
  if (x >= 1024.0) {
    if (x < 1048576.0) {
      unit = u" KB";
      x *= 1.0 / 1024.0;
    } else if (x < 1073741824.0) {
      unit = u" MB";
      x *= 1.0 / 1048576.0;
    } else {
      unit = u" GB";
      x *= 1.0 / 1073741824.0;
    }
  }
  return from_value(x, 2) + unit;
}

void TrimTrailingZeros(tqstring& text) {
  // Without a point the zeros belong to the integer part: "100" must stay "100". With one, "2.500"
  // becomes "2.5" and "3.00" becomes "3".
  if (text.find(u'.') == tqstring::npos) return;
  text.erase(text.find_last_not_of(u'0') + 1);
  if (!text.empty() && text.back() == u'.') text.erase(text.find_last_not_of(u'.') + 1);
}

// Answers the number of trailing zeros found, which is not always the number of units removed.
// "3.00" answers 2 but loses three units with its point, and "100" answers 2 and stays untouched.
// Do not derive the new length from it.
std::size_t TrimTrailingZeros(char16_t* buffer, std::size_t length) {
  std::size_t i = length;
  while (i > 0 && buffer[i - 1] == u'0') --i;
  const std::size_t skipped = length - i;
  if (i == 0 || std::char_traits<char16_t>::find(buffer, i, u'.') == nullptr) return skipped;
  if (buffer[i - 1] == u'.') --i;
  // When nothing was trimmed, i equals length and buffer[length] is left alone, as it may lie
  // outside the caller's buffer.
  if (i < length) buffer[i] = 0;
  return skipped;
}

// Finds how many decimals show two values as different: two more than the position of the first
// differing decimal. 1.25 and 1.28125 first differ in the second decimal, which gives 4. Signs are
// ignored. Equal or non-finite values, and values with different integer parts, give 2; fractions
// alike in all 17 compared digits give 19.
std::uint16_t DistinguishingPrecision(double a, double b) {
  constexpr std::uint16_t kBase = 2;
  constexpr int kMaxDigits = 17;
  a = std::fabs(a);
  b = std::fabs(b);
  if (!std::isfinite(a) || !std::isfinite(b) || a == b) return kBase;
  const double ia = std::trunc(a);
  const double ib = std::trunc(b);
  if (ia != ib) return kBase;
  // The fractions are exact in binary; printed with more decimals than they
  // have bits, every printed digit is exact (no rounding).
  char da[1100];
  char db[1100];
  // No double has bits below 2^-1074, so 1074 decimals hold the whole fraction. With "0." that
  // makes 1076 characters, within the 1100 available.
  const auto ra = std::to_chars(da, da + sizeof da, a - ia, std::chars_format::fixed, 1074);
  const auto rb = std::to_chars(db, db + sizeof db, b - ib, std::chars_format::fixed, 1074);
  if (ra.ec != std::errc() || rb.ec != std::errc()) return kBase;
  // Both read "0." followed by the digits.
  for (int k = 1; k <= kMaxDigits; ++k) {
    // Index 0 is the zero and index 1 the point, so decimal k stands at 1 + k.
    if (da[1 + k] != db[1 + k]) return static_cast<std::uint16_t>(kBase + k);
  }
  return kBase + kMaxDigits;
}

tqstring from_value(std::int32_t value, const tqstring& locale, std::ios_base::fmtflags flags,
                    std::ios_base::fmtflags mask) {
  return LocaleText(value, locale, nullptr, flags, mask);
}
tqstring from_value(std::uint32_t value, const tqstring& locale, std::ios_base::fmtflags flags,
                    std::ios_base::fmtflags mask) {
  return LocaleText(value, locale, nullptr, flags, mask);
}
tqstring from_value(std::uint64_t value, const tqstring& locale, std::ios_base::fmtflags flags,
                    std::ios_base::fmtflags mask) {
  return LocaleText(value, locale, nullptr, flags, mask);
}
tqstring from_value(bool value, const tqstring& locale, std::ios_base::fmtflags flags,
                    std::ios_base::fmtflags mask) {
  return LocaleText(value, locale, nullptr, flags, mask);
}
tqstring from_value(double value, const tqstring& locale, std::streamsize precision,
                    std::ios_base::fmtflags flags, std::ios_base::fmtflags mask) {
  return LocaleText(value, locale, &precision, flags, mask);
}
tqstring from_value(long double value, const tqstring& locale, std::streamsize precision,
                    std::ios_base::fmtflags flags, std::ios_base::fmtflags mask) {
  return LocaleText(value, locale, &precision, flags, mask);
}

// ---- Text to value ----------------------------------------------------------

void to_value(const tqstring& text, char& target) {
  unsigned char byte = 0;
  // Takes the first character as its ANSI byte and does not parse a number: "65" gives '6'. The
  // test for empty text has to come before text[0] is read.
  if (text.empty() || !tq::platform::UnitToAnsiByte(text[0], byte)) Fail(kStringToValueFailed);
  target = static_cast<char>(byte);
}

void to_value(const tqstring& text, std::int16_t& target) {
  target = static_cast<std::int16_t>(
      ScanSigned(text, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

void to_value(const tqstring& text, std::uint16_t& target) {
  // Wrapping happens in 32 bits before this check, so "-1" arrives as 4294967295 and is out of
  // range instead of becoming 65535.
  const std::uint32_t v = ScanUnsigned32(text, 10);
  if (v > 0xFFFFu) Fail(kValueOutOfRange);
  target = static_cast<std::uint16_t>(v);
}

void to_value(const tqstring& text, std::int32_t& target) {
  target = static_cast<std::int32_t>(
      ScanSigned(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void to_value(const tqstring& text, std::uint32_t& target) { target = ScanUnsigned32(text, 10); }

void to_value(const tqstring& text, std::int64_t& target) {
  target =
      ScanSigned(text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

void to_value(const tqstring& text, std::uint64_t& target) {
  // Scans directly instead of through ScanUnsigned32, since the target takes the full 64 bits and
  // needs no narrower limit.
  const ScanText s(text);
  std::uint64_t v = 0;
  bool outOfRange = false;
  if (tq::platform::ParseCUInt64(s.c_str(), 10, v, outOfRange) == 0) Fail(kStringToValueFailed);
  if (outOfRange) Fail(kValueOutOfRange);
  target = v;
}

void to_value(const tqstring& text, float& target) {
  const ScanText s(text);
  float v = 0;
  if (!tq::platform::ScanCFloat(s.c_str(), v)) Fail(kStringToValueFailed);
  target = v;
}

void to_value(const tqstring& text, double& target) {
  const ScanText s(text);
  double v = 0;
  if (!tq::platform::ScanCDouble(s.c_str(), v)) Fail(kStringToValueFailed);
  target = v;
}

// The sign and range rules of ScanUnsigned32 hold here too: "ff" gives 255, and "1FFFFFFFF" is out
// of range.
void to_hex_value(const tqstring& text, std::uint32_t& target) { target = ScanUnsigned32(text, 16); }

void to_value(const tqstring& text, std::int32_t& target, const tqstring& locale) {
  LocaleScan(text, target, locale);
}
void to_value(const tqstring& text, std::uint32_t& target, const tqstring& locale) {
  LocaleScan(text, target, locale);
}
void to_value(const tqstring& text, double& target, const tqstring& locale) {
  LocaleScan(text, target, locale);
}
void to_value(const tqstring& text, long double& target, const tqstring& locale) {
  LocaleScan(text, target, locale);
}

void to_value(const tqstring& text, bool& target, const tqstring& locale) {
  const std::locale loc = NamedLocale(locale);
  std::wistringstream ss(WidenUnits(text.view()));
  ss.imbue(loc);
  // The first attempt is numeric and accepts 0 and 1 only; any other number sets failbit.
  ss.unsetf(std::ios_base::skipws | std::ios_base::boolalpha);
  bool v = false;
  ss >> v;
  // The stream extracts nothing more until its failure state is cleared, so that comes before the
  // second attempt. For "2" the digit is already consumed, no name is left to read, and the
  // conversion fails.
  if (ss.fail()) {
    // Again from where the digits stopped, now as the locale's names.
    ss.clear();
    ss.setf(std::ios_base::boolalpha);
    ss >> v;
    if (ss.fail()) Fail(kStringToValueFailed);
  }
  target = v;
}

// ---- Other string types -------------------------------------------------------

std::string to_narrow(const tqstring& text) { return to_ansi(text); }
std::string to_narrow(const char16_t* text, int count) {
  // A negative count means the text ends at its NUL; otherwise exactly count units are taken, NULs
  // included. to_wide for char16_t text follows the same rule.
  const std::size_t n =
      count < 0 ? std::char_traits<char16_t>::length(text) : static_cast<std::size_t>(count);
  return tq::platform::WideToAnsi(text, n);
}
std::string to_narrow(char16_t c) { return tq::platform::WideToAnsi(&c, 1); }
std::string to_narrow_utf8(const tqstring& text) { return to_utf8(text); }
std::u16string to_wide(const tqstring& text) { return text.wstr(); }
std::u16string to_wide(const char* text, int count) { return from_ansi(text, count).wstr(); }
std::u16string to_wide(const char16_t* text, int count) {
  const std::size_t n =
      count < 0 ? std::char_traits<char16_t>::length(text) : static_cast<std::size_t>(count);
  return std::u16string(text, n);
}

// ---- Formatting -----------------------------------------------------------------

namespace detail {

tqstring FormatStrings(std::u16string_view format, const std::u16string_view* args, std::size_t count) {
  CheckFormat(format);
  boost::wformat f(WidenUnits(format));
  // Arguments go in until every placeholder has one; the rest are not read.
  for (std::size_t i = 0; i < count; ++i) {
    f % WidenUnits(args[i]);
    // Feeding an argument beyond the last placeholder would make boost throw too_many_args: with
    // "%1% %2%" and three arguments, the loop stops after the second. Too few arguments make str()
    // below throw too_few_args.
    if (f.remaining_args() == 0) break;
  }
  return NarrowUnits(f.str());
}

tqstring FormatNarrowStrings(std::string_view format, const std::string_view* args, std::size_t count) {
  std::u16string fmt = from_ansi(format.data(), static_cast<int>(format.size())).wstr();
  std::vector<tqstring> wide;
  wide.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    wide.push_back(from_ansi(args[i].data(), static_cast<int>(args[i].size())));
  }
  // The views point into the strings held by wide, so they are taken only after that vector is
  // complete, and it must outlive the FormatStrings call.
  std::vector<std::u16string_view> views;
  views.reserve(count);
  for (const tqstring& w : wide) views.push_back(w.view());
  return FormatStrings(fmt, views.data(), count);
}

}  // namespace detail
}  // namespace misc
