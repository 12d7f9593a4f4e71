/*
 * Pins down the arithmetic and the memory layout of the point, vector and matrix types. The point
 * tests cover element width, the length operator ~ and assignment; the matrix tests cover
 * products, comparison and row access. Matrix elements are written through the flat GetData
 * pointer or a base view and read back another way, which fixes the storage as row by row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "geometry/matrix.h"
#include "geometry/point.h"

using cadcam::tqMatrix;
using cadcam::tqTPoint3d;
using cadcam::tqVector;

TEST(Point, LongInstanceIs32Bit) {
  // long is 64 bits wide on some platforms, so the element type is fixed at 32 bits to keep the
  // point at 12 bytes everywhere.
  static_assert(std::is_same_v<tqTPoint3d<long>::value_type, std::int32_t>);
  static_assert(sizeof(tqTPoint3d<long>) == 12);
  static_assert(sizeof(tqTPoint3d<float>) == 12 && sizeof(tqTPoint3d<double>) == 24);
  static_assert(std::is_trivially_copyable_v<tqTPoint3d<float>>);
  tqTPoint3d<long> p(1, 2, 3);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.z, 3);
}

TEST(Point, IntegerLengthTruncates) {
  // Lengths are cut, not rounded: (2,2,2) gives 3 from 3.46. The two largest cases keep the sum of
  // squares just inside a signed 32-bit integer: 3 * 26754^2 is 2147329548 and 46340^2 is
  // 2147395600, against a limit of 2147483647.
  struct Case {
    int x, y, z, length;
  } cases[] = {{1, 1, 1, 1},        {3, 4, 0, 5},   {2, 2, 2, 3},
               {0, 0, 0, 0},        {-3, -4, 0, 5}, {26754, 26754, 26754, 46339},
               {46340, 0, 0, 46340}};
  for (const Case& c : cases) {
    EXPECT_EQ(~tqTPoint3d<int>(c.x, c.y, c.z), c.length) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(~tqTPoint3d<long>(c.x, c.y, c.z), c.length) << c.x << "," << c.y << "," << c.z;
  }
}

TEST(Point, FloatLength) {
  EXPECT_EQ(~tqTPoint3d<float>(3, 4, 12), 13.0f);
  EXPECT_EQ(~tqTPoint3d<float>(0, 0, 0), 0.0f);
  // Squares summed in float: 1e20 squared overflows float and gives infinity.
  EXPECT_TRUE(std::isinf(~tqTPoint3d<float>(1e20f, 0, 0)));
  EXPECT_EQ(~tqTPoint3d<double>(1e20, 0, 0), 1e20);
}

TEST(Point, MoveAssignmentLeavesSource) {
  tqTPoint3d<float> a(1, 2, 3), b;
  b = std::move(a);
  EXPECT_EQ(a, tqTPoint3d<float>(1, 2, 3));
  EXPECT_EQ(b, a);
}

TEST(Matrix, IdentityTimesVector) {
  tqMatrix<float, 4, 4> m;
  m.LoadIdentity();
  tqVector<float, 4> v{{1, 2, 3, 4}};
  tqVector<float, 4> r = m * v;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], v[i]) << i;
  const float* d = m.GetData();
  // In a flat 4x4 array the diagonal sits at 0, 5, 10 and 15.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST(Matrix, ProductOrderIsLeftToRightInFloat) {
  tqMatrix<float, 4, 4> m;
  m.LoadIdentity();
  float* d = m.GetData();
  d[0] = 1e8f;
  d[1] = 1.0f;
  d[2] = -1e8f;
  d[3] = 1.0f;
  tqVector<float, 4> v{{1, 1, 1, 1}};
  // (1e8 + 1) rounds to 1e8 in float, minus 1e8 is 0, plus 1 is 1.
  EXPECT_EQ((m * v)[0], 1.0f);
  float row1[4] = {2, 3, 5, 7};
  for (int j = 0; j < 4; ++j) d[4 + j] = row1[j];
  tqVector<float, 4> w{{1, 10, 100, 1000}};
  // 2*1 + 3*10 + 5*100 + 7*1000 = 7532, so each digit shows which column it came from.
  EXPECT_EQ((m * w)[1], 7532.0f);
}

TEST(Matrix, Equality) {
  tqMatrix<double, 4, 4> a;
  a.LoadIdentity();
  tqMatrix<double, 4, 4> b;
  b = a;
  EXPECT_TRUE(a == b);
  b.GetData()[15] = 2;
  EXPECT_FALSE(a == b);
  b = a;
  b.GetData()[3] = -0.0;  // +0 and -0 compare equal
  EXPECT_TRUE(a == b);
  b.GetData()[7] = std::numeric_limits<double>::quiet_NaN();
  tqMatrix<double, 4, 4> c;
  c = b;
  EXPECT_FALSE(b == c);
  // NaN differs from itself, so the comparison may not take a shortcut for the same object or
  // compare raw bytes.
  EXPECT_FALSE(b == b);
}

TEST(Matrix, RowAccessAndViews) {
  tqMatrix<double, 4, 4> m;
  m.LoadIdentity();
  const tqMatrix<double, 4, 4>& cm = m;
  EXPECT_EQ(cm[2][2], 1.0);
  EXPECT_EQ(cm[2][1], 0.0);

  tq::Quorin::math::TMatrix4<double>& view = m;
  // The view shares the storage of m: row 1, column 2 is flat element 1*4 + 2 = 6.
  view.m[1][2] = 42;
  EXPECT_EQ(cm[1][2], 42.0);
  EXPECT_EQ(m.GetData()[6], 42.0);
  const tq::Quorin::math::TMatrix4<double>& cview = cm;
  EXPECT_EQ(&cview.m[0][0], m.GetData());

  tqMatrix<float, 3, 3> m3;
  m3.LoadIdentity();
  tq::Quorin::math::TMatrix3<float>& v3 = m3;
  v3.m[2][0] = 5;
  EXPECT_EQ(m3[2][0], 5.0f);
  EXPECT_EQ(m3[2][2], 1.0f);
}
