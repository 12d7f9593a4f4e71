// Global constants of the core, set when the library is loaded.
#pragma once

#include "runtime/export.h"

namespace misc {

// Square roots of the smallest normal float and double (2^-63 and 2^-511):
// a vector whose components are all below them has a squared length that
// is no longer a normal number, so it counts as zero length.
TQ_API extern const float FloatZeroLengthThreshold;
TQ_API extern const double DoubleZeroLengthThreshold;

template <class T>
struct ZeroLengthThreshold;
template <>
struct ZeroLengthThreshold<float> {
  static float Value() { return FloatZeroLengthThreshold; }
};
template <>
struct ZeroLengthThreshold<double> {
  static double Value() { return DoubleZeroLengthThreshold; }
};

}  // namespace misc
