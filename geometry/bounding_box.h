// cadcam::tqBoundingBox<T>: an axis-aligned box, lower corner then upper.
#pragma once

#include "geometry/point.h"

namespace cadcam {

template <class T>
struct tqBoundingBox {
  tqTPoint3d<T> min;
  tqTPoint3d<T> max;

  // Minimum above maximum, so the first point added becomes both corners.
  // The limits are the coordinate limit, not the largest finite values.
  static tqBoundingBox Empty() {
    const T limit = kCoordinateLimit<T>;
    return tqBoundingBox{tqTPoint3d<T>(limit, limit, limit), tqTPoint3d<T>(-limit, -limit, -limit)};
  }
};

}  // namespace cadcam
