// cadcam::detail::ConvertSTLNumber: the value of an ASCII STL number text as
// the "C" locale's formatted stream extraction of a T gives it (0 and no
// error for a text it cannot read). Text that std::from_chars reads whole
// and in range takes that path, which rounds the same way; all else goes
// through the stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "runtime/always_inline.h"

namespace cadcam {
namespace detail {

// Decimals of few digits, the bulk of STL files: a significand exact in T
// scaled by an exact power of ten takes one correctly rounded operation,
// the value std::from_chars gives.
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

// Whether each byte of the word is a decimal digit.
TQ_ALWAYS_INLINE inline bool AllDigits(std::uint64_t word) {
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kThree = 0x3030303030303030u,
                          kSix = 0x0606060606060606u;
  // '0'..'9' keep their high nibble 3 when 6 is added; ':' and above do not.
  return (word & kHigh) == kThree && ((word + kSix) & kHigh) == kThree;
}

// Whether the bytes at q (16 of them readable) begin with the shape C's %e
// writes: d.dddddde+dd or d.dddddde-dd.
TQ_ALWAYS_INLINE inline bool IsExponentForm(const unsigned char* q) {
  // One branch for the whole test: the signs of a file's numbers follow no pattern.
  unsigned char head[8];
  std::memcpy(head, q, 8);
  head[1] = '0';
  std::uint64_t word;
  std::memcpy(&word, head, 8);
  std::uint16_t exponent;
  std::memcpy(&exponent, q + 10, 2);
  // One branch for the whole shape: the tests are combined as integers.
  return (unsigned{q[1] == '.'} & unsigned{q[8] == 'e'} & (unsigned{q[9] == '+'} | unsigned{q[9] == '-'}) &
          unsigned{AllDigits(word)} & unsigned{AllDigits(std::uint64_t{exponent} | 0x3030303030300000u)}) != 0u;
}

// The value of the %e shape at q (its digits and exponent sign checked; a
// '-' before it when negative), correctly rounded. False where the scale
// leaves the range of one exact operation.
template <class T>
TQ_ALWAYS_INLINE inline bool ExponentFormValue(const unsigned char* q, bool negative, T& value) {
  using Limits = ShortDecimal<T>;
  const auto digit = [q](int k) { return std::uint32_t{q[k]} - 0x30u; };
  const std::uint32_t significand = digit(0) * 1000000 + digit(2) * 100000 + digit(3) * 10000 +
                                    digit(4) * 1000 + digit(5) * 100 + digit(6) * 10 + digit(7);
  const int exponent = static_cast<int>(digit(10) * 10 + digit(11));
  // Signs without branches: they follow no pattern.
  const int negativeExponent = q[9] == '-';
  const int scale = (exponent ^ -negativeExponent) + negativeExponent - 6;
  if (scale < -Limits::kMaxScale || scale > Limits::kMaxScale) return false;
  // One of the two powers is 1, so this is the one rounding of a product or
  // a quotient; the sign's factor is exact.
  static constexpr T kSigns[] = {T(1), T(-1)};
  value = static_cast<T>(significand) * Limits::kPowers[std::max(scale, 0)] /
          Limits::kPowers[std::max(-scale, 0)] * kSigns[negative];
  return true;
}

// stream: imbued with the classic locale; its state and text are replaced.
template <class T>
void ConvertSTLNumber(const char* begin, const char* end, std::istringstream& stream, T& value);
template <class T>
void ConvertSTLNumber(const std::vector<char>& text, std::istringstream& stream, T& value) {
  ConvertSTLNumber(text.data(), text.data() + text.size(), stream, value);
}

extern template void ConvertSTLNumber<float>(const char*, const char*, std::istringstream&, float&);
extern template void ConvertSTLNumber<double>(const char*, const char*, std::istringstream&, double&);

}  // namespace detail
}  // namespace cadcam
