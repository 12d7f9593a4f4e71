/*
 * Checks two pairs of conversions between bytes and UTF-16: one maps single bytes through code
 * page 1252, the other maps UTF-8 file names and carries bytes it cannot decode as lone low
 * surrogates.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include "platform/native_path.h"

namespace {

using tq::platform::AnsiToWide;
using tq::platform::FromNativeName;
using tq::platform::ToNativePath;
using tq::platform::WideToAnsi;

TEST(CodePage, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const std::u16string w = AnsiToWide(&c, 1);
    ASSERT_EQ(w.size(), 1u) << b;
    EXPECT_EQ(WideToAnsi(w.data(), w.size()), std::string(1, c)) << b;
  }
}

TEST(CodePage, Windows1252Specifics) {
  const struct {
    unsigned char byte;
    char16_t unit;
  } cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x9F, 0x0178}, {0xE9, 0x00E9}, {0x41, u'A'}};
  for (const auto& c : cases) {
    const char b = static_cast<char>(c.byte);
    EXPECT_EQ(AnsiToWide(&b, 1), std::u16string(1, c.unit)) << int(c.byte);
  }
}

TEST(CodePage, MissingCharactersBecomeQuestionMarks) {
  // The pair for U+1F600 gives one '?' although it takes two units, and the lone 0xD800 gives one
  // of its own, so seven units become six bytes.
  const std::u16string w = u"a\u0100b\U0001F600c\xD800";
  EXPECT_EQ(WideToAnsi(w.data(), w.size()), "a?b?c?");
}

TEST(NativePath, ConvertsAndEscapes) {
  std::string n;
  ASSERT_TRUE(ToNativePath(u"\\m\\Mill\u00E9.xml", n));
  EXPECT_EQ(n, "/m/Mill\xC3\xA9.xml");
  EXPECT_FALSE(ToNativePath(u"bad\xD800", n));
  EXPECT_FALSE(ToNativePath(u"bad\xDC00x", n));
  // A backslash or undecodable byte becomes 0xDC00 plus its value, 0x5C giving 0xDC5C; as a plain
  // backslash it would come back as '/'.
  const std::string raw = "a\\b\xFF\xC3";
  const std::u16string w = FromNativeName(raw);
  EXPECT_EQ(w, u"a\xDC5C" u"b\xDCFF\xDCC3");
  ASSERT_TRUE(ToNativePath(w, n));
  EXPECT_EQ(n, raw);
}

}  // namespace
