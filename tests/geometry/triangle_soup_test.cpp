/*
 * Checks which triangles a soup stores, which it drops silently and which it refuses with an
 * exception. AddTriangle tests for coinciding corners before it tests the coordinate range, and it
 * drops triangles whose area normal is too short. An accepted triangle appends three points of its
 * own, plus three corner normals if they were passed. A dropped or refused one must leave points,
 * normals and triangles as they were, which the tests verify through the vector sizes.
 */
#include "geometry/triangle_soup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/exception.h"
#include "tests/support/tq_test.h"

namespace {

using FSoup = cadcam::tqTriangleSoup<float>;
using DSoup = cadcam::tqTriangleSoup<double>;
using FP = cadcam::tqTPoint3d<float>;
using DP = cadcam::tqTPoint3d<double>;

constexpr const char* kInfinity = "Operation failed because meshes have infinity points";

template <class Soup>
std::size_t Count(const Soup& s) {
  return s.GetTriangles()->size();
}

}  // namespace

TEST(TriangleSoup, StartsEmptyWithOwnVectors) {
  FSoup s(1e-6f);
  EXPECT_EQ(s.GetTolerance(), 1e-6f);
  EXPECT_TRUE(s.GetPoints()->empty());
  // A count of 1 means that the soup is the only owner of the vector and that the getter adds no
  // reference.
  EXPECT_EQ(s.GetTriangles().GetRefCount(), 1);
  EXPECT_EQ(s.GetNormals().GetRefCount(), 1);
}

TEST(TriangleSoup, ArePointsEqualInDouble) {
  // A difference equal to the tolerance counts as equal, in double arithmetic.
  EXPECT_TRUE(FSoup::ArePointsEqual(FP(0, 0, 0), FP(0.5f, 0.5f, -0.5f), 0.5f));
  // One float step above the tolerance is enough to make the points differ.
  EXPECT_FALSE(FSoup::ArePointsEqual(FP(0, 0, 0), FP(0, 0, std::nextafter(0.5f, 1.0f)), 0.5f));
  EXPECT_FALSE(FSoup::ArePointsEqual(FP(0, 0, 0), FP(0, std::numeric_limits<float>::quiet_NaN(), 0), 1.0f));
  // Both at the float maximum of opposite signs: the float difference would overflow.
  const float big = std::numeric_limits<float>::max();
  EXPECT_FALSE(FSoup::ArePointsEqual(FP(big, 0, 0), FP(-big, 0, 0), big));
  EXPECT_TRUE(DSoup::ArePointsEqual(DP(1, 2, 3), DP(1 + 1e-13, 2, 3), 1e-12));
}

TEST(TriangleSoup, ValidityCases) {
  struct Case {
    const char* name;
    FP p0, p1, p2;
    float tolerance;
    // False means dropped without an exception.
    bool stored;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With tolerance 0 the area test decides alone. Legs of 2^-32 and 2^-31 give a normal of length
  // 2^-63, which is kept; two legs of 2^-32 give 2^-64, which is dropped. Likewise legs of 1e-9
  // give 1e-18 and pass, while legs of 1e-10 give 1e-20 and do not. Coinciding corners are found
  // first, so an infinite third corner does not throw there. NaN makes the comparisons false, so
  // no test rejects it.
  const Case cases[] = {
      {"ordinary", FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0), 1e-6f, true},
      {"corners apart by exactly the tolerance", FP(0, 0, 0), FP(0.25f, 0.25f, 0.25f), FP(5, 0, 1), 0.25f,
       false},
      {"last and first corner coincide", FP(0, 0, 0), FP(1, 0, 0), FP(0, 0, 1e-7f), 1e-6f, false},
      {"collinear", FP(0, 0, 0), FP(1, 0, 0), FP(2, 0, 0), 1e-6f, false},
      {"coincident before infinite", FP(0, 0, 0), FP(0, 0, 0), FP(inf, 0, 0), 1e-6f, false},
      {"legs of 1e-9 with tolerance 1e-12", FP(0, 0, 0), FP(1e-9f, 0, 0), FP(0, 1e-9f, 0), 1e-12f, true},
      {"legs of 1e-10 with tolerance 1e-12", FP(0, 0, 0), FP(1e-10f, 0, 0), FP(0, 1e-10f, 0), 1e-12f, false},
      {"area normal exactly 2^-63", FP(0, 0, 0), FP(0x1p-32f, 0, 0), FP(0, 0x1p-31f, 0), 0.0f, true},
      {"area normal 2^-64", FP(0, 0, 0), FP(0x1p-32f, 0, 0), FP(0, 0x1p-32f, 0), 0.0f, false},
      {"coordinate at the range limit", FP(3e38f, 0, 0), FP(0, 1, 0), FP(0, 0, 1), 1e-6f, true},
      {"a NaN passes every test", FP(nan, 0, 0), FP(0, 1, 0), FP(0, 0, 1), 1e-6f, true},
  };
  for (const Case& c : cases) {
    FSoup s(c.tolerance);
    s.AddTriangle(c.p0, c.p1, c.p2, FP(0, 0, 1));
    EXPECT_EQ(Count(s), c.stored ? 1u : 0u) << c.name;
    // A dropped triangle must not leave its points behind.
    EXPECT_EQ(s.GetPoints()->size(), c.stored ? 3u : 0u) << c.name;
  }
}

