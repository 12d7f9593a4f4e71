/*
 * Checks that each threshold point repeats the scalar zero-length threshold of its type in x, y
 * and z.
 */
#include "geometry/threshold_points.h"

#include <gtest/gtest.h>

#include "runtime/constants.h"

namespace {

template <class T>
void ExpectAllCoordinates(const cadcam::tqTPoint3d<T>& p, T value) {
  EXPECT_EQ(p.x, value);
  EXPECT_EQ(p.y, value);
  EXPECT_EQ(p.z, value);
}

TEST(ThresholdPoints, EveryCoordinateIsTheZeroLengthThreshold) {
  ExpectAllCoordinates(cadcam::FloatZeroLengthThresholdPoint, misc::FloatZeroLengthThreshold);
  ExpectAllCoordinates(cadcam::DoubleZeroLengthThresholdPoint, misc::DoubleZeroLengthThreshold);
  // Comparing addresses shows that the template accessor returns the named constant itself, not an
  // equal copy.
  EXPECT_EQ(&cadcam::ZeroLengthThresholdPoint<float>::Value(), &cadcam::FloatZeroLengthThresholdPoint);
  EXPECT_EQ(&cadcam::ZeroLengthThresholdPoint<double>::Value(), &cadcam::DoubleZeroLengthThresholdPoint);
}

}  // namespace
