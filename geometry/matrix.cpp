#include "geometry/matrix.h"

#include <type_traits>

namespace cadcam {

// Exported with the class, inline members too: g++ exempts explicit
// instantiations from -fvisibility-inlines-hidden, clang only those that say
// so. Before any use, so that the attribute still applies.
template class TQ_API tqMatrix<float, 1, 1>;
template class TQ_API tqMatrix<float, 2, 2>;
template class TQ_API tqMatrix<float, 3, 3>;
template class TQ_API tqMatrix<float, 4, 4>;
template class TQ_API tqMatrix<double, 1, 1>;
template class TQ_API tqMatrix<double, 2, 2>;
template class TQ_API tqMatrix<double, 3, 3>;
template class TQ_API tqMatrix<double, 4, 4>;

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

}  // namespace cadcam
