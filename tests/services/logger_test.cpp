/*
 * Streams operands of many types through tqLogger and compares the text that arrives in a
 * std::wostringstream, or on captured stdout when the logger is built without a target. The logger
 * works on a stream it is given and does not own, so copies of it write to the same place and the
 * stream has to outlive them.
 */
#include "services/logger.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/tq_test.h"

namespace {

using misc::tqLogger;

// Cuts each wide unit down to a char, which is right for ASCII only; the accented text below is
// compared as wide strings.
std::string Narrow(const std::wstring& units) { return std::string(units.begin(), units.end()); }

TEST(Logger, WritesEachOperandsTextWithNothingBetween) {
  std::wostringstream out;
  tqLogger log(out);
  log << true << 5 << "abc";
  EXPECT_EQ(Narrow(out.str()), "true5abc");

  struct Case {
    const char* name;
    // Lambdas without captures convert to this pointer, so each operand keeps its exact type and
    // selects its own overload.
    void (*write)(tqLogger&);
    const char* expected;
  };
  // Characters are written as numbers: 'A' gives 65. Floating-point values get six decimals, and
  // null text adds nothing.
  const Case cases[] = {
      {"false", [](tqLogger& l) { l << false; }, "false"},
      {"signed char 200", [](tqLogger& l) { l << static_cast<char>(-56); }, "-56"},
      {"char A is its code", [](tqLogger& l) { l << 'A'; }, "65"},
      {"unsigned char", [](tqLogger& l) { l << static_cast<unsigned char>(200); }, "200"},
      {"short", [](tqLogger& l) { l << static_cast<short>(-32768); }, "-32768"},
      {"unsigned short", [](tqLogger& l) { l << static_cast<unsigned short>(65535); }, "65535"},
      {"int", [](tqLogger& l) { l << -2147483647 - 1; }, "-2147483648"},
      {"unsigned", [](tqLogger& l) { l << 4294967295u; }, "4294967295"},
      {"uint64", [](tqLogger& l) { l << std::uint64_t{18446744073709551615ull}; }, "18446744073709551615"},
      {"unsigned long long", [](tqLogger& l) { l << 18446744073709551615ull; }, "18446744073709551615"},
      {"long long", [](tqLogger& l) { l << -9223372036854775807ll; }, "-9223372036854775807"},
      {"float", [](tqLogger& l) { l << 1.5f; }, "1.500000"},
      {"double", [](tqLogger& l) { l << -0.25; }, "-0.250000"},
      {"wide text", [](tqLogger& l) { l << u"wide"; }, "wide"},
      {"tqstring", [](tqLogger& l) { l << misc::tqstring(u"t q"); }, "t q"},
      {"null wide text", [](tqLogger& l) { l << static_cast<const char16_t*>(nullptr); }, ""},
      {"null narrow text", [](tqLogger& l) { l << static_cast<const char*>(nullptr); }, ""},
  };
  for (const Case& c : cases) {
    std::wostringstream s;
    tqLogger l(s);
    c.write(l);
    EXPECT_EQ(Narrow(s.str()), c.expected) << c.name;
  }

  std::wostringstream ansi;
  // The byte E9 becomes one wide unit, as do the three UTF-8 bytes E2 82 AC that U decodes.
  tqLogger(ansi) << "caf\xE9" << tqtest::U(" \xE2\x82\xAC");
  EXPECT_EQ(ansi.str(), std::wstring(L"caf\u00E9 \u20AC")) << "narrow text is ANSI, wide text unchanged";
}

TEST(Logger, CopiesShareOneStream) {
  std::wostringstream out;
  // On the heap, so that it can be destroyed while its copies are still writing.
  auto* first = new tqLogger(out);
  tqLogger second(*first);
  tqLogger third;
  third = second;
  *first << "a";
  delete first;
  second << "b";
  third << "c";
  third.Flush() << 1;
  EXPECT_EQ(Narrow(out.str()), "abc1");
}

TEST(Logger, DefaultTargetLeavesNarrowStdoutWorking) {
  testing::internal::CaptureStdout();
  tqLogger log;
  log << "wide " << 1 << u" \u00E9";
  // Pushes the wide text out before std::cout adds its own, which fixes their order.
  log.Flush();
  std::cout << "|narrow" << std::endl;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "wide 1 \xC3\xA9|narrow\n");
}

}  // namespace
