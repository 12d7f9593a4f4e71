#include "runtime/tqstring.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/tq_test.h"

namespace {

using misc::tqstring;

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
  EXPECT_EQ(misc::from_ansi("abc", -1), tqstring(u"abc"));
  EXPECT_TRUE(misc::from_ansi(nullptr, 5).empty());
  EXPECT_TRUE(misc::from_ansi("abc", 0).empty());
  EXPECT_EQ(tqstring("\xE9"), tqstring(u"\u00E9"));
  EXPECT_EQ(tqstring(std::string("a\0b", 3)).size(), 3u);
  tqstring c;
  c = '\xE9';
  EXPECT_EQ(c, tqstring(u"\xFFE9"));
  EXPECT_EQ(tqstring(2, '\x80'), tqstring(u"\xFF80\xFF80"));
  EXPECT_EQ(std::string(tqstring(u"x\u0100")), "x?");
}

TEST(TqString, StandardErrorsUseTheirOwnTexts) {
  const tqstring s(u"abc");
  EXPECT_EQ(s.substr(3), tqstring());
  EXPECT_EQ(ThrownWhat([&] { (void)s.substr(4); }), "invalid string position");
  EXPECT_EQ(ThrownWhat([&] { (void)s.at(3); }), "invalid string position");
  EXPECT_EQ(ThrownWhat([&] { tqstring t(s); t.insert(9, u"x"); }), "invalid string position");
  EXPECT_EQ(ThrownWhat([&] { tqstring t(s); t.resize(t.max_size() + 1); }), "string too long");
  EXPECT_EQ(ThrownWhat([&] { tqstring(std::u16string(u"ab"), 3); }), "invalid string position");
}

TEST(TqString, CompareAnswersSign) {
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
  EXPECT_FALSE(s.EndsWith(u"xmachine.stl"));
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

}  // namespace
