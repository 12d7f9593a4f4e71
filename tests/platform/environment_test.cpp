/*
 * Writes, reads and removes process environment variables under UTF-16 names and values and
 * compares the result with what getenv sees. Bytes that are not UTF-8 must pass through unchanged,
 * and text that cannot be stored whole must be refused.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tq::platform;

TEST(Environment, RoundTripsWholeValuesAndRawBytes) {
  const std::u16string name = u"TQ_ENV_TEST_\u00e9";
  // The empty value must read back as present, which sets it apart from a removed variable.
  const std::u16string values[] = {
      u"plain", u"", u"C:\\dir\\file", u"\U0001F600 \u20ac", std::u16string(70000, u'x'),
  };
  for (const auto& v : values) {
    ASSERT_TRUE(WriteEnvironment(name, v));
    std::u16string back;
    ASSERT_TRUE(ReadEnvironment(name, back));
    EXPECT_EQ(back, v) << v.size();
  }
  // The loop ends on the longest value, so that is the one left under the UTF-8 form of the name.
  ASSERT_EQ(::getenv("TQ_ENV_TEST_\xC3\xA9"), std::string(70000, 'x'));

  ASSERT_EQ(::setenv("TQ_ENV_RAW",
                     "a\xFF"
                     "b",
                     1),
            0);
  std::u16string raw;
  ASSERT_TRUE(ReadEnvironment(u"TQ_ENV_RAW", raw));
  EXPECT_EQ(raw,
            u"a\xDCFF"
            u"b");
  ASSERT_TRUE(WriteEnvironment(u"TQ_ENV_RAW2", raw));
  EXPECT_STREQ(::getenv("TQ_ENV_RAW2"),
               "a\xFF"
               "b");

  EXPECT_TRUE(RemoveEnvironment(name));
  std::u16string gone = u"left";
  EXPECT_FALSE(ReadEnvironment(name, gone));
}

TEST(Environment, RefusesWhatWouldSetAnotherVariable) {
  // The length 15 keeps the zero and the tail: 10 units, the zero, then 4 more.
  const std::u16string nul(u"TQ_ENV_CUT\0TAIL", 15);
  const struct {
    std::u16string name, value;
    const char* why;
  } cases[] = {
      {nul, u"v", "NUL in the name"},
      {u"TQ_ENV_CUT", std::u16string(u"v\0w", 3), "NUL in the value"},
      {u"", u"v", "empty name"},
      {u"TQ_ENV_CUT=X", u"v", "'=' in the name"},
      {u"TQ_ENV_CUT", std::u16string(1, char16_t(0xD801)), "lone surrogate"},
  };
  for (const auto& c : cases) EXPECT_FALSE(WriteEnvironment(c.name, c.value)) << c.why;
  // Cut at the zero or the '=', these names would have set this very variable.
  EXPECT_EQ(::getenv("TQ_ENV_CUT"), nullptr);
}

TEST(Environment, ConcurrentReadsAndWritesAreSafe) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      const std::u16string name = u"TQ_ENV_RACE_" + std::u16string(1, char16_t(u'A' + t));
      for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(WriteEnvironment(name, std::u16string(static_cast<std::size_t>(i % 50), u'v')));
        std::u16string v;
        // Each thread reads the variable of thread 0. That thread has written it by now, while the
        // others may come first, so their reads may fail.
        ASSERT_TRUE(ReadEnvironment(u"TQ_ENV_RACE_A", v) || t != 0);
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
