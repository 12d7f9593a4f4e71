/*
 * Checks two sets of text conversions. AnsiToWide and WideToAnsi map Windows-1252 bytes to UTF-16
 * and back, with "?" for what the code page lacks. FromNativeName carries a system name's odd
 * bytes as lone surrogates, 0xDC00 plus the byte, and ToNativePath and ToNativeName turn these
 * back into bytes. On other lone surrogates ToNativePath fails, while ToNativeName prints "?".
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include "platform/native_path.h"

namespace {

using tq::platform::AnsiToWide;
using tq::platform::FromNativeName;
using tq::platform::ToNativeName;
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
  // 0x81 and 0x8D have no character in Windows-1252 and keep their value as control codes; without
  // that the round trip of all 256 bytes would break.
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
  // The surrogate pair of U+1F600 gives one "?", not two, and the lone 0xD800 gives one as well.
  const std::u16string w = u"a\u0100b\U0001F600c\xD800";
  EXPECT_EQ(WideToAnsi(w.data(), w.size()), "a?b?c?");
}

TEST(NativePath, ConvertsAndEscapes) {
  std::string n;
  ASSERT_TRUE(ToNativePath(u"\\m\\Mill\u00E9.xml", n));
  EXPECT_EQ(n, "/m/Mill\xC3\xA9.xml");
  EXPECT_FALSE(ToNativePath(u"bad\xD800", n));
  EXPECT_FALSE(ToNativePath(u"bad\xDC00x", n));
  const std::string raw = "a\\b\xFF\xC3";
  const std::u16string w = FromNativeName(raw);
  // The backslash byte 0x5C becomes 0xDC5C, so it can't be taken for a separator. The literal is
  // split because "b" is a hex digit and would join the escape before it.
  EXPECT_EQ(w, u"a\xDC5C" u"b\xDCFF\xDCC3");
  ASSERT_TRUE(ToNativePath(w, n));
  EXPECT_EQ(n, raw);
}

// What a program prints of a name from the system is that name's bytes.
TEST(NativePath, NamesComeBackAsTheirBytes) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(ToNativeName(FromNativeName(one)), one) << "byte " << b;
  }
  const char* const names[] = {
      "m3/bad\xFF\xFE", "a\\b", "..\\keep", "Mill\xC3\xA9.xml", "\xF0\x9F\x98\x80 smile",
      "cut \xE2\x82", "surrogate \xED\xA0\x80", "overlong \xC0\xAF", "above \xF4\x90\x80\x80",
      "\xC3(", "\xDC\x80\x5C"};
  for (const char* name : names) EXPECT_EQ(ToNativeName(FromNativeName(name)), name) << name;
  // Text that never came from the system: a backslash stays one, a lone
  // surrogate that is no escape shows as "?".
  EXPECT_EQ(ToNativeName(u"a\\b\xDC5C"), "a\\b\\");
  EXPECT_EQ(ToNativeName(u"x\xD800y\xDC41\xDC7F"), "x?y??");
  EXPECT_EQ(ToNativeName(u"\U0001F600\u00E9"), "\xF0\x9F\x98\x80\xC3\xA9");
}

}  // namespace
