/*
 * Pins down the conversions between values and text, and misc::format on top of Boost.Format. Most
 * tests walk a table of rows and compare the text, the value or the error code; where a conversion
 * fails, many also check that the target kept its old content. Floating-point input is held
 * against the C library as well: CScan runs swscanf, and ConvertsAsTheScan compares its result
 * with to_value bit by bit. The format tests call through FormatWith and read the positions and
 * counts from Boost's exceptions. One test switches the locale of the whole process and has to put
 * it back for the tests that follow.
 */
#include "runtime/conversion.h"

#include <gtest/gtest.h>

#include <boost/format.hpp>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/exception.h"
#include "tests/support/tq_test.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using misc::tqstring;
using tqtest::U;

namespace {

// The tests pair these messages with fixed codes: 2576 with the first, 2579 with the second and
// 8006 with the third.
constexpr const char* kToStringFailed = "Conversion from value to string failed";
constexpr const char* kToValueFailed = "Conversion from string to value failed";
constexpr const char* kOutOfRange = "Value is out of range";

// glibc's newlocale keeps a copy of LOCPATH it never frees.
struct IgnoreLeaksOfLocpath {
#if defined(__SANITIZE_ADDRESS__)
  // Leak recording is off from here to the destructor, so the object has to be alive while the
  // named locales are created. Without the address sanitizer the struct is empty.
  IgnoreLeaksOfLocpath() { __lsan_disable(); }
  ~IgnoreLeaksOfLocpath() { __lsan_enable(); }
#endif
};

TEST(FromValue, Integers) {
  EXPECT_EQ(misc::from_value(std::int64_t(-5)), U("-5"));
  EXPECT_EQ(misc::from_value(-5), U("-5"));
  // A char is converted as a number here; from_char below gives the character.
  EXPECT_EQ(misc::from_value('A'), U("65"));
  // 0xE9 is 233, and as a signed char 233 - 256 = -23.
  EXPECT_EQ(misc::from_value(static_cast<char>(0xE9)), U("-23"));
  EXPECT_EQ(misc::from_value(std::int16_t(-32768)), U("-32768"));
  EXPECT_EQ(misc::from_value(std::uint16_t(65535)), U("65535"));
  EXPECT_EQ(misc::from_value(std::numeric_limits<std::int32_t>::min()), U("-2147483648"));
  EXPECT_EQ(misc::from_value(std::uint32_t(4294967295u)), U("4294967295"));
  EXPECT_EQ(misc::from_value(std::numeric_limits<std::int64_t>::min()), U("-9223372036854775808"));
  EXPECT_EQ(misc::from_value(std::numeric_limits<std::uint64_t>::max()), U("18446744073709551615"));
  EXPECT_EQ(misc::from_value(-7LL), U("-7"));
  EXPECT_EQ(misc::from_value(7ULL), U("7"));
  EXPECT_EQ(misc::from_char('A'), U("A"));
  // The char is sign-extended to 16 bits, so 0xE9 becomes 0xFFE9 and not U+00E9. The conversion of
  // a whole std::string, in contrast, maps the same byte to U+00E9.
  EXPECT_EQ(misc::from_char(static_cast<char>(0xE9)), tqstring(1, char16_t(0xFFE9)));
  EXPECT_EQ(misc::from_char(u'\u20AC'), U("\u20AC"));
}

TEST(FromValue, FixedPoint) {
  struct Case {
    double value;
    std::uint16_t precision;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {2.5, 3, "2.500"},
      {2.5, 0, "2.500000"},
      {-0.0, 1, "-0.0"},
      {1e21, 1, "1000000000000000000000.0"},
      {1.0 / 3, 20, "0.33333333333333331483"},
      {INFINITY, 2, "inf"},
      {-INFINITY, 0, "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(misc::from_value(c.value, c.precision), U(c.text)) << c.value << " p" << c.precision;
  }
  // A float is widened to double first: no rounding to float digits.
  EXPECT_EQ(misc::from_value(0.1f, 10), U("0.1000000015"));
  EXPECT_EQ(misc::from_value(0.1f), U("0.100000"));
}

TEST(FromValue, TooLongTextThrowsOrFallsBack) {
  // 1e300 has 301 digits before the point; with the point and 1000 decimals the text would need
  // 1302 characters.
  EXPECT_TQ_THROW(misc::from_value(1e300, 1000), tqmiscException, 2576, kToStringFailed);
  EXPECT_TQ_THROW(misc::from_value(-1e38f, 65535), tqmiscException, 2576, kToStringFailed);
  EXPECT_TQ_THROW(misc::from_value_trimmed(1e300, 1000), tqmiscException, 2576, kToStringFailed);
  // With the third argument given, text that is too long yields a zero instead of an exception:
  // 0.0 for false, 0 for true.
  EXPECT_EQ(misc::from_value(1e300, 1000, false), U("0.0"));
  EXPECT_EQ(misc::from_value(1e300, 1000, true), U("0"));
  // 1023 characters still fit, 1024 do not.
  EXPECT_EQ(misc::from_value(1.0, 1021).size(), 1023u);
  EXPECT_TQ_THROW(misc::from_value(1.0, 1022), tqmiscException, 2576, kToStringFailed);
  EXPECT_EQ(misc::from_value(2.5f, 3, true), U("2.5"));
  // The flag trims at precision 0 too, while from_value_trimmed leaves 2.500000 for the same
  // value.
  EXPECT_EQ(misc::from_value(2.5, 0, true), U("2.5"));
  EXPECT_EQ(misc::from_value(100.0, 2, true), U("100"));
}

TEST(FromValue, Trimmed) {
  struct Case {
    double value;
    std::uint16_t precision;
    const char* text;
  } cases[] = {
      {2.5, 3, "2.5"},   {3.0, 2, "3"},       {0.0, 3, "0"},
      {100.0, 2, "100"}, {-1.25, 4, "-1.25"}, {2.5, 0, "2.500000"},  // precision 0 is not trimmed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(misc::from_value_trimmed(c.value, c.precision), U(c.text)) << c.value << " p" << c.precision;
  }
}

// Zeros are cut only behind a decimal point, so 100 and 000 stay whole. When no decimal is left
// the point goes too: 10.0 becomes 10.
TEST(TrimTrailingZeros, Text) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"10.50", "10.5"}, {"10.0", "10"},   {"100", "100"}, {"", ""},       {"000", "000"},
      {"0.0", "0"},      {"2.500", "2.5"}, {"1.5", "1.5"}, {"abc", "abc"},
  };
  for (const Case& c : cases) {
    tqstring s = U(c.in);
    EXPECT_NO_THROW(misc::TrimTrailingZeros(s)) << c.in;
    EXPECT_EQ(s, U(c.out)) << c.in;
  }
}

