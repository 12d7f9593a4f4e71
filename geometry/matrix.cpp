#include "geometry/matrix.h"

#include <type_traits>

namespace cadcam {

static_assert(sizeof(tqMatrix<double, 4, 4>) == 16 * sizeof(double), "rows are contiguous");
static_assert(sizeof(tqMatrix<float, 3, 3>) == sizeof(tq::Quorin::math::TMatrix3<float>),
              "views share the layout");
static_assert(std::is_trivially_copyable_v<tqMatrix<float, 4, 4>>, "plain value type");

template class tqMatrix<float, 1, 1>;
template class tqMatrix<float, 2, 2>;
template class tqMatrix<float, 3, 3>;
template class tqMatrix<float, 4, 4>;
template class tqMatrix<double, 1, 1>;
template class tqMatrix<double, 2, 2>;
template class tqMatrix<double, 3, 3>;
template class tqMatrix<double, 4, 4>;

}  // namespace cadcam
