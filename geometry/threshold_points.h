// Zero-length bounds as points: every coordinate is the square root of the
// smallest normal float (2^-63) or double (2^-511). A vector whose
// components all lie below them in magnitude has no usable length (its
// squared length is no normal number); the STL readers test facet normals
// against them.
#pragma once

#include "geometry/point.h"
#include "runtime/export.h"

namespace cadcam {

TQ_API extern const tqTPoint3d<float> FloatZeroLengthThresholdPoint;
TQ_API extern const tqTPoint3d<double> DoubleZeroLengthThresholdPoint;

template <class T>
struct ZeroLengthThresholdPoint;
template <>
struct ZeroLengthThresholdPoint<float> {
  static const tqTPoint3d<float>& Value() { return FloatZeroLengthThresholdPoint; }
};
template <>
struct ZeroLengthThresholdPoint<double> {
  static const tqTPoint3d<double>& Value() { return DoubleZeroLengthThresholdPoint; }
};

}  // namespace cadcam
