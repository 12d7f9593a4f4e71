// Grid snapping, the arithmetic of cadcam::RoundToGrid (geometry/mesh_passes.h):
// the exact remainder of a value by the step and the rounding to the nearest
// multiple, for one value or for many at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace cadcam {
namespace detail {

// The unsigned word as wide as T, and T's bits in it.
template <class T>
using FloatWord = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;

template <class T>
FloatWord<T> RawBits(T v) {
  FloatWord<T> b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// out[i] = RoundToGrid(in[i], step) for i < n, bit for bit; in and out may
// be the same array. Floats go as vector code.
void SnapValues(const float* in, std::size_t n, float step, float* out);

// The vector kernels of the float form: the same bits from each; SnapValues
// takes the widest the processor has.
enum class SnapKernel { kBase, kWide256, kWide512 };
bool HasSnapKernel(SnapKernel kernel);
void SnapValues(const float* in, std::size_t n, float step, float* out, SnapKernel kernel);
void SnapValues(const double* in, std::size_t n, double step, double* out);

}  // namespace detail
}  // namespace cadcam
