// cadcam::tqVector<T,N> and the square matrix cadcam::tqMatrix<T,N,N>:
// plain value types of the exported programming interface (row-major, rows
// contiguous). The 3x3 and 4x4 forms can be viewed in place as the matrices
// of the simulation-math library, which share their layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/export.h"

namespace tq::Quorin::math {

// Layout-compatible stand-ins for the simulation-math matrices: 9 or 16
// values of T in row order, nothing else.
template <class T>
struct TMatrix3 {
  T m[3][3];
};
template <class T>
struct TMatrix4 {
  T m[4][4];
};

}  // namespace tq::Quorin::math

namespace cadcam {

template <class T, std::size_t N>
struct TQ_API tqVector {
  T values[N];

  T& operator[](std::size_t i) { return values[i]; }
  const T& operator[](std::size_t i) const { return values[i]; }
};

template <class T, std::size_t R, std::size_t C>
class tqMatrix;

namespace detail {

// Sizes without a simulation-math counterpart convert to nothing usable.
template <std::size_t N>
struct NoMatrixView {};

template <class T, std::size_t N>
struct MatrixView {
  using type = NoMatrixView<N>;
};
template <class T>
struct MatrixView<T, 3> {
  using type = tq::Quorin::math::TMatrix3<T>;
};
template <class T>
struct MatrixView<T, 4> {
  using type = tq::Quorin::math::TMatrix4<T>;
};

}  // namespace detail

template <class T, std::size_t N>
class TQ_API tqMatrix<T, N, N> {
 public:
  using Row = tqVector<T, N>;

  tqMatrix() = default;
  tqMatrix(const tqMatrix&) = default;
  tqMatrix& operator=(const tqMatrix&) = default;

  // The row index is not checked: callers keep it below N.
  const Row& operator[](std::uint32_t row) const { return rows[row]; }
  Row& operator[](std::uint32_t row) { return rows[row]; }

  const T* GetData() const { return &rows[0].values[0]; }
  T* GetData() { return &rows[0].values[0]; }

  // Ordinary floating-point equality value by value: a NaN is never equal.
  bool operator==(const tqMatrix& other) const {
    for (std::size_t i = 0; i < N; ++i) {
      for (std::size_t j = 0; j < N; ++j) {
        if (!(rows[i].values[j] == other.rows[i].values[j])) return false;
      }
    }
    return true;
  }
  bool operator!=(const tqMatrix& other) const { return !(*this == other); }

  void LoadIdentity() {
    for (std::size_t i = 0; i < N; ++i) {
      for (std::size_t j = 0; j < N; ++j) rows[i].values[j] = i == j ? T(1) : T(0);
    }
  }

  // In-place views as the simulation-math matrix of the same size.
  using View = typename detail::MatrixView<T, N>::type;
  operator View&() { return *reinterpret_cast<View*>(this); }
  operator const View&() const { return *reinterpret_cast<const View*>(this); }

 private:
  Row rows[N];
};

// Matrix times column vector, every product and sum in float, left to right.
TQ_API tqVector<float, 4> operator*(const tqMatrix<float, 4, 4>& m, const tqVector<float, 4>& v);

}  // namespace cadcam
