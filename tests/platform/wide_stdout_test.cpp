/*
 * Checks that WideOut and WideErr deliver wide text as UTF-8 through std::cout and std::cerr, so
 * that wide, narrow and stdio output can be mixed.
 */
#include "platform/wide_stdout.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <wchar.h>

#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/tq_test.h"

namespace {

TEST(WideStdout, NarrowOutputSurvivesWideWrites) {
  testing::internal::CaptureStdout();
  // Each writer flushes before the next one starts, which keeps the pieces in call order.
  tq::platform::WideOut() << L"wide " << 42 << std::flush;
  std::cout << "narrow" << std::flush;
  printf(" stdio");
  fflush(stdout);
  tq::platform::WideOut() << L" again" << std::endl;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "wide 42narrow stdio again\n");
  EXPECT_LE(fwide(stdout, 0), 0) << "stdout must never become wide-oriented";
}

TEST(WideStdout, WritesUtf8AndMendsNoSurrogates) {
  struct Case {
    const char* name;
    // Holds UTF-16 code units, even where wchar_t is wider: D83D DE00 stands for U+1F600, four
    // bytes in UTF-8.
    std::wstring units;
    std::string utf8;
  };
  const Case cases[] = {
      {"ascii", L"abc", "abc"},
      {"latin and cjk", {0x00E9, 0x4E2D}, "\xC3\xA9\xE4\xB8\xAD"},
      {"surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"lone low", {L'a', 0xDC00, L'b'}, "a?b"},
      {"lone high before text", {0xD800, L'x'}, "?x"},
      {"two highs then low", {0xD83D, 0xD83D, 0xDE00}, "?\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    tqtest::StreamCapture r(std::cout);
    tq::platform::WideOut() << c.units << L'.' << std::flush;
    EXPECT_EQ(r.Text(), c.utf8 + ".") << c.name;
  }
}

TEST(WideStdout, PairSplitAcrossWritesAndErrorStream) {
  {
    tqtest::StreamCapture r(std::cout);
    // The high half must be held back until the next call supplies the low half.
    tq::platform::WideOut().put(wchar_t(0xD83D));
    tq::platform::WideOut().put(wchar_t(0xDE00));
    EXPECT_EQ(r.Text(), "\xF0\x9F\x98\x80");
  }
  {
    tqtest::StreamCapture r(std::cerr);
    // No flush here: the text must reach std::cerr without one.
    tq::platform::WideErr() << L"err " << 1.5;
    EXPECT_EQ(r.Text(), "err 1.5");
  }
}

}  // namespace
