/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32 at three levels. The ConvertUtf core
 * moves the source and target pointers it is given and returns a result code saying why it
 * stopped. The ConvertUtfString overloads reduce that to a bool and fill a string or a code point,
 * and the misc functions work on tqstring, some of them throwing on bad input. What happens to
 * surrogates, bad values and partial output differs by direction, so each direction has its own
 * expectations.
 */
#include "runtime/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/exception.h"
#include "tests/support/tq_test.h"

using namespace misc::detail;

namespace {

// Takes ints because values from 0x80 up would be a narrowing error in a braced list of signed
// chars.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

std::string Hex(const std::string& s) {
  std::string out;
  // Two digits, a space and the terminator fill the four bytes exactly. The loop reads unsigned
  // chars, since a negative char would print as FFFFFFE9 and not fit.
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

const std::string kSample = Bytes({0x61, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80});
// The last character needs a surrogate pair: 0x1F600 - 0x10000 is 0xF600, whose upper ten bits
// 0x3D give D83D and whose lower ten bits 0x200 give DE00. The sample is 7 bytes, 4 UTF-16 units
// or 3 code points.
const std::u16string kSample16 = {0x0061, 0x00E9, 0xD83D, 0xDE00};
const std::u32string kSample32 = {0x61, 0xE9, 0x1F600};

TEST(Encoding, SampleRoundTripsThroughEveryForm) {
  EXPECT_EQ(misc::from_utf8(kSample, true), misc::tqstring(kSample16));
  EXPECT_EQ(misc::from_utf8_strict(kSample), misc::tqstring(kSample16));
  EXPECT_EQ(misc::to_utf8(misc::tqstring(kSample16)), kSample);

  std::u16string s16;
  std::u32string s32;
  std::string s8;
  EXPECT_TRUE(ConvertUtfString(kSample, s16));
  EXPECT_EQ(s16, kSample16);
  EXPECT_TRUE(ConvertUtfString(kSample, s32));
  EXPECT_EQ(s32, kSample32);
  EXPECT_TRUE(ConvertUtfString(kSample.data(), kSample.size(), s32));
  EXPECT_EQ(s32, kSample32);
  EXPECT_TRUE(ConvertUtfString(kSample16, s32));
  EXPECT_EQ(s32, kSample32);
  EXPECT_TRUE(ConvertUtfString(kSample16, s8));
  EXPECT_EQ(s8, kSample);
  EXPECT_TRUE(ConvertUtfString(kSample32, s16));
  EXPECT_EQ(s16, kSample16);
  EXPECT_TRUE(ConvertUtfString(kSample32, s8));
  EXPECT_EQ(s8, kSample);
}

TEST(Encoding, EmptyInputsGiveEmptyOutputsWithSuccess) {
  const std::string e8;
  const std::u16string e16;
  const std::u32string e32;
  // The targets start with content, so the checks prove that an empty source clears them.
  std::u16string s16 = u"x";
  std::u32string s32 = U"x";
  std::string s8 = "x";
  misc::tqstring t(u"x");
  EXPECT_TRUE(ConvertUtfString(e8, t));
  EXPECT_TRUE(t.empty());
  EXPECT_TRUE(ConvertUtfString(e8, s16));
  EXPECT_TRUE(s16.empty());
  EXPECT_TRUE(ConvertUtfString(e8, s32));
  EXPECT_TRUE(s32.empty());
  s32.assign(1, U'x');
  EXPECT_TRUE(ConvertUtfString(e8.data(), 0, s32));
  EXPECT_TRUE(s32.empty());
  std::int32_t cp = 7;
  EXPECT_TRUE(ConvertUtfString(e8.data(), 0, cp));
  // -1 stands for no character, although the call succeeds.
  EXPECT_EQ(cp, -1);
  EXPECT_TRUE(ConvertUtfString(e16, s32));
  EXPECT_TRUE(ConvertUtfString(e16, s8));
  EXPECT_TRUE(s8.empty());
  EXPECT_TRUE(ConvertUtfString(misc::tqstring(), s8));
  EXPECT_TRUE(ConvertUtfString(e32, s16));
  EXPECT_TRUE(ConvertUtfString(e32, s8));
  EXPECT_TRUE(misc::from_utf8_strict("").empty());
  EXPECT_TRUE(misc::to_utf8(misc::tqstring()).empty());
}

// Ill-formed UTF-8 is never replaced: the text before it stays, the rest goes.
TEST(Encoding, IllFormedUtf8StopsTheConversion) {
  // The cases sit on the limits of well-formed UTF-8. C0 AF spells a slash in two bytes, ED A0 80
  // is the surrogate D800, and F4 90 80 80 is 0x110000. After ED and F4 the second byte has a
  // lowered upper limit, and the 7F cases check that its lower limit of 80 still holds.
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string kept;
  } cases[] = {
      {"stray continuation", Bytes({0x61, 0x80, 0x62}), u"a"},
      {"cut three-byte sequence", Bytes({0x61, 0xE2, 0x82}), u"a"},
      {"overlong C0 AF", Bytes({0x61, 0xC0, 0xAF}), u"a"},
      {"overlong E0 80 80", Bytes({0x61, 0xE0, 0x80, 0x80}), u"a"},
      {"encoded surrogate", Bytes({0x61, 0xED, 0xA0, 0x80}), u"a"},
      {"above 10FFFF", Bytes({0x61, 0xF4, 0x90, 0x80, 0x80}), u"a"},
      {"lead F5", Bytes({0x61, 0xF5, 0x80, 0x80, 0x80}), u"a"},
      {"five-byte form", Bytes({0x61, 0xF8, 0x88, 0x80, 0x80, 0x80}), u"a"},
      {"ASCII as second byte after ED", Bytes({0x61, 0xED, 0x7F, 0x80}), u"a"},
      {"ASCII as second byte after F4", Bytes({0x61, 0xF4, 0x7F, 0x80, 0x80}), u"a"},
      {"bad byte after valid text", Bytes({0xC3, 0xA9, 0xFF}), u"\u00E9"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    EXPECT_FALSE(ConvertUtfString(c.bytes, out)) << c.name;
    EXPECT_EQ(out, c.kept) << c.name;
    EXPECT_EQ(misc::from_utf8(c.bytes, false), misc::tqstring(c.kept)) << c.name;
    EXPECT_TQ_THROW(misc::from_utf8(c.bytes, true), misc::tqException, 0,
                    "misc::from_utf8: UTF8 -> tqstring conversioned failed (most likely cause: invalid UTF8 "
                    "sequence)");
  }
}

TEST(Encoding, CoreReportsWhereAndWhyItStopped) {
  // A sequence cut off by the end of the input is told apart from an illegal one, so a caller
  // could supply more bytes. In both cases the source stays at the first byte of the sequence that
  // failed.
  struct Case {
    const char* name;
    std::string bytes;
    ConversionResult result;
    std::size_t stop;  // source offset left by the core
  } cases[] = {
      {"clean", kSample, conversionOK, 7},
      {"cut", Bytes({0x61, 0xE2, 0x82}), sourceExhausted, 1},
      {"illegal", Bytes({0x61, 0x62, 0x80}), sourceIllegal, 2},
  };
  for (const Case& c : cases) {
    // Neither flag changes the outcome for these UTF-8 inputs.
    for (ConversionFlags flags : {strictConversion, lenientConversion}) {
      char16_t buf[16];
      const char* s = c.bytes.data();
      char16_t* t = buf;
      EXPECT_EQ(ConvertUtf(s, c.bytes.data() + c.bytes.size(), t, buf + 16, flags), c.result) << c.name;
      EXPECT_EQ(static_cast<std::size_t>(s - c.bytes.data()), c.stop) << c.name;
    }
  }
  // No room for the second unit of a pair: the source stays at the character.
  char16_t one[2];
  // Offset 3 is the start of the four-byte emoji, which needs two units; the end pointer below
  // allows only one.
  const char* s = kSample.data() + 3;
  char16_t* t = one;
  EXPECT_EQ(ConvertUtf(s, kSample.data() + 7, t, one + 1, lenientConversion), targetExhausted);
  EXPECT_EQ(s, kSample.data() + 3);
  EXPECT_EQ(t, one);
}

TEST(Encoding, StrictAndLenientSurrogateRules) {
  // UTF-16 -> UTF-8: an unpaired low surrogate is its own three bytes when lenient.
  const std::u16string lone = {u'a', 0xDC00, u'b'};
  std::string out(16, '\0');
  {
    const char16_t* s = lone.data();
    char* t = out.data();
    EXPECT_EQ(ConvertUtf(s, lone.data() + 3, t, out.data() + 16, strictConversion), sourceIllegal);
    EXPECT_EQ(s, lone.data() + 1);
  }
  std::string s8;
  // The string form is lenient: DC00 splits into the bits D, 30 and 00, giving ED B0 80.
  EXPECT_TRUE(ConvertUtfString(lone, s8));
  EXPECT_EQ(Hex(s8), "61 ED B0 80 62 ");

  // A high surrogate as the last unit is dropped by to_utf8.
  const std::u16string trailing = {u'a', 0xD83D};
  EXPECT_EQ(misc::to_utf8(misc::tqstring(trailing)), "a");
  // The bool form reports the incomplete pair that to_utf8 drops without a sign.
  EXPECT_FALSE(ConvertUtfString(trailing, s8));

  // UTF-16 -> UTF-32: lenient passes an unpaired surrogate through.
  std::u32string s32;
  EXPECT_TRUE(ConvertUtfString(lone, s32));
  EXPECT_EQ(s32, (std::u32string{U'a', 0xDC00, U'b'}));

  // UTF-32 -> UTF-16: surrogates and values past 10FFFF become FFFD, still OK.
  std::u16string s16;
  EXPECT_TRUE(ConvertUtfString(std::u32string{0x110000}, s16));
  EXPECT_EQ(s16, std::u16string{0xFFFD});
  EXPECT_TRUE(ConvertUtfString(std::u32string{0xD800, U'a'}, s16));
  EXPECT_EQ(s16, (std::u16string{0xFFFD, u'a'}));
  {
    const std::u32string big = {0x110000, U'a'};
    const char32_t* s = big.data();
    char16_t buf[4];
    char16_t* t = buf;
    // A sourceIllegal result does not mean the output ends at the bad value here, unlike the
    // strict UTF-16 conversion above, which stops there.
    EXPECT_EQ(ConvertUtf(s, big.data() + 2, t, buf + 4, strictConversion), sourceIllegal);
    EXPECT_EQ(t - buf, 1);  // nothing for the bad value, and it went on
    EXPECT_EQ(buf[0], u'a');
  }

  // UTF-32 -> UTF-8: past 10FFFF writes EF BF BD and reports failure.
  EXPECT_FALSE(ConvertUtfString(std::u32string{0x110000}, s8));
  EXPECT_EQ(Hex(s8), "EF BF BD ");
  // A surrogate is encoded as three bytes and counts as success, while the UTF-16 target above
  // replaces it with FFFD.
  EXPECT_TRUE(ConvertUtfString(std::u32string{0xDC00}, s8));
  EXPECT_EQ(Hex(s8), "ED B0 80 ");
}

TEST(Encoding, SingleUnitAndCodePointForms) {
  char32_t cp = 0;
  EXPECT_TRUE(ConvertUtfString(char16_t(0x00E9), cp));
  EXPECT_EQ(cp, 0xE9u);
  EXPECT_FALSE(ConvertUtfString(char16_t(0xD83D), cp));
  EXPECT_TRUE(ConvertUtfString(char16_t(0xD83D), char16_t(0xDE00), cp));
  EXPECT_EQ(cp, 0x1F600u);
  // Two ordinary units are two characters and cannot fit one code point; the string target below
  // accepts the same pair.
  EXPECT_FALSE(ConvertUtfString(char16_t(u'a'), char16_t(u'b'), cp));

  std::string s8;
  EXPECT_TRUE(ConvertUtfString(char16_t(0x20AC), s8));
  EXPECT_EQ(Hex(s8), "E2 82 AC ");
  EXPECT_TRUE(ConvertUtfString(char16_t(0xD83D), char16_t(0xDE00), s8));
  EXPECT_EQ(Hex(s8), "F0 9F 98 80 ");
  EXPECT_TRUE(ConvertUtfString(char16_t(u'a'), char16_t(u'b'), s8));
  EXPECT_EQ(s8, "ab");

  // The old content must be replaced, not appended to.
  s8 = "junk";
  EXPECT_TRUE(ConvertUtfString(char32_t(0x1F600), s8));
  EXPECT_EQ(Hex(s8), "F0 9F 98 80 ");
  EXPECT_FALSE(ConvertUtfString(char32_t(0x110000), s8));
  std::u16string s16 = u"junk";
  EXPECT_TRUE(ConvertUtfString(char32_t(0x1F600), s16));
  EXPECT_EQ(s16, (std::u16string{0xD83D, 0xDE00}));
  EXPECT_TRUE(ConvertUtfString(char32_t(0x110000), s16));
  EXPECT_EQ(s16, std::u16string{0xFFFD});

  std::int32_t one = 0;
  EXPECT_TRUE(ConvertUtfString(kSample.data() + 3, 4, one));
  EXPECT_EQ(one, 0x1F600);
  EXPECT_FALSE(ConvertUtfString(kSample.data(), 3, one));  // two characters
  // The first character is stored even though the call fails because a second one follows.
  EXPECT_EQ(one, 0x61);
  EXPECT_FALSE(ConvertUtfString(kSample.data() + 3, 2, one));
  EXPECT_EQ(one, -1);

  std::u32string s32 = U"x";
  EXPECT_FALSE(ConvertUtfString(kSample.data(), 5, s32));  // cut inside the emoji
  // The a and the é before the cut are discarded too, whereas the UTF-16 form keeps the text
  // before the error.
  EXPECT_TRUE(s32.empty());
}

TEST(Encoding, LegalityTests) {
  // The cases pair values on both sides of a limit: ED 9F BF is D7FF, the last before the
  // surrogates, and F4 8F BF BF is 10FFFF, the last code point.
  struct Case {
    std::string bytes;
    bool legal;
  } cases[] = {
      {Bytes({0x7F}), true},
      {Bytes({0xC2, 0x80}), true},
      {Bytes({0xC1, 0xBF}), false},
      {Bytes({0xE0, 0xA0, 0x80}), true},
      {Bytes({0xE0, 0x9F, 0xBF}), false},
      {Bytes({0xED, 0x9F, 0xBF}), true},
      {Bytes({0xED, 0xA0, 0x80}), false},
      {Bytes({0xF0, 0x90, 0x80, 0x80}), true},
      {Bytes({0xF0, 0x8F, 0xBF, 0xBF}), false},
      {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},
      {Bytes({0xF4, 0x90, 0x80, 0x80}), false},
      {Bytes({0xE2, 0x82, 0xC0}), false},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(IsLegalUtf8(p, static_cast<int>(c.bytes.size())), c.legal) << Hex(c.bytes);
    EXPECT_EQ(IsLegalUtf8Sequence(p, p + c.bytes.size()), c.legal) << Hex(c.bytes);
  }
  const unsigned char cut[] = {0xE2, 0x82};
  // The lead byte E2 announces three bytes but the range ends after two, so the length must be
  // checked first.
  EXPECT_FALSE(IsLegalUtf8Sequence(cut, cut + 2));
  const unsigned char five[] = {0xF8, 0x88, 0x80, 0x80, 0x80};
  EXPECT_FALSE(IsLegalUtf8(five, 5));
  EXPECT_FALSE(IsLegalUtf8(five, 0));
}

TEST(Encoding, StrictDecodingQuotesTheBytesInTheAnsiCodePage) {
  // E9 announces a three-byte sequence that 62 cannot continue. The message has to show the bytes
  // somehow, and in the ANSI code page E9 is é.
  EXPECT_TQ_THROW(misc::from_utf8_strict(Bytes({0x61, 0xE9, 0x62})), misc::tqException, 0,
                  "Could not decode string as UTF8: a\u00E9b");
}

// Every truncation of a valid text: the core stays inside its ranges and
// keeps exactly the whole characters before the cut.
TEST(Encoding, EveryTruncationOfValidInput) {
  const std::string text = kSample + Bytes({0xE2, 0x82, 0xAC, 0x7A});
  for (std::size_t n = 0; n <= text.size(); ++n) {
    // The vector holds exactly n bytes, so a read past the cut leaves the allocation, where
    // AddressSanitizer can catch it. Each code point takes at least one byte, so n output slots
    // are enough.
    std::vector<char> bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<char32_t> out(n);
    const char* s = bytes.data();
    char32_t* t = out.data();
    const ConversionResult r = ConvertUtf(s, bytes.data() + n, t, out.data() + n, lenientConversion);
    // The offsets where a character ends, from lengths 1, 2, 4, 3 and 1; a cut anywhere else
    // splits a sequence.
    const std::size_t boundaries[] = {0, 1, 3, 7, 10, 11};
    const bool whole = std::find(std::begin(boundaries), std::end(boundaries), n) != std::end(boundaries);
    EXPECT_EQ(r, whole ? conversionOK : sourceExhausted) << n;
    std::u16string via;
    // The bool is ignored because most cuts fail here. What counts is the kept text, which must
    // encode back to exactly the bytes the core consumed.
    ConvertUtfString(text.substr(0, n), via);
    std::string back;
    EXPECT_TRUE(ConvertUtfString(via, back)) << n;
    EXPECT_EQ(back, text.substr(0, static_cast<std::size_t>(s - bytes.data()))) << n;
  }
}

}  // namespace
