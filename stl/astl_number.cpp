/*
 * Converts number text by the cheapest method that can take it. ConvertSTLNumber tries
 * ReadShortDecimal, which tests the fixed exponent form first, then std::from_chars, and last the
 * caller's string stream.
 */
#include "stl/astl_number.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace cadcam {
namespace detail {

// The decimal digits from p on: appended to significand, counted in digits.
inline const char* ReadDigits(const char* p, const char* end, std::uint64_t& significand, int& digits) {
  const char* const first = p;
  std::uint64_t v = significand;
  for (; p != end; ++p) {
    // Characters below '0' wrap to large unsigned values, so one comparison rejects both sides.
    const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (d > 9) break;
    v = v * 10 + d;
  }
  significand = v;
  digits += static_cast<int>(p - first);
  return p;
}

// The shape C's %e writes, d.dddddde+dd or with '-' in front or in the
// exponent: seven digits and a two-digit exponent at fixed places, read
// without a loop. False for anything else.
template <class T>
bool ReadExponentForm(const char* p, const char* end, bool negative, T& value) {
  // Setting bit 0x20 turns 'E' into 'e', so both are accepted. 1.250000e+01 has the required 12
  // characters.
  if (end - p != 12 || p[1] != '.' || (p[8] | 0x20) != 'e' || (p[9] != '+' && p[9] != '-')) return false;
  const auto* q = reinterpret_cast<const unsigned char*>(p);
  for (int k : {0, 2, 3, 4, 5, 6, 7, 10, 11}) {
    if (static_cast<unsigned>(q[k]) - unsigned{'0'} > 9) return false;
  }
  return ExponentFormValue(q, negative, value);
}

template <class T>
bool ReadShortDecimal(const char* p, const char* end, T& value) {
  using Limits = ShortDecimal<T>;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  if (ReadExponentForm(p, end, negative, value)) return true;
  std::uint64_t significand = 0;
  int digits = 0;
  p = ReadDigits(p, end, significand, digits);
  int scale = 0;
  if (p != end && *p == '.') {
    const int whole = digits;
    p = ReadDigits(p + 1, end, significand, digits);
    // For 12.5 the significand becomes 125 with whole 2 and digits 3, so scale is -1 and the
    // result is 125 / kPowers[1].
    scale = whole - digits;
  }
  // Beyond 19 digits the significand may have wrapped.
  if (digits == 0 || digits > 19 || significand > Limits::kMaxSignificand) return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negativeExponent = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    std::uint64_t exponent = 0;
    int exponentDigits = 0;
    p = ReadDigits(p, end, exponent, exponentDigits);
    // Four digits at most keep the exponent well within int.
    if (exponentDigits == 0 || exponentDigits > 4) return false;
    scale += negativeExponent ? -static_cast<int>(exponent) : static_cast<int>(exponent);
  }
  if (p != end || scale < -Limits::kMaxScale || scale > Limits::kMaxScale) return false;
  // Negative scales divide, because fractions such as 0.1 have no exact binary form to multiply
  // by.
  const T magnitude = scale < 0 ? static_cast<T>(significand) / Limits::kPowers[-scale]
                                : static_cast<T>(significand) * Limits::kPowers[scale];
  value = negative ? -magnitude : magnitude;
  return true;
}

template <class T>
void ConvertSTLNumber(const char* begin, const char* end, std::istringstream& stream, T& value) {
  if (ReadShortDecimal(begin, end, value)) return;
  T fast{};
  const std::from_chars_result r = std::from_chars(begin, end, fast, std::chars_format::general);
  // from_chars may stop early, so the whole text must be used. It also rejects a leading '+',
  // which leaves +1.5 to the stream.
  if (r.ec == std::errc() && r.ptr == end && begin != end) {
    value = fast;
    return;
  }
  // The stream is reused; an eofbit or failbit from the previous number would make this extraction
  // fail.
  stream.clear();
  stream.str(std::string(begin, end));
  stream >> value;
}

template void ConvertSTLNumber<float>(const char*, const char*, std::istringstream&, float&);
template void ConvertSTLNumber<double>(const char*, const char*, std::istringstream&, double&);

}  // namespace detail
}  // namespace cadcam