// The result counts the trailing zeros passed over, not the units removed. 3.000 answers 3 but
// loses 4 units, as the point goes too; 100 answers 2 and loses none. A caller can't derive the
// new length from it.
TEST(TrimTrailingZeros, Buffer) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
    std::size_t skipped;
  } cases[] = {
      {u"2.500", u"2.5", 2}, {u"3.000", u"3", 3}, {u"0.000", u"0", 3},
      {u"000", u"000", 3},   {u"100", u"100", 2}, {u"1.25", u"1.25", 0},
  };
  for (const Case& c : cases) {
    // copy brings no terminator, so the zeroed buffer supplies it. It has to stay longer than the
    // longest row.
    char16_t buf[16] = {};
    const std::size_t n = std::char_traits<char16_t>::length(c.in);
    std::char_traits<char16_t>::copy(buf, c.in, n);
    EXPECT_EQ(misc::TrimTrailingZeros(buf, n), c.skipped) << tqstring(c.in);
    EXPECT_EQ(tqstring(buf), tqstring(c.out)) << tqstring(c.in);
  }
}

TEST(FromValue, PaddedHexAndByteSize) {
  EXPECT_EQ(misc::from_value_padded(7, 3), U("007"));
  EXPECT_EQ(misc::from_value_padded(12345, 3), U("12345"));
  EXPECT_EQ(misc::from_value_padded(0, 0), U("0"));
  EXPECT_EQ(misc::from_hex_value(255), U("0x000000ff"));
  EXPECT_EQ(misc::from_hex_value(0xDEADBEEF), U("0xdeadbeef"));
  // Zero gets no 0x, but the width of ten still holds, so the text is ten zeros. This matches
  // printf's # flag, which adds no prefix to a zero.
  EXPECT_EQ(misc::from_hex_value(0), U("0000000000"));

  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.00 Bytes"},
      {512, "512.00 Bytes"},
      {1023, "1023.00 Bytes"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048576, "1.00 MB"},
      {3 * 1073741824ull, "3.00 GB"},
      {std::numeric_limits<std::uint64_t>::max(), "17179869184.00 GB"},
  };
  // GB is the largest unit. The maximum, just under 2^64 bytes, divided by 2^30 rounds to 2^34 =
  // 17179869184.00 GB. The step to the next unit comes at exactly 1024, so 1023 is still shown in
  // bytes.
  for (const Case& c : cases) EXPECT_EQ(misc::format_byte_size(c.bytes), U(c.text)) << c.bytes;
}

TEST(FromValue, TextForms) {
  EXPECT_EQ(misc::from_value(std::string("a\xE9")), U("a\u00E9"));
  // A string object keeps its length, so the NUL in the middle is carried over.
  EXPECT_EQ(misc::from_value(std::string("a\0b", 3)), tqstring(u"a\0b", 3));
  // Narrow text is read as ANSI: byte 0x80 is the euro sign, not U+0080.
  EXPECT_EQ(misc::from_value("\x80"), U("\u20AC"));
  EXPECT_EQ(misc::from_value(std::u16string(u"x\0y", 3)), tqstring(u"x\0y", 3));
  EXPECT_EQ(misc::from_value(u"xy"), U("xy"));
  EXPECT_EQ(misc::from_value(u"xyz", 2), U("xy"));
  // A length of -1 means up to the terminator.
  EXPECT_EQ(misc::from_value(u"xyz", -1), U("xyz"));
}

TEST(ToValue, Integers) {
  int i = 0;
  misc::to_value(U(" 42"), i);
  EXPECT_EQ(i, 42);
  // Reading ends at the first unit that can't continue the number; what follows is no error.
  misc::to_value(U("42abc"), i);
  EXPECT_EQ(i, 42);
  misc::to_value(U("\t\n-17"), i);
  EXPECT_EQ(i, -17);
  misc::to_value(U("+8"), i);
  EXPECT_EQ(i, 8);
  misc::to_value(U("-2147483648"), i);
  EXPECT_EQ(i, std::numeric_limits<int>::min());
  misc::to_value(tqstring(100, u' ') + u"77", i);  // longer than the scan's stack buffer
  EXPECT_EQ(i, 77);

  std::int16_t s = 0;
  misc::to_value(U("-32768"), s);
  EXPECT_EQ(s, -32768);
  std::uint16_t us = 0;
  misc::to_value(U("65535"), us);
  EXPECT_EQ(us, 65535);

  std::uint32_t u = 0;
  misc::to_value(U("-1"), u);  // C's wrap for unsigned targets
  EXPECT_EQ(u, 0xFFFFFFFFu);
  misc::to_value(U("4294967295"), u);
  EXPECT_EQ(u, 0xFFFFFFFFu);

  std::int64_t l = 0;
  misc::to_value(U("-9223372036854775808"), l);
  EXPECT_EQ(l, std::numeric_limits<std::int64_t>::min());
  std::uint64_t ul = 0;
  misc::to_value(U("18446744073709551615"), ul);
  EXPECT_EQ(ul, std::numeric_limits<std::uint64_t>::max());
  misc::to_value(U("-1"), ul);
  EXPECT_EQ(ul, std::numeric_limits<std::uint64_t>::max());
  long long ll = 0;
  misc::to_value(U("-3"), ll);
  EXPECT_EQ(ll, -3);
  EXPECT_EQ(misc::to_value<unsigned>(U("12")), 12u);

  char c = 0;
  // A char target takes the first unit as it is, without skipping whitespace, so the result is the
  // space and not the x.
  misc::to_value(U(" x"), c);
  EXPECT_EQ(c, ' ');
  misc::to_value(U("\u00E9"), c);
  EXPECT_EQ(c, static_cast<char>(0xE9));
}

