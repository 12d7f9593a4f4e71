/*
 * Checks RemainderOf128 against the compiler's own 128-bit modulo, first on chosen edge cases,
 * then on 10000 pseudo-random ones. In both loops hi is below d, so the quotient always fits in 64
 * bits.
 */
#include "platform/wide_remainder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

std::uint64_t Expected(std::uint64_t hi, std::uint64_t lo, std::uint64_t d) {
  const unsigned __int128 n = (static_cast<unsigned __int128>(hi) << 64) | lo;
  return static_cast<std::uint64_t>(n % d);
}

TEST(WideRemainder, MatchesTheHundredTwentyEightBitRemainder) {
  struct Case {
    std::uint64_t hi, lo, d;
  };
  const Case cases[] = {
      {0, 0, 1},
      {0, 12345, 7},
      {0, ~0ull, ~0ull},
      {1, 0, 3},
      {~0ull - 1, ~0ull, ~0ull},          // the largest quotient that fits
      {(1ull << 52) - 1, 0, 1ull << 53},  // a significand shifted a whole word
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tq::platform::RemainderOf128(c.hi, c.lo, c.d), Expected(c.hi, c.lo, c.d))
        << c.hi << ":" << c.lo << " mod " << c.d;
  }
  std::mt19937_64 random(5);
  for (int i = 0; i < 10000; ++i) {
    // The shift binds tighter than the |, so the low bit is set last: divisors vary in width but
    // are never zero.
    const std::uint64_t d = random() >> (random() % 64) | 1;
    const std::uint64_t hi = random() % d, lo = random();
    ASSERT_EQ(tq::platform::RemainderOf128(hi, lo, d), Expected(hi, lo, d)) << hi << ":" << lo << " mod " << d;
  }
}

}  // namespace
