/*
 * Pins down how misc::tqstring, a string of 16-bit units, widens narrow text, compares, maps case,
 * edits through iterators and reports bad positions or lengths. Most tests build a value and
 * compare it with a char16_t literal. Error cases go through ThrownWhat, which turns an exception
 * into its text, so a whole table of calls can be checked by one loop. Two kinds of widening must
 * stay apart: narrow strings at construction go through the code page, while single chars and
 * narrow appends are widened by value, sign included.
 */
#include "runtime/tqstring.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "tests/support/tq_test.h"

namespace {

using misc::tqstring;

// Runs f and gives back the text of the std::exception it throws. When f returns normally the
// answer is "<nothing>", so a missing throw shows up as a text mismatch. Exceptions not derived
// from std::exception pass through.
template <class F>
std::string ThrownWhat(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<nothing>";
}

TEST(TqString, NarrowConstructionUsesTheCodePage) {
  EXPECT_EQ(tqstring("abc"), tqstring(u"abc"));
  EXPECT_EQ(misc::from_ansi("abc", 3), tqstring(u"abc"));
  // A length of -1 takes the text up to its terminator, a null pointer gives an empty string even
  // with a nonzero length.
  EXPECT_EQ(misc::from_ansi("abc", -1), tqstring(u"abc"));
  EXPECT_TRUE(misc::from_ansi(nullptr, 5).empty());
  EXPECT_TRUE(misc::from_ansi("abc", 0).empty());
  EXPECT_EQ(tqstring("\xE9"), tqstring(u"\u00E9"));
  // The length comes from the std::string, so an embedded null counts as a unit.
  EXPECT_EQ(tqstring(std::string("a\0b", 3)).size(), 3u);
  tqstring c;
  c = '\xE9';
  // A single char keeps its sign when widened: '\xE9' is -23, which is 0xFFE9 in 16 bits. The
  // string constructor above gives U+00E9 for the same byte.
  EXPECT_EQ(c, tqstring(u"\xFFE9"));
  EXPECT_EQ(tqstring(2, '\x80'), tqstring(u"\xFF80\xFF80"));
  EXPECT_EQ(std::string(tqstring(u"x\u0100")), "x?");
}

TEST(TqString, StandardErrorsUseTheirOwnTexts) {
  const tqstring s(u"abc");
  // A position equal to the size is valid and yields an empty text; 4 is the first bad one for
  // three units.
  EXPECT_EQ(s.substr(3), tqstring());
  EXPECT_EQ(ThrownWhat([&] { (void)s.substr(4); }), "invalid string position");
  // at() needs an existing unit, so here the size itself is already out of range, unlike in
  // substr.
  EXPECT_EQ(ThrownWhat([&] { (void)s.at(3); }), "invalid string position");
  EXPECT_EQ(ThrownWhat([&] {
              tqstring t(s);
              t.insert(9, u"x");
            }),
            "invalid string position");
  EXPECT_EQ(ThrownWhat([&] {
              tqstring t(s);
              t.resize(t.max_size() + 1);
            }),
            "string too long");
  EXPECT_EQ(ThrownWhat([&] { tqstring(std::u16string(u"ab"), 3); }), "invalid string position");
}

TEST(TqString, StandardErrorsAreTheStandardClasses) {
  const tqstring s(u"abc");
  EXPECT_THROW((void)s.at(3), std::out_of_range);
  EXPECT_THROW((void)s.substr(4), std::out_of_range);
  EXPECT_THROW(tqstring(s).resize(s.max_size() + 1), std::length_error);
  // The count alone is within the limit; added to the three units already there it is not.
  EXPECT_THROW(tqstring(s).append(s.max_size(), u'x'), std::length_error);
}

TEST(TqString, GoogleTestPrintsUtf8) {
  // The last character is a surrogate pair in UTF-16 and has to be joined before encoding, giving
  // one sequence of four bytes and not two of three.
  EXPECT_EQ(::testing::PrintToString(tqstring(u"caf\u00E9 \U0001F600")), "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"");
}

TEST(TqString, CompareAnswersSign) {
  // The result is exactly -1, 0 or 1, and a text sorts before a longer one that it begins.
  EXPECT_EQ(tqstring(u"a").compare(u"abc"), -1);
  EXPECT_EQ(tqstring(u"abd").compare(u"abc"), 1);
  EXPECT_EQ(tqstring(u"abc").compare(u"abc"), 0);
  EXPECT_EQ(tqstring(u"\xFFFF").compare(u"a"), 1);  // unsigned units
  EXPECT_EQ(tqstring(u"xabc").compare(1, 3, u"abc"), 0);
}

TEST(TqString, PrefixAndSuffix) {
  const tqstring s(u"machine.stl");
  EXPECT_TRUE(tqstring().StartsWith(u""));
  EXPECT_TRUE(tqstring().EndsWith(tqstring()));
  EXPECT_TRUE(s.StartsWith(u"mach"));
  EXPECT_TRUE(s.EndsWith(u".stl"));
  // The suffix has 12 units against 11, so the length must be checked before stepping back from
  // the end.
  EXPECT_FALSE(s.EndsWith(u"xmachine.stl"));
  // The argument counts only up to its first null: "ma\0zz" matches as "ma", and "stl\0zz" below
  // as "stl".
  EXPECT_TRUE(s.StartsWith(tqstring(std::u16string(u"ma\0zz", 5))));
  EXPECT_TRUE(s.EndsWith(tqstring(std::u16string(u"stl\0zz", 6))));
}

TEST(TqString, MoveEmptiesAndCaseMapsAscii) {
  tqstring a(u"Mixed Case 42");
  tqstring b(std::move(a));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move)
  misc::ToUpper(b);
  EXPECT_EQ(b, tqstring(u"MIXED CASE 42"));
  misc::ToLower(b);
  EXPECT_EQ(b, tqstring(u"mixed case 42"));
  EXPECT_EQ(tqstring(u"a") + u"b" + tqstring(u"c") + u'd', tqstring(u"abcd"));
}

TEST(TqString, EveryPositionalFormChecksItsPositionAndGrowth) {
  const tqstring s(u"abc");
  // The longest length allowed. Calls that keep some of the text fail with huge itself, calls that
  // start from nothing need huge + 1.
  const tqstring::size_type huge = s.max_size();
  const struct {
    const char* name;
    std::function<void()> call;
    const char* what;
  } cases[] = {
      {"erase", [&] { tqstring(s).erase(4); }, "invalid string position"},
      {"replace", [&] { tqstring(s).replace(4, 1, u"x"); }, "invalid string position"},
      {"replace source", [&] { tqstring(s).replace(0, 1, std::u16string(u"x"), 2); },
       "invalid string position"},
      {"insert source", [&] { tqstring(s).insert(0, s, 4); }, "invalid string position"},
      {"append source", [&] { tqstring(s).append(s, 4); }, "invalid string position"},
      {"assign source", [&] { tqstring(s).assign(s, 4); }, "invalid string position"},
      {"narrow append", [&] { tqstring(s).append(std::string("ab"), 3, 1); }, "invalid string position"},
      {"compare", [&] { (void)s.compare(4, 1, u"x"); }, "invalid string position"},
      {"compare source", [&] { (void)s.compare(0, 1, s, 4); }, "invalid string position"},
      {"copy",
       [&] {
         char16_t buf[2];
         (void)s.copy(buf, 1, 4);
       },
       "invalid string position"},
      {"append count", [&] { tqstring(s).append(huge, u'x'); }, "string too long"},
      {"assign count", [&] { tqstring(s).assign(huge + 1, u'x'); }, "string too long"},
      {"construct count", [&] { tqstring(huge + 1, u'x'); }, "string too long"},
      {"reserve", [&] { tqstring(s).reserve(huge + 1); }, "string too long"},
      {"insert count", [&] { tqstring(s).insert(1, huge, u'x'); }, "string too long"},
      {"insert at iterator",
       [&] {
         // Iterators must belong to the string being changed, so this case needs a named copy.
         tqstring t(s);
         t.insert(t.begin(), huge, u'x');
       },
       "string too long"},
      {"replace range",
       [&] {
         tqstring t(s);
         t.replace(t.begin(), t.end(), huge + 1, u'x');
       },
       "string too long"},
  };
  for (const auto& c : cases) EXPECT_EQ(ThrownWhat(c.call), c.what) << c.name;
}

TEST(TqString, IteratorReplaceKeepsTheStandardMeaning) {
  tqstring t(u"abcdef");
  t.replace(t.cbegin() + 1, t.cbegin() + 3, u"XYZ");
  EXPECT_EQ(t, u"aXYZdef");
  t.replace(t.cbegin(), t.cend(), 2, u'q');
  EXPECT_EQ(t, u"qq");
  // Replacing the first "q" of "qq" by the whole text gives "qq" plus the remaining "q"; the
  // source must be read before it is overwritten.
  t.replace(t.cbegin(), t.cbegin() + 1, t);  // the text itself as the source
  EXPECT_EQ(t, u"qqq");
  auto it = t.insert(t.cbegin() + 1, u'-');
  EXPECT_EQ(*it, u'-');
  EXPECT_EQ(t, u"q-qq");
}

TEST(TqString, NarrowAppendWidensBytesDirectly) {
  tqstring t(u"x");
  t.append(std::string("a\xE9\0b", 4), 1, 9);  // count clamped to the end
  // From index 1 three bytes remain: 0xE9 widens to 0xFFE9, the null is kept, then "b".
  EXPECT_EQ(t, std::u16string(u"x\xFFE9\0b", 4));
  t.resize(6, '\x80');
  EXPECT_EQ(t[5], u'\xFF80');
  EXPECT_EQ(tqstring("\x80\x81\xFF"), u"\u20AC\x81\u00FF");  // code page, not widening
  EXPECT_EQ(misc::to_ansi(tqstring(u"\u20AC\x81\u00FF")), "\x80\x81\xFF");
}

TEST(TqString, ComparisonOperatorsAcrossTextTypes) {
  const tqstring b(u"b");
  const std::u16string a = u"a", c = u"c";
  EXPECT_TRUE(b > a && a < b && b <= b && b >= b);
  EXPECT_TRUE(b < c && c > b && b <= c && c >= b);
  EXPECT_TRUE(b < u"c" && u"a" < b && b >= u"b" && u"b" <= b && !(b > u"b"));
  EXPECT_TRUE(b == std::u16string(u"b") && b != a && u"b" == b && b != u"c");
  EXPECT_LT(tqstring(u"a"), tqstring(u"\xFFFF"));  // unsigned units
  // Equal texts must hash alike, or lookups in unordered containers would miss.
  EXPECT_EQ(std::hash<tqstring>()(b), std::hash<tqstring>()(tqstring(u"b")));
}

TEST(TqString, CaseMappingUnderTheClassicLocaleTouchesOnlyAscii) {
  tqstring t(u"\u00E9a\u0101Z9 ");
  misc::ToUpper(t);
  EXPECT_EQ(t, u"\u00E9A\u0101Z9 ");
  misc::ToLower(t);
  EXPECT_EQ(t, u"\u00E9a\u0101z9 ");
}

}  // namespace
