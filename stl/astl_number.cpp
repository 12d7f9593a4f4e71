#include "stl/astl_number.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace cadcam {
namespace detail {

// Decimals of few digits, the bulk of STL files: a significand exact in T
// scaled by an exact power of ten takes one correctly rounded operation,
// the value std::from_chars gives. False for every other text.
template <class T>
struct ShortDecimal;
template <>
struct ShortDecimal<float> {
  static constexpr std::uint64_t kMaxSignificand = std::uint64_t{1} << 24;
  static constexpr int kMaxScale = 10;
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
};
template <>
struct ShortDecimal<double> {
  static constexpr std::uint64_t kMaxSignificand = std::uint64_t{1} << 53;
  static constexpr int kMaxScale = 22;
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};

// The decimal digits from p on: appended to significand, counted in digits.
inline const char* ReadDigits(const char* p, const char* end, std::uint64_t& significand, int& digits) {
  const char* const first = p;
  std::uint64_t v = significand;
  for (; p != end; ++p) {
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
  using Limits = ShortDecimal<T>;
  if (end - p != 12 || p[1] != '.' || (p[8] | 0x20) != 'e' || (p[9] != '+' && p[9] != '-')) return false;
  const auto digit = [p](int k) { return std::uint32_t{static_cast<unsigned char>(p[k])} - 0x30u; };
  const std::uint32_t a = digit(0), b = digit(2), c = digit(3), d = digit(4), e = digit(5), f = digit(6),
                      g = digit(7), h = digit(10), i = digit(11);
  // Each is a digit when none has a value above 9 (bytes below '0' wrap to large values).
  if ((a | b | c | d | e | f | g | h | i) > 15 || a > 9 || b > 9 || c > 9 || d > 9 || e > 9 || f > 9 ||
      g > 9 || h > 9 || i > 9)
    return false;
  const std::uint64_t significand =
      std::uint64_t{a} * 1000000 + b * 100000 + c * 10000 + d * 1000 + e * 100 + f * 10 + g;
  const int exponent = static_cast<int>(h * 10 + i);
  const int scale = (p[9] == '-' ? -exponent : exponent) - 6;
  if (scale < -Limits::kMaxScale || scale > Limits::kMaxScale) return false;
  const T magnitude = scale < 0 ? static_cast<T>(significand) / Limits::kPowers[-scale]
                                : static_cast<T>(significand) * Limits::kPowers[scale];
  value = negative ? -magnitude : magnitude;
  return true;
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
    if (exponentDigits == 0 || exponentDigits > 4) return false;
    scale += negativeExponent ? -static_cast<int>(exponent) : static_cast<int>(exponent);
  }
  if (p != end || scale < -Limits::kMaxScale || scale > Limits::kMaxScale) return false;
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
  if (r.ec == std::errc() && r.ptr == end && begin != end) {
    value = fast;
    return;
  }
  stream.clear();
  stream.str(std::string(begin, end));
  stream >> value;
}

template void ConvertSTLNumber<float>(const char*, const char*, std::istringstream&, float&);
template void ConvertSTLNumber<double>(const char*, const char*, std::istringstream&, double&);

}  // namespace detail
}  // namespace cadcam
