#include "runtime/constants.h"

#include <cmath>
#include <limits>

namespace misc {

const float FloatZeroLengthThreshold = std::sqrt(std::numeric_limits<float>::min());
const double DoubleZeroLengthThreshold = std::sqrt(std::numeric_limits<double>::min());

}  // namespace misc
