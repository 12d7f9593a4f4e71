/*
 * Checks at compile time the layout that the flat data pointer and the in-place views depend on,
 * defines the float 4x4 matrix-by-column-vector product, and instantiates the square matrices of
 * sizes 1 to 4.
 */
#include "geometry/matrix.h"

#include <type_traits>

namespace cadcam {

static_assert(sizeof(tqMatrix<double, 4, 4>) == 16 * sizeof(double), "rows are contiguous");
static_assert(sizeof(tqMatrix<float, 3, 3>) == sizeof(tq::Quorin::math::TMatrix3<float>),
              "views share the layout");
static_assert(std::is_trivially_copyable_v<tqMatrix<float, 4, 4>>, "plain value type");

tqVector<float, 4> operator*(const tqMatrix<float, 4, 4>& m, const tqVector<float, 4>& v) {
  tqVector<float, 4> r;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const tqVector<float, 4>& row = m[i];
    // Float addition is not associative: regrouping these sums can change the last bits.
    r[i] = ((row[0] * v[0] + row[1] * v[1]) + row[2] * v[2]) + row[3] * v[3];
  }
  return r;
}

template class tqMatrix<float, 1, 1>;
template class tqMatrix<float, 2, 2>;
template class tqMatrix<float, 3, 3>;
template class tqMatrix<float, 4, 4>;
template class tqMatrix<double, 1, 1>;
template class tqMatrix<double, 2, 2>;
template class tqMatrix<double, 3, 3>;
template class tqMatrix<double, 4, 4>;

}  // namespace cadcam
