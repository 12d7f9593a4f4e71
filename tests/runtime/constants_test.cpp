/*
 * Checks that the float and double zero-length thresholds are exact powers of two whose squares
 * are the smallest normal numbers, through both the constants and the template.
 */
#include "runtime/constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Constants, ZeroLengthThresholdsAreSquareRootsOfTheSmallestNormals) {
  EXPECT_EQ(misc::FloatZeroLengthThreshold, std::ldexp(1.0f, -63));
  EXPECT_EQ(misc::DoubleZeroLengthThreshold, std::ldexp(1.0, -511));
  // For float, 2^-63 squared is 2^-126, with no rounding.
  EXPECT_EQ(misc::FloatZeroLengthThreshold * misc::FloatZeroLengthThreshold,
            std::numeric_limits<float>::min());
  EXPECT_EQ(misc::DoubleZeroLengthThreshold * misc::DoubleZeroLengthThreshold,
            std::numeric_limits<double>::min());
  EXPECT_EQ(misc::ZeroLengthThreshold<float>::Value(), misc::FloatZeroLengthThreshold);
  EXPECT_EQ(misc::ZeroLengthThreshold<double>::Value(), misc::DoubleZeroLengthThreshold);
}

}  // namespace

// Fails the build if the constant needs run-time initialization.
static_assert(misc::FloatZeroLengthThreshold == 0x1p-63f, "known at compile time");
static_assert(misc::DoubleZeroLengthThreshold == 0x1p-511, "known at compile time");
