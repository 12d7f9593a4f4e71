// cadcam::tqBoundingBox<T>: an axis-aligned box, lower corner then upper.
#pragma once

#include <type_traits>

#include "geometry/point.h"

namespace cadcam {

template <class T>
struct tqBoundingBox {
  tqTPoint3d<T> min;
  tqTPoint3d<T> max;

  // Minimum above maximum, so the first point added becomes both corners.
  // The limits are 3e38 / 1e308, not the largest finite values.
  static tqBoundingBox Empty() {
    const T limit = Limit();
    return tqBoundingBox{tqTPoint3d<T>(limit, limit, limit), tqTPoint3d<T>(-limit, -limit, -limit)};
  }

 private:
  static constexpr T Limit() {
    if constexpr (std::is_same_v<T, float>) {
      return T(3e38f);
    } else {
      return T(1e308);
    }
  }
};

}  // namespace cadcam
