#include "geometry/threshold_points.h"

#include <cmath>
#include <limits>

namespace cadcam {
namespace {

// Computed here rather than read from the scalar constants, whose
// initialisation order relative to this file is not fixed.
template <class T>
tqTPoint3d<T> ThresholdPoint() {
  const T s = std::sqrt(std::numeric_limits<T>::min());
  return tqTPoint3d<T>(s, s, s);
}

}  // namespace

const tqTPoint3d<float> FloatZeroLengthThresholdPoint = ThresholdPoint<float>();
const tqTPoint3d<double> DoubleZeroLengthThresholdPoint = ThresholdPoint<double>();

}  // namespace cadcam