// Failures leave the target as it was.
TEST(ToValue, FailuresThrowAndKeepTheTarget) {
  struct Case {
    const char* name;
    const char* text;
    int code;
  };
  // 4294967297 is 2^32 + 1 and would be 1 if cut to 32 bits. The row shows that the range is
  // judged on the full number. Text without any digit is 2579, a number that doesn't fit is 8006.
  const Case signedCases[] = {
      {"empty", "", 2579},
      {"no digits", "abc", 2579},
      {"sign only", "-", 2579},
      {"space after sign", "- 5", 2579},
      {"non-ASCII digit", "\u0661", 2579},
      {"above int32", "4294967297", 8006},
      {"below int32", "-2147483649", 8006},
      {"above int64", "99999999999999999999", 8006},
  };
  for (const Case& c : signedCases) {
    std::int32_t v = 99;
    EXPECT_TQ_THROW(misc::to_value(U(c.text), v), tqmiscException, c.code,
                    c.code == 8006 ? kOutOfRange : kToValueFailed);
    EXPECT_EQ(v, 99) << c.name;
  }
  // Although -1 wraps for this type, -4294967296 is refused: its magnitude needs more than 32
  // bits, and cut to 32 bits it would silently become 0.
  const Case unsignedCases[] = {
      {"empty", "", 2579},
      {"above uint32", "4294967297", 8006},
      {"negative beyond 32 bits", "-4294967296", 8006},
      {"above uint64", "18446744073709551616", 8006},
  };
  for (const Case& c : unsignedCases) {
    std::uint32_t v = 99;
    EXPECT_TQ_THROW(misc::to_value(U(c.text), v), tqmiscException, c.code,
                    c.code == 8006 ? kOutOfRange : kToValueFailed);
    EXPECT_EQ(v, 99u) << c.name;
  }
  // 65536 would be 0 after a cut to 16 bits.
  const Case shortCases[] = {
      {"40000", "40000", 8006},
      {"-32769", "-32769", 8006},
      {"wraps past 16 bits", "65536", 8006},
      {"x", "x", 2579},
  };
  for (const Case& c : shortCases) {
    std::int16_t v = 99;
    EXPECT_TQ_THROW(misc::to_value(U(c.text), v), tqmiscException, c.code,
                    c.code == 8006 ? kOutOfRange : kToValueFailed);
    EXPECT_EQ(v, 99) << c.name;
  }
  // The 16-bit unsigned type doesn't wrap: -1 is out of range here, while the 32-bit and 64-bit
  // types turn it into their maximum.
  for (const char* text : {"-1", "65536", "4294967297"}) {
    std::uint16_t v = 99;
    EXPECT_TQ_THROW(misc::to_value(U(text), v), tqmiscException, 8006, kOutOfRange);
    EXPECT_EQ(v, 99) << text;
  }
  std::uint64_t ul = 99;
  EXPECT_TQ_THROW(misc::to_value(U("18446744073709551616"), ul), tqmiscException, 8006, kOutOfRange);
  EXPECT_EQ(ul, 99u);
  std::int64_t l = 99;
  EXPECT_TQ_THROW(misc::to_value(U("-9223372036854775809"), l), tqmiscException, 8006, kOutOfRange);
  EXPECT_EQ(l, 99);
  char c = 'k';
  EXPECT_TQ_THROW(misc::to_value(U(""), c), tqmiscException, 2579, kToValueFailed);
  // U+4E00 has no ANSI character, so a char can't hold it. This counts as a failed conversion, not
  // as a range error.
  EXPECT_TQ_THROW(misc::to_value(U("\u4E00"), c), tqmiscException, 2579, kToValueFailed);
  EXPECT_EQ(c, 'k');
  double d = 1.5;
  EXPECT_TQ_THROW(misc::to_value(U("."), d), tqmiscException, 2579, kToValueFailed);
  EXPECT_TQ_THROW(misc::to_value(U(""), d), tqmiscException, 2579, kToValueFailed);
  EXPECT_EQ(d, 1.5);
}

TEST(ToValue, FloatingPoint) {
  // Rounded once to float: through double this would round to 1.
  EXPECT_EQ(misc::to_value<float>("1.000000059604644775390625867"), std::nextafter(1.0f, 2.0f));
  // This text is exactly 1 + 2^-24, halfway between 1 and the next float, and the tie goes to the
  // even 1. The extra digits 867 above lift the value past the middle, but a double is too coarse
  // to keep them.
  EXPECT_EQ(misc::to_value<float>("1.000000059604644775390625"), 1.0f);
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"0.1", 0.1}, {" -2.5e3xyz", -2500.0}, {"1e-320", 1e-320}, {"12abc", 12.0},
      {"+.5", 0.5}, {"0x1p4", 16.0},         {"1e", 1.0},        {"2.5\u00E9", 2.5},
  };
  for (const Case& c : cases) EXPECT_EQ(misc::to_value<double>(U(c.text)), c.value) << c.text;
  // 200 zeros behind the point put the 1 at decimal place 201. Such a long text must be read to
  // its end, or the result would be 0.
  EXPECT_EQ(misc::to_value<double>(U("0.") + tqstring(200, u'0') + u"1"), 1e-201);
  EXPECT_TRUE(std::isinf(misc::to_value<double>(U("inf"))));
  EXPECT_TRUE(std::isnan(misc::to_value<float>(U("nan"))));
}