TEST(TriangleSoup, RangeLimitThrows) {
  // The float nearest to 3e38 lies slightly above it. That float is the last magnitude accepted,
  // and the next one up throws.
  EXPECT_EQ(static_cast<double>(3e38f), 3.0000000054977558e+38);
  const float above = std::nextafter(3e38f, std::numeric_limits<float>::infinity());
  FSoup s(1e-6f);
  s.AddTriangle(FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0), FP(0, 0, 1));
  // The coordinate is negative, so this also shows that the limit applies to the magnitude.
  EXPECT_TQ_THROW(s.AddTriangle(FP(0, 0, 0), FP(1, 0, 0), FP(0, -above, 0), FP()), misc::tqException, 3514,
                  kInfinity);
  EXPECT_TQ_THROW(s.AddTriangle(FP(0, 0, 0), FP(1, 0, std::numeric_limits<float>::infinity()), FP(0, 1, 0),
                                FP(), FP(), FP(), FP()),
                  misc::tqException, 3514, kInfinity);
  EXPECT_EQ(Count(s), 1u);
  EXPECT_EQ(s.GetPoints()->size(), 3u);
  // The refused call with corner normals must not have stored them before it threw.
  EXPECT_EQ(s.GetNormals()->size(), 0u);

  DSoup d(1e-12);
  // 1e308 itself is still accepted in double; the next larger magnitude is not.
  d.AddTriangle(DP(1e308, 0, 0), DP(0, 1, 0), DP(0, 0, 1), DP());
  EXPECT_EQ(Count(d), 1u);
  EXPECT_TQ_THROW(
      d.AddTriangle(DP(0, 0, 0), DP(0, 1, 0),
                    DP(0, 0, -std::nextafter(1e308, std::numeric_limits<double>::infinity())), DP()),
      misc::tqException, 3514, kInfinity);
  EXPECT_EQ(Count(d), 1u);
}

TEST(TriangleSoup, RecordsAndNormalIndices) {
  DSoup s(1e-12);
  // The seven-argument form takes three corner normals and then the face normal; the four-argument
  // form takes the face normal only.
  s.AddTriangle(DP(0, 0, 0), DP(1, 0, 0), DP(0, 1, 0), DP(1, 2, 3), DP(4, 5, 6), DP(7, 8, 9), DP(0, 0, 2));
  s.AddTriangle(DP(5, 0, 0), DP(6, 0, 0), DP(5, 1, 0), DP(0, 0, 0));
  // These corners are collinear. Their normals must not be stored either, so the normals of the
  // next triangle start at 3, not 6.
  s.AddTriangle(DP(5, 0, 0), DP(6, 0, 0), DP(7, 0, 0), DP(1, 1, 1), DP(1, 1, 1), DP(1, 1, 1),
                DP());  // skipped
  s.AddTriangle(DP(0, 0, 1), DP(1, 0, 1), DP(0, 1, 1), DP(0, 0, 1), DP(0, 0, 1), DP(0, 0, 1), DP(0, 0, 1));
  const auto& tris = *s.GetTriangles();
  ASSERT_EQ(tris.size(), 3u);
  EXPECT_EQ(s.GetPoints()->size(), 9u);
  ASSERT_EQ(s.GetNormals()->size(), 6u);
  EXPECT_EQ((*s.GetNormals())[1], DP(4, 5, 6));
  // Each row holds three point indices, then three normal indices. Points are never shared, so
  // they run from 0 to 8; -1 marks a triangle added without corner normals.
  const int expected[3][6] = {{0, 1, 2, 0, 1, 2}, {3, 4, 5, -1, -1, -1}, {6, 7, 8, 3, 4, 5}};
  for (int t = 0; t < 3; ++t) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(static_cast<int>(tris[t].pointIndex[k]), expected[t][k]) << t << "," << k;
      EXPECT_EQ(tris[t].normalIndex[k], expected[t][3 + k]) << t << "," << k;
    }
  }
  EXPECT_EQ(tris[0].normal, DP(0, 0, 2));  // as given, not normalised
  EXPECT_EQ(tris[1].normal, DP(0, 0, 0));  // a zero face normal is stored
  EXPECT_EQ((*s.GetPoints())[4], DP(6, 0, 0));
}

TEST(TriangleSoup, DoubleAreaThreshold) {
  // Tolerance 0 is needed because under any usual tolerance legs as short as 2^-256 would count as
  // coinciding corners.
  DSoup s(0.0);
  s.AddTriangle(DP(0, 0, 0), DP(0x1p-256, 0, 0), DP(0, 0x1p-255, 0), DP());  // normal 2^-511: kept
  s.AddTriangle(DP(0, 0, 0), DP(0x1p-256, 0, 0), DP(0, 0x1p-256, 0), DP());  // 2^-512: skipped
  EXPECT_EQ(Count(s), 1u);
}
