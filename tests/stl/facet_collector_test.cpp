/*
 * Drives the facet collector by hand through the sequence a reader would use: Init binds it to a
 * mesh, AddFacet takes facets one by one, and FinishMesh hands the result over. The mesh is
 * inspected only after FinishMesh; until then the tests look at the collector's own state. The two
 * template flags change the outcome: with the first false the normal is computed from the corners,
 * and with the second true equal corners are merged into one point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "geometry/container_mesh.h"
#include "geometry/mesh.h"
#include "runtime/exception.h"
#include "stl/facet_collector.h"
#include "tests/support/tq_test.h"

namespace {

using cadcam::tqTPoint3d;
using measures::tqUnitsFactory;
using FloatT = cadcam::tqSTLTranslatorFloat;
using Facet = FloatT::Facet;
using P = tqTPoint3d<float>;
using Handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;

// The collector alone, as the ASCII reader uses it.
template <bool b1, bool b2>
class Collector : public cadcam::ParseSTLStream<FloatT, std::istream, b1, b2> {
  using Base = cadcam::ParseSTLStream<FloatT, std::istream, b1, b2>;

 public:
  // The using declarations below make base members public here, so tests can read them between
  // calls.
  Collector() = default;
  using Base::box;
  using Base::pointCount;
  using Base::points;
  using Base::tolerance;
  using Base::triangles;
};

// Corner order matters: it fixes the direction of a computed normal.
Facet MakeFacet(P n, P a, P b, P c) {
  Facet f;
  f.normal = n;
  f.corners[0] = a;
  f.corners[1] = b;
  f.corners[2] = c;
  return f;
}

// The box starts inverted, min at 3e38 and max at -3e38, so the first ordinary point replaces both
// ends.
TEST(FacetCollector, StartsEmptyAndInitUsesTheMeshPrecision) {
  Collector<true, false> c;
  EXPECT_EQ(c.box.min, P(3e38f, 3e38f, 3e38f));
  EXPECT_EQ(c.box.max, P(-3e38f, -3e38f, -3e38f));
  EXPECT_EQ(c.tolerance, P(0, 0, 0));
  EXPECT_TRUE(c.points.IsNull());
  Facet f = MakeFacet(P(), P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
  // Before Init there is no point storage, so adding a facet must throw.
  EXPECT_TQ_THROW(c.AddFacet(f), misc::tqException, 0, "Accessing TQ_NULL pointer");

  cadcam::tqTMesh<float> mesh(tqUnitsFactory::METRIC);
  c.Init(mesh, 0);
  EXPECT_EQ(c.tolerance, P(1e-6f, 1e-6f, 1e-6f));
  c.FinishMesh(mesh, Handler(new interact::tqUpdateHandlerEmpty));
  EXPECT_TRUE(mesh.GetPoints().empty());
  EXPECT_TRUE(mesh.GetTriangles().empty());
}

// Two corners coincide only if they differ by less than the tolerance on all three axes. A gap of
// exactly 1e-6 on x is enough to keep them apart.
TEST(FacetCollector, ValidityTest) {
  Collector<true, false> c;
  cadcam::tqTMesh<float> mesh(tqUnitsFactory::METRIC);
  c.Init(mesh, 0);
  const float s = std::ldexp(1.0f, -63);
  struct Case {
    const char* what;
    Facet facet;
    bool valid;
  };
  const Case cases[] = {
      {"5e-7 apart on every axis", MakeFacet(P(0, 0, 1), P(0, 0, 0), P(5e-7f, 5e-7f, 5e-7f), P(0, 1, 0)),
       false},
      {"exactly the tolerance on one axis", MakeFacet(P(0, 0, 1), P(0, 0, 0), P(1e-6f, 5e-7f, 0), P(0, 1, 0)),
       true},
      {"normal all below 2^-63", MakeFacet(P(s / 2, s / 2, s / 2), P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)),
       false},
      {"one normal component at 2^-63", MakeFacet(P(0, 0, s), P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)), true},
      {"corners 2 and 0 coincide", MakeFacet(P(0, 0, 1), P(0, 0, 0), P(1, 0, 0), P(0, 0, 0)), false},
  };
  for (const Case& k : cases) EXPECT_EQ(c.IsValidFacet(k.facet), k.valid) << k.what;
}

TEST(FacetCollector, TrianglesTakeThreeNewPointsEach) {
  Collector<false, false> c;
  cadcam::tqTMesh<float> mesh(tqUnitsFactory::INCH);
  c.Init(mesh, 3);
  for (int k = 0; k < 3; ++k) {
    // Neighbours share a corner, such as (1, 0, 0) for k = 0 and 1, yet nothing is merged: three
    // facets give nine points.
    Facet f = MakeFacet(P(0, 0, -1), P(k, 0, 0), P(k + 1.0f, 0, 0), P(k, 1, 0));
    EXPECT_TRUE(c.AddFacet(f));
  }
  // The edges (1, 0, 0) and (2, 0, 0) are parallel, so no normal can be computed. The refused
  // facet must leave the point count and box alone.
  Facet line = MakeFacet(P(0, 0, 1), P(0, 0, 0), P(1, 0, 0), P(2, 0, 0));
  EXPECT_FALSE(c.AddFacet(line)) << "zero cross product";
  EXPECT_EQ(c.pointCount, 9u);
  EXPECT_EQ(c.box.min, P(0, 0, 0));
  EXPECT_EQ(c.box.max, P(3, 1, 0));
  c.FinishMesh(mesh, Handler(new interact::tqUpdateHandlerEmpty));
  ASSERT_EQ(mesh.GetTriangles().size(), 3u);
  ASSERT_EQ(mesh.GetPoints().size(), 9u);
  // Triangle k owns points 3k to 3k + 2, so the last one ends at 8.
  for (std::uint32_t k = 0; k < 3; ++k) {
    const auto& t = mesh.GetTriangles()[k];
    EXPECT_EQ(t.pointIndex[0], 3 * k);
    EXPECT_EQ(t.pointIndex[2], 3 * k + 2);
    EXPECT_EQ(t.normalIndex[1], -1);
    EXPECT_EQ(t.normal, P(0, 0, 1)) << "b1 false recomputes";
  }
  EXPECT_EQ(mesh.GetBoundingBox().max, P(3, 1, 0));
}

// The two halves of a square share (1, 0, 0) and (0, 1, 0), so six corners become four points.
TEST(FacetCollector, WeldMergesSharedCorners) {
  Collector<true, true> c;
  cadcam::tqTMesh<float> mesh(tqUnitsFactory::METRIC);
  c.Init(mesh, 2);
  Facet a = MakeFacet(P(0, 0, 1), P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
  Facet b = MakeFacet(P(0, 0, 1), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0));
  c.AddFacet(a);
  c.AddFacet(b);
  c.FinishMesh(mesh, Handler(new interact::tqUpdateHandlerEmpty));
  EXPECT_EQ(mesh.GetPoints().size(), 4u);
  EXPECT_EQ(mesh.GetTriangles().size(), 2u);
}

// This container receives its precision in the constructor and goes through the same Init and
// FinishMesh calls.
TEST(FacetCollector, PlainContainerGetsTheDataToo) {
  Collector<true, false> c;
  cadcam::tqContainerMesh<float, P, P> mesh(tqUnitsFactory::METRIC, 1e-6f);
  c.Init(mesh, 1);
  Facet f = MakeFacet(P(0, 0, 1), P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
  c.AddFacet(f);
  c.FinishMesh(mesh, Handler(new interact::tqUpdateHandlerEmpty));
  EXPECT_EQ(mesh.GetPoints().size(), 3u);
}

}  // namespace
