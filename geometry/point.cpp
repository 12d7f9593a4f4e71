/*
 * Instantiates the point's members, but not its free operators, for four coordinate types.
 */
#include "geometry/point.h"

namespace cadcam {

template struct tqTPoint3d<int>;
template struct tqTPoint3d<long>;
template struct tqTPoint3d<float>;
template struct tqTPoint3d<double>;

}  // namespace cadcam