// What the C library's wide formatted scan makes of the text: "%f" or "%lf".
template <class T>
bool CScan(std::u16string_view text, T& value) {
  // c_str() makes the scan stop at an embedded NUL, which is also what the rows expect of
  // to_value.
  const std::wstring wide(text.begin(), text.end());  // one unit per wchar_t
  if constexpr (std::is_same_v<T, float>) {
    // The scan answers 0 for text that doesn't match and EOF for text that ends too early;
    // comparing with 1 treats both as no conversion.
    return std::swscanf(wide.c_str(), L"%f", &value) == 1;
  } else {
    return std::swscanf(wide.c_str(), L"%lf", &value) == 1;
  }
}

template <class T>
auto Bits(T v) {
  // Comparing bits separates -0.0 from 0.0, which == calls equal, and lets two equal NaNs match,
  // which == never does.
  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t> b;
  std::memcpy(&b, &v, sizeof v);
  return b;
}

// The text with its control and non-ASCII units escaped, for messages.
std::string Shown(std::u16string_view text) {
  std::string out = "\"";
  for (const char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

// to_value of the text into T agrees with the scan: the same bits, or 2579
// with the target untouched where the scan converts nothing.
template <class T>
::testing::AssertionResult ConvertsAsTheScan(std::u16string_view text) {
  // 99.5 is exact in float and double, so an untouched target can be recognised by its bits. Both
  // variables start from it.
  T scanned = T(99.5);
  const bool converts = CScan(text, scanned);
  T got = T(99.5);
  try {
    misc::to_value(tqstring(std::u16string(text)), got);
  } catch (const tqmiscException& e) {
    // The order matters: a throw is wrong whenever the scan converts, whatever the code. Only when
    // the scan refuses the text are the code and the target looked at. Exceptions of other types
    // are not caught and fail the calling test.
    if (converts) return ::testing::AssertionFailure() << Shown(text) << ": threw " << e.GetErrorCode();
    if (e.GetErrorCode() != 2579 || Bits(got) != Bits(T(99.5)))
      return ::testing::AssertionFailure()
             << Shown(text) << ": code " << e.GetErrorCode() << ", target " << got;
    return ::testing::AssertionSuccess();
  }
  // Reached only when to_value returned normally, so a text that the scan refuses is a failure
  // here even if the target still holds 99.5.
  if (!converts)
    return ::testing::AssertionFailure() << Shown(text) << ": gave " << got << ", the scan refuses it";
  if (Bits(got) != Bits(scanned))
    return ::testing::AssertionFailure() << Shown(text) << ": gave " << got << ", the scan " << scanned;
  return ::testing::AssertionSuccess();
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Texts into float and double as the scan reads them; each row says what the
// scan makes of it, and the test holds the row against swscanf too.
TEST(ToValue, FloatingPointAsTheFormattedScan) {
  using namespace std::string_literals;
  struct Case {
    std::u16string text;
    bool converts;
    double value;  // as a double
  };
  // The s suffix keeps the full length of a literal, so \000 puts a NUL into the text. In the next
  // to last row the scan reads 4 and the 2 behind the NUL is not seen; in the last one nothing
  // stands before the NUL, so nothing converts.
  const Case cases[] = {
      // A hexadecimal prefix needs a digit or a '.' after it.
      {u"0x"s, false, 0},
      {u"-0x"s, false, 0},
      {u"+0X"s, false, 0},
      {u"0xp1"s, false, 0},
      {u"0x+"s, false, 0},
      {u"0xg"s, false, 0},
      {u" 0x "s, false, 0},
      {u"0x."s, true, 0},
      {u"-0x."s, true, -0.0},
      {u"0x.p1"s, true, 0},
      {u"0x.1"s, true, 0.0625},
      {u"0x1p"s, true, 1},
      {u"0x1.8p+3"s, true, 12},
      {u"0X1P3"s, true, 8},
      {u"0x1e"s, true, 30},
      {u"00x1"s, true, 0},
      // "inf" and then an 'i' must be the whole "infinity".
      {u"infin"s, false, 0},
      {u"infi"s, false, 0},
      {u"infini"s, false, 0},
      {u"-infinit"s, false, 0},
      {u"INFINIT"s, false, 0},
      {u"infinitz"s, false, 0},
      {u"infix"s, false, 0},
      {u"in"s, false, 0},
      {u"inf"s, true, kInf},
      {u"infx"s, true, kInf},
      {u"infinity"s, true, kInf},
      {u"-Infinity"s, true, -kInf},
      {u"infinityi"s, true, kInf},
      {u"1e999"s, true, kInf},
      // "nan" alone: a "(...)" after it is not read, nor its payload.
      {u"nan"s, true, kNaN},
      {u"nan("s, true, kNaN},
      {u"nan()"s, true, kNaN},
      {u"nan(1)"s, true, kNaN},
      {u"NaN(0x8000)"s, true, kNaN},
      {u"-nan(5)"s, true, -kNaN},
      {u"nanx"s, true, kNaN},
      {u"na"s, false, 0},
      // Decimals: an unfinished exponent is left unread.
      {u"1e"s, true, 1},
      {u"1e+"s, true, 1},
      {u"1E-"s, true, 1},
      {u"1e5.3"s, true, 1e5},
      {u"-1e-999"s, true, -0.0},
      {u"1e-320"s, true, 1e-320},
      {u".5"s, true, 0.5},
      {u"5."s, true, 5},
      {u"."s, false, 0},
      {u".e1"s, false, 0},
      {u"-.e1"s, false, 0},
      {u"e1"s, false, 0},
      {u"+-1"s, false, 0},
      {u"-"s, false, 0},
      {u"- 5"s, false, 0},
      // Leading C whitespace only; the text ends at a NUL.
      {u" 42abc"s, true, 42},
      {u"\t\n\v\f\r7"s, true, 7},
      {u""s, false, 0},
      {u"   "s, false, 0},
      {u"\u00A042"s, false, 0},
      {u"\u300042"s, false, 0},
      {u"\u008542"s, false, 0},
      {u"\u0130nf"s, false, 0},
      {u"\u0661"s, false, 0},
      {u"2.5\u00E9"s, true, 2.5},
      {u"4\0002"s, true, 4},
      {u"\0002"s, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    double scanned = 0;
    // The row is checked against swscanf first, so a wrong row and a wrong to_value show up as
    // different failures.
    EXPECT_EQ(CScan(c.text, scanned), c.converts) << "the row disagrees with swscanf";
    EXPECT_TRUE(ConvertsAsTheScan<double>(c.text));
    EXPECT_TRUE(ConvertsAsTheScan<float>(c.text));
    // Refused texts have no value to compare; ConvertsAsTheScan has already checked their code and
    // target.
    if (!c.converts) continue;
    double d = 0;
    misc::to_value(tqstring(c.text), d);
    // The sign is checked apart from the value, because -0.0 == 0.0 holds and a NaN can't be
    // compared at all.
    EXPECT_EQ(std::signbit(d), std::signbit(c.value));
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(d)) << d;
    } else {
      EXPECT_EQ(d, c.value);
    }
  }
}

// Every short text over the letters numbers are made of, alone and after the
// starts the scan treats apart, reads as the scan reads it.
TEST(ToValue, EveryShortTextAsTheFormattedScan) {
  // 22 units give 1 + 22 + 484 + 10648 = 11155 texts of up to three units. With 11 starts that
  // makes 122705 texts, each read as double and as float. A further unit or a fourth position
  // raises the run time steeply.
  const std::u16string alphabet = u"019xX.pPeE+-inftay() \u00A0";
  std::vector<std::u16string> texts{u""};
  std::vector<std::u16string> level{u""};
  for (int length = 1; length <= 3; ++length) {
    std::vector<std::u16string> next;
    // level holds only the texts of the previous length, and each is extended by each unit; texts
    // gathers all lengths, the empty one included.
    for (const std::u16string& t : level) {
      for (const char16_t c : alphabet) next.push_back(t + c);
    }
    texts.insert(texts.end(), next.begin(), next.end());
    level.swap(next);
  }
  int failures = 0;
  for (const char16_t* start :
       {u"", u" ", u"-", u"1", u"1e", u"0x", u"-0x", u"0x1", u"inf", u"infinit", u"nan"}) {
    for (const std::u16string& rest : texts) {
      const std::u16string text = start + rest;
      const auto d = ConvertsAsTheScan<double>(text);
      const auto f = ConvertsAsTheScan<float>(text);
      if (!d) ADD_FAILURE() << d.message();
      if (!f) ADD_FAILURE() << "float " << f.message();
      failures += !d + !f;
      // ASSERT leaves the test, which keeps a general mismatch from printing many thousands of
      // messages.
      ASSERT_LT(failures, 20) << "stopped after 20 failures";
    }
  }
}

// Every prefix of a valid number text either converts or throws 2579.
TEST(ToValue, EveryTruncationOfValidText) {
  const std::u16string full = u" -1234.5e+3";
  for (std::size_t n = 0; n <= full.size(); ++n) {
    const tqstring text(full.substr(0, n));
    double d = 0;
    std::int32_t i = 0;
    std::uint32_t h = 0;
    // The three kinds read the same prefix as double, integer and hexadecimal. Each has its own
    // try round, so a throw from one doesn't skip the others.
    for (int kind = 0; kind < 3; ++kind) {
      try {
        if (kind == 0) misc::to_value(text, d);
        if (kind == 1) misc::to_value(text, i);
        if (kind == 2) misc::to_hex_value(text, h);
      } catch (const tqmiscException& e) {
        // Prefixes such as a lone space or sign hold no number and must give 2579. A range error
        // would fail here, as none of the prefixes is too large.
        EXPECT_EQ(e.GetErrorCode(), 2579) << n << " kind " << kind;
      }
    }
    // Only the complete text has its values checked. The integer stops at the point and is -1234,
    // while the double takes the exponent too: -1234.5 times 1000.
    if (n == full.size()) {
      EXPECT_EQ(d, -1234500.0);
      EXPECT_EQ(i, -1234);
    }
  }
}

TEST(ToValue, Hex) {
  for (const char* text : {"0x000000ff", "ff", "FF", "0XfF", " ff"}) {
    std::uint32_t v = 0;
    misc::to_hex_value(U(text), v);
    EXPECT_EQ(v, 255u) << text;
  }
  std::uint32_t v = 7;
  misc::to_hex_value(misc::from_hex_value(0xDEADBEEF), v);
  EXPECT_EQ(v, 0xDEADBEEFu);
  // The value becomes 0xFFD = 4093; the d is not taken for a format letter or a suffix.
  misc::to_hex_value(U("ffd"), v);  // a d after the digits is a digit
  EXPECT_EQ(v, 0xFFDu);
  v = 7;
  EXPECT_TQ_THROW(misc::to_hex_value(U("zz"), v), tqmiscException, 2579, kToValueFailed);
  // Nine digits: 100000000 is 2^32, one above the largest 32-bit value. The 7 must survive both
  // failures.
  EXPECT_TQ_THROW(misc::to_hex_value(U("100000000"), v), tqmiscException, 8006, kOutOfRange);
  EXPECT_EQ(v, 7u);
}

// The host may switch its C locale; the plain forms keep '.'.
TEST(Conversion, IndependentOfTheProcessLocale) {
  const std::string dir = tqtest::MakeTempDir("locale");
  const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  // The German locale is built in the temporary folder, so the test doesn't depend on the locales
  // installed. Without a working localedef it is skipped.
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE";
  const char* old = std::getenv("LOCPATH");
  // The old value is copied at once, because the pointer from getenv may no longer be valid after
  // setenv.
  const std::string saved = old ? old : "";
  setenv("LOCPATH", dir.c_str(), 1);
  const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (!set) {
    // GTEST_SKIP returns from the test, so LOCPATH has to be restored before it. A null old means
    // that the variable was not set and must be removed, not set to an empty text.
    old ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
    GTEST_SKIP() << "de_DE not usable";
  }
  EXPECT_EQ(misc::from_value(2.5, 2), U("2.50"));
  EXPECT_EQ(misc::to_value<double>(U("2.5")), 2.5);
  // The comma ends the number even though the process locale is now German, so only the 0 is read.
  EXPECT_EQ(misc::to_value<float>(U("0,5")), 0.0f);
  // The named-locale forms do follow their locale.
  [[maybe_unused]] const IgnoreLeaksOfLocpath ignore;
  EXPECT_EQ(misc::from_value(2.5, U("de_DE.UTF-8"), 2, std::ios_base::fixed, std::ios_base::floatfield),
            U("2,50"));
  double d = 0;
  misc::to_value(U("2,5"), d, U("de_DE.UTF-8"));
  EXPECT_EQ(d, 2.5);
  // EXPECT checks don't leave the test when they fail, so a failed one above still reaches this
  // clean-up. Without it, later tests in the same process would run under the German locale.
  std::setlocale(LC_ALL, "C");
  old ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
}

TEST(NamedLocale, Output) {
  const tqstring C = U("C");
  EXPECT_EQ(misc::from_value(std::int32_t(-12), C), U("-12"));
  // The last two arguments work like the flags and the mask of the stream function setf: the mask
  // clears the old number base before hex is set.
  EXPECT_EQ(misc::from_value(std::uint32_t(255), C, std::ios_base::hex | std::ios_base::showbase,
                             std::ios_base::basefield | std::ios_base::showbase),
            U("0xff"));
  EXPECT_EQ(misc::from_value(std::uint64_t(1) << 40, C), U("1099511627776"));
  EXPECT_EQ(misc::from_value(2.5, C), U("2.5"));
  EXPECT_EQ(misc::from_value(1.0 / 3, C, 3), U("0.333"));
  EXPECT_EQ(misc::from_value(2.5L, C, 3, std::ios_base::fixed, std::ios_base::floatfield), U("2.500"));
  EXPECT_EQ(misc::from_value(true, C), U("1"));
  EXPECT_EQ(misc::from_value(false, C, std::ios_base::boolalpha, std::ios_base::boolalpha), U("false"));
  // An unknown locale name gives the standard library's runtime_error, not a tqmiscException, so a
  // caller that catches only the latter misses it.
  EXPECT_THROW(misc::from_value(1, U("No_Such_Locale.1252")), std::runtime_error);
}

TEST(NamedLocale, Input) {
  const tqstring C = U("C.UTF-8");
  std::int32_t i = 0;
  misc::to_value(U("-12x"), i, C);
  EXPECT_EQ(i, -12);
  std::uint32_t u = 0;
  misc::to_value(U("4000000000"), u, C);
  EXPECT_EQ(u, 4000000000u);
  long double ld = 0;
  misc::to_value(U("0.5"), ld, C);
  EXPECT_EQ(ld, 0.5L);

  struct BoolCase {
    const char* text;
    bool value;
  } bools[] = {{"1", true}, {"0", false}, {"true", true}, {"false", false}};
  for (const BoolCase& c : bools) {
    // Starting from the opposite value makes sure that a call which writes nothing can't pass.
    bool b = !c.value;
    misc::to_value(U(c.text), b, C);
    EXPECT_EQ(b, c.value) << c.text;
  }
  // Only 0, 1, true and false are taken. The leading space in the last row is an error, because
  // these forms skip no whitespace.
  for (const char* text : {"2", "yes", "", " 1"}) {
    bool b = true;
    EXPECT_TQ_THROW(misc::to_value(U(text), b, C), tqmiscException, 2579, kToValueFailed);
    EXPECT_TRUE(b) << text;
  }
  i = 5;
  EXPECT_TQ_THROW(misc::to_value(U(" 1"), i, C), tqmiscException, 2579, kToValueFailed);
  // With a named locale a number that is too large gives 2579, where the plain form gives 8006.
  EXPECT_TQ_THROW(misc::to_value(U("99999999999"), i, C), tqmiscException, 2579, kToValueFailed);
  EXPECT_EQ(i, 5);
  double d = 0;
  EXPECT_THROW(misc::to_value(U("1"), d, U("xx_YY")), std::runtime_error);
}

// In these rows the answer is the place of the first differing decimal plus 2: 0.1 and 0.2 differ
// in the first place and give 3, 1.25 and 1.26 in the second and give 4. Values that differ before
// the point give 2, and so do equal values and NaN. 1e-20 and 2e-20 would give 22 but stop at 19.
TEST(DistinguishingPrecision, Cases) {
  struct Case {
    double a, b;
    int expected;
  } cases[] = {
      {1.25, 1.26, 4},       {1.5, 1.51, 4},          {-1.25, 1.26, 4},  // magnitudes
      {100.123, 100.124, 6},                                             // the stored 100.124 is 100.12399...
      {1.0, 2.0, 2},         {0.1, 0.2, 3},           {1.0, 1.0, 2},       {NAN, NAN, 2},
      {NAN, 1.0, 2},         {INFINITY, INFINITY, 2}, {3e9, 3e9 + 0.5, 3},  // beyond 32-bit integers
      {1e300, 2e300, 2},     {1e-20, 2e-20, 19},                            // capped
      {0.0, 5e-324, 19},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(misc::DistinguishingPrecision(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(Format, BindsStringArgumentsInOrder) {
  EXPECT_EQ(misc::format(u"%1% and %2%", tqstring(u"salt"), std::u16string(u"pepper")), U("salt and pepper"));
  EXPECT_EQ(misc::format(u"%2%-%1%", u"a", u"b"), U("b-a"));
  // Two placeholders take the first two arguments, and the surplus ones are dropped without an
  // exception.
  EXPECT_EQ(misc::format(u"%s=%s", U("k"), U("v"), U("ignored"), U("also")), U("k=v"));
  EXPECT_EQ(misc::format(u"[%5s]", U("ab")), U("[   ab]"));
  // Widths count UTF-16 units: a surrogate pair fills two of them.
  EXPECT_EQ(misc::format(u"[%3s]", U("\U0001F600")), U("[ \U0001F600]"));
  EXPECT_EQ(misc::format(u"plain"), U("plain"));
  // Units pass unchanged, lone surrogates included.
  const tqstring odd(std::u16string{0xD800, u'x', 0xDFFF, 0xFFFF});
  EXPECT_EQ(misc::format(u"<%1%>", odd), tqstring(u"<") + odd + u">");
  EXPECT_EQ(misc::format(U("%1%!"), U("\U0001F600")), U("\U0001F600!"));
  // Narrow: the format and the arguments are ANSI text.
  EXPECT_EQ(misc::format("%1% \x80", "caf\xE9", std::string("x")), U("caf\u00E9 \u20AC"));
}

TEST(Format, BoostErrorsPropagate) {
  EXPECT_THROW(misc::format(u"%s %s", U("one")), boost::io::too_few_args);
  EXPECT_THROW(misc::format(u"%s"), boost::io::too_few_args);
  // A format without any placeholder does refuse an argument, unlike the surplus arguments in the
  // test above.
  EXPECT_THROW(misc::format(u"no placeholder", U("x")), boost::io::too_many_args);
  EXPECT_THROW(misc::format(u"%1", U("x")), boost::io::bad_format_string);
  EXPECT_THROW(misc::format("%s %s", "one"), boost::io::too_few_args);
}

// misc::format with the first count of the arguments "ab", "cd", "ef".
tqstring FormatWith(const char16_t* format, int count) {
  switch (count) {
    case 0:
      return misc::format(format);
    case 1:
      return misc::format(format, u"ab");
    case 2:
      return misc::format(format, u"ab", u"cd");
    // Any other count passes three arguments, so the tables must not ask for more than 3.
    default:
      return misc::format(format, u"ab", u"cd", u"ef");
  }
}

// Each unit is cut to a char, which suits only ASCII text such as the formats in the tables.
std::string Ascii(std::u16string_view s) { return std::string(s.begin(), s.end()); }

TEST(Format, BadFormatsThrowBadFormatString) {
  struct Case {
    const char16_t* format;
    int args;
    // pos and next are the values that Boost's exception carries. next equals the length of the
    // format in these rows, with one exception: mixing %s with %1% reports 0 for both. A new row
    // needs both numbers counted from the format.
    std::size_t pos, next;
  };
  const Case cases[] = {
      // Boost's item count reads "%%" where its parse reads a '%' fill and a new directive.
      {u"%T%%", 1, 4, 4},
      {u"%T%%d", 1, 4, 5},
      // Numbers that overflow Boost's fields.
      {u"%8888888888", 1, 1, 11},
      {u"%8888888888%", 1, 1, 12},
      {u"%2147483648$s", 1, 1, 13},
      {u"%-99999999999999999999s", 1, 2, 23},
      {u"%.99999999999999999999s", 1, 2, 23},
      // Widths and precisions above 4096, also beside too few arguments.
      {u"%1999999999s", 1, 1, 12},
      {u"%4097s", 1, 1, 6},
      {u"%-4097s", 1, 2, 7},
      {u"%.4097s", 1, 2, 7},
      {u"%|1$4097s|", 1, 4, 10},
      {u"%4097T.", 0, 1, 7},
      {u"%2$4097s", 1, 3, 8},
      {u"%3%%3$.5000s", 1, 7, 12},
      // Boost's own refusals, with Boost's positions.
      {u"%", 0, 0, 1},
      {u"abc%", 0, 3, 4},
      {u"%y", 1, 1, 2},
      {u"%|s", 1, 3, 3},
      {u"%|1%|", 1, 4, 5},
      {u"%1$", 1, 3, 3},
      {u"%5", 1, 2, 2},
      {u"%.3", 1, 3, 3},
      {u"%I3d", 1, 3, 4},
      {u"%I6d", 1, 3, 4},
      {u"%2d%", 1, 3, 4},
      {u"%T", 0, 2, 2},
      {u"%s %1%", 2, 0, 0},
      {u"%1 %", 1, 3, 4},
      {u"%T%", 0, 2, 3},
      // A zero fill with both left and internal alignment fails Boost's assertion.
      {u"%_-0s", 1, 1, 5},
      {u"%-_0s", 1, 1, 5},
      {u"%0 -_s", 1, 1, 6},
      {u"%|1$_-0s|", 1, 4, 9},
      {u"%_-05s%%", 1, 1, 8},
      // Boost parses the directive after an ignored %n into the same item.
      {u"%=0n%-0s", 1, 5, 8},
      {u"%_n%-0s", 1, 4, 7},
      {u"%0n%-s", 1, 4, 6},
      {u"%0n%n%-s", 1, 6, 8},
      // A space in front, internal alignment, a width and a precision of 0 make
      // Boost append a negative length (std::length_error).
      {u"% _1.0s", 1, 1, 7},
      {u"%_ 2.00S", 1, 1, 8},
      {u"%|1$ _3.0s|", 1, 1, 11},
      {u"% _n%1.0s", 1, 5, 9},
      {u"% _5n%.0s", 1, 6, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Ascii(c.format));
    // The positions are needed, so the exception is caught by hand. One of another type, such as
    // std::length_error, passes this catch and fails the test.
    try {
      FormatWith(c.format, c.args);
      ADD_FAILURE() << "no exception";
    } catch (const boost::io::bad_format_string& e) {
      EXPECT_EQ(e.get_pos(), c.pos);
      EXPECT_EQ(e.get_next(), c.next);
    }
  }
  EXPECT_THROW(misc::format("%T%%", "x"), boost::io::bad_format_string);
  EXPECT_THROW(misc::format("%1999999999s", "x"), boost::io::bad_format_string);
}

// An argument number beyond the arguments given, or fewer arguments than
// placeholders: Boost's own too_few_args, with the count given and the count
// the format refers to.
TEST(Format, TooFewArgumentsThrowBoostsTooFewArgs) {
  struct Case {
    const char16_t* format;
    int args;
    std::size_t cur, expected;
  };
  // The tab directive %5T- takes no argument, so its row still asks for 2. 2147483647, the largest
  // signed 32-bit number, is still read as an argument number, while %2147483648$s in the table
  // before is a bad format.
  const Case cases[] = {
      {u"%1% %2%", 1, 1, 2}, {u"%s %s", 1, 1, 2},
      {u"%1%", 0, 0, 1},     {u"%s", 0, 0, 1},
      {u"%2$s", 1, 1, 2},    {u"%|3$s|", 2, 2, 3},
      {u"%3% %1%", 2, 2, 3}, {u"%1% %5T-%2%", 1, 1, 2},
      {u"%n%2%", 1, 1, 2},   {u"%2147483647%", 3, 3, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Ascii(c.format));
    try {
      FormatWith(c.format, c.args);
      ADD_FAILURE() << "no exception";
    } catch (const boost::io::too_few_args& e) {
      EXPECT_EQ(e.get_cur(), c.cur);
      EXPECT_EQ(e.get_expected(), c.expected);
    }
  }
  EXPECT_THROW(misc::format("%1% %2%", "one"), boost::io::too_few_args);
}

TEST(Format, GoodFormatsKeepBoostsOutput) {
  struct Case {
    const char16_t* format;
    int args;
    const char* expected;
  };
  // In the first row ab fills two columns and %6T% pads to column 6 with four percent signs. %=7s
  // centres the text: of five spaces, three go in front and two behind. A * for width or precision
  // is skipped and takes no argument, so %*s|%.*s uses just two.
  const Case cases[] = {
      {u"%1%%6T%!", 1, "ab%%%%!"},  // a '%' fill
      {u"%n%3T%%s", 1, "%%%ab"},    // Boost counts the ignored %n, which leaves room for the %s
      {u"%5T-%s", 1, "-----ab"},
      {u"%-5s|", 1, "ab   |"},
      {u"%05s", 1, "000ab"},
      {u"%=7s", 1, "   ab  "},
      {u"%_6s", 1, "    ab"},
      {u"% s", 1, " ab"},
      {u"%.1s", 1, "a"},
      {u"%|1$5s|", 1, "   ab"},
      {u"%3$s%1$s", 3, "efab"},
      {u"%3%", 3, "ef"},
      {u"%I64s%ls%hs", 3, "abcdef"},
      {u"%*s|%.*s", 2, "ab|cd"},
      {u"%#x%+d", 2, "abcd"},
      {u"100%% %s", 1, "100% ab"},
      {u"%s %|s|", 2, "ab cd"},
      {u"%-0n%_s", 1, "ab"},
      {u"%0n%5s|%-s", 2, "000ab|cd"},
      {u"% _3.1s|", 1, "   |"},
      {u"%+ _2.0s|", 1, "  |"},
      {u"% _.0s|", 1, " ab|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Ascii(c.format));
    EXPECT_EQ(FormatWith(c.format, c.args), U(c.expected));
  }
  // 4096 is the largest width and precision accepted; 4097 is refused. 4094 spaces and the two
  // letters fill the width, while the precision only limits the length and leaves a short text
  // alone.
  EXPECT_EQ(misc::format(u"%4096s", u"ab"), tqstring(std::u16string(4094, u' ') + u"ab"));
  EXPECT_EQ(misc::format(u"%.4096s", u"ab"), U("ab"));
  EXPECT_EQ(misc::format("%1%%6T%!", "ab"), U("ab%%%%!"));
}

TEST(Conversion, OtherStringTypes) {
  // A character without an ANSI form becomes a question mark here, whereas to_value into a char
  // throws for the same U+4E00.
  EXPECT_EQ(misc::to_narrow(U("caf\u00E9\u4E00")), "caf\xE9?");
  // The length counts UTF-16 units of the input. The expected text is written as two literals
  // because the a would otherwise be read as a further digit of the \x80 escape.
  EXPECT_EQ(misc::to_narrow(u"\u20ACabc", 2),
            "\x80"
            "a");
  EXPECT_EQ(misc::to_narrow(u"ab", -1), "ab");
  EXPECT_EQ(misc::to_narrow(u'\u00E9'), "\xE9");
  EXPECT_EQ(misc::to_narrow_utf8(U("\u00E9")), "\xC3\xA9");
  EXPECT_EQ(misc::to_wide(U("xy")), u"xy");
  EXPECT_EQ(misc::to_wide("\xE9z", 1), u"\u00E9");
  EXPECT_EQ(misc::to_wide("ab", -1), u"ab");
  EXPECT_EQ(misc::to_wide(u"abc", 2), u"ab");
}

}  // namespace
