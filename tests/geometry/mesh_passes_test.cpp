/*
 * Exercises two in-place passes over triangle meshes: welding points that round to the same grid
 * position, and dropping repeated triangles. The weld walks the triangles in order, numbers points
 * by first use, drops triangles whose corners merge, and reports progress on the way. Its results
 * are compared with hand-made meshes, with a simple map-based weld and with a reference on random
 * meshes. Duplicate removal compares point indices and leaves the points alone. Both passes are
 * also checked for what they do to a mesh's bounding box.
 */
#include "geometry/mesh_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/registry.h"
#include "runtime/exception.h"
#include "services/openmp_params.h"
#include "tests/geometry/weld_reference.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/tq_test.h"

namespace {

using cadcam::tqContainerMeshD;
using cadcam::tqContainerMeshF;
using measures::tqUnitsFactory;
using FP = cadcam::tqTPoint3d<float>;
using DP = cadcam::tqTPoint3d<double>;
using Handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;
using namespace weld_reference;

// The tag goes into a normal index and into the normal itself, so a test can tell which input
// triangle an output triangle came from.
template <class Mesh>
typename Mesh::Triangle Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, int tag = 0) {
  typename Mesh::Triangle t;
  t.pointIndex[0] = a;
  t.pointIndex[1] = b;
  t.pointIndex[2] = c;
  t.normalIndex[0] = tag;
  t.normal.z = static_cast<typename Mesh::value_type>(tag);
  return t;
}

// Soup of an n x n grid of unit squares: two triangles per square, each with
// three points of its own.
tqContainerMeshF GridSoup(int n, float z = 0) {
  // An n x n grid gives 2n² triangles and 6n² points: GridSoup(300) has 180000 triangles and
  // 540000 points, which weld to 301 * 301 = 90601.
  tqContainerMeshF::PointVector points;
  tqContainerMeshF::TriangleVector triangles;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const FP p00(float(i), float(j), z), p10(float(i + 1), float(j), z), p11(float(i + 1), float(j + 1), z),
          p01(float(i), float(j + 1), z);
      for (const auto& t : {std::make_tuple(p00, p10, p11), std::make_tuple(p00, p11, p01)}) {
        // Taken before the three points are added, so base is the index of the triangle's first
        // corner.
        const auto base = static_cast<std::uint32_t>(points.size());
        points.push_back(std::get<0>(t));
        points.push_back(std::get<1>(t));
        points.push_back(std::get<2>(t));
        triangles.push_back(Tri<tqContainerMeshF>(base, base + 1, base + 2));
      }
    }
  }
  return tqContainerMeshF(std::move(points), std::move(triangles), tqUnitsFactory::METRIC, 1e-6f);
}

// The expected weld of a mesh whose equal points are exactly equal: numbered
// by first use.
void ExpectFirstUseWeld(const tqContainerMeshF& soup, const tqContainerMeshF& welded) {
  std::map<std::tuple<float, float, float>, std::uint32_t> seen;
  std::vector<FP> points;
  std::vector<std::uint32_t> indices;
  for (const auto& t : soup.GetTriangles()) {
    for (int c = 0; c < 3; ++c) {
      const FP& p = soup.GetPoints()[t.pointIndex[c]];
      // For a position seen before, emplace changes nothing and returns the old entry, whose
      // number is below points.size(). A number equal to points.size() therefore means a new
      // point. The map orders by <, so this check is only for meshes without NaN; -0 and 0 count
      // as one key.
      auto it = seen.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<std::uint32_t>(points.size())).first;
      if (it->second == points.size()) points.push_back(p);
      indices.push_back(it->second);
    }
  }
  ASSERT_EQ(welded.GetPoints().size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) ASSERT_EQ(welded.GetPoints()[i], points[i]) << i;
  // The index count must match the input's, so this check fits only meshes in which no triangle
  // collapses.
  ASSERT_EQ(welded.GetTriangles().size() * 3, indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    ASSERT_EQ(welded.GetTriangles()[i / 3].pointIndex[i % 3], indices[i]) << i;
  }
}

TEST(WeldMeshPoints, GridSoupWeldsToSharedPointsInFirstUseOrder) {
  for (int n : {1, 2, 7}) {
    const tqContainerMeshF soup = GridSoup(n);
    tqContainerMeshF mesh = GridSoup(n);
    cadcam::WeldMeshPoints(mesh, mesh.GetPrecision(), Handler());
    // For n = 2, 24 separate points become 3 * 3 = 9, and all 8 triangles remain.
    EXPECT_EQ(mesh.GetPoints().size(), std::size_t((n + 1) * (n + 1))) << n;
    EXPECT_EQ(mesh.GetTriangles().size(), std::size_t(2 * n * n)) << n;
    ExpectFirstUseWeld(soup, mesh);
  }
}

// The weld snaps on the calling thread; a stored thread count must not change it.
TEST(WeldMeshPoints, TheThreadCountSettingGivesTheSameResult) {
  const tqContainerMeshF soup = GridSoup(300);
  ASSERT_GT(soup.GetPoints().size(), 100000u);
  std::vector<tqContainerMeshF> results;
  for (int threads : {1, 16}) {
    tqOpenMPParams::SetThreadCount(threads, false);
    tqContainerMeshF mesh = GridSoup(300);
    cadcam::WeldMeshPoints(mesh, mesh.GetPrecision(), Handler());
    EXPECT_EQ(mesh.GetPoints().size(), 301u * 301u);
    EXPECT_EQ(mesh.GetTriangles().size(), 2u * 300 * 300);
    results.push_back(std::move(mesh));
  }
  ExpectFirstUseWeld(soup, results[0]);
  // The same points in the same order, not just the same set, are required for both settings.
  EXPECT_EQ(results[0].GetPoints(), results[1].GetPoints());
  for (std::size_t i = 0; i < results[0].GetTriangles().size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(results[0].GetTriangles()[i].pointIndex[c], results[1].GetTriangles()[i].pointIndex[c]);
    }
  }
}

TEST(WeldMeshPoints, UnusedPointsGoOnEitherSideOfAHundredThousand) {
  for (std::size_t total : {100000u, 100001u}) {
    tqContainerMeshF mesh = GridSoup(100);  // 60000 points
    auto& points = mesh.GetPoints();
    while (points.size() < total) points.push_back(FP(0.25f, float(points.size()), 0));
    // This copy has its own vectors, so it still holds the input after the weld has changed mesh
    // in place.
    const tqContainerMeshF soup = mesh;
    cadcam::WeldMeshPoints(mesh, 1e-6f, Handler());
    ExpectFirstUseWeld(soup, mesh);  // the unused points are gone
  }
}

TEST(WeldMeshPoints, SnappingDecidesWhatWelds) {
  using M = tqContainerMeshF;
  // Step 1: 0.4 and 0.6 stay apart; 0.6 and 1.4 weld and keep 0.6.
  M mesh(
      M::PointVector{FP(0.4f, 0, 0), FP(0.6f, 0, 0), FP(0, 5, 0), FP(1.4f, 0, 0), FP(0, 9, 0), FP(0, 5, 9)},
      M::TriangleVector{Tri<M>(0, 1, 2, 1), Tri<M>(3, 4, 5, 2)}, tqUnitsFactory::METRIC, 1e-6f);
  // At step 1 the x values 0.4, 0.6 and 1.4 snap to 0, 1 and 1. Snapping only decides which points
  // are equal: the mesh keeps the unrounded coordinates of the first point met in each group.
  cadcam::WeldMeshPoints(mesh, 1.0f, Handler());
  EXPECT_EQ(mesh.GetPoints(),
            (M::PointVector{FP(0.4f, 0, 0), FP(0.6f, 0, 0), FP(0, 5, 0), FP(0, 9, 0), FP(0, 5, 9)}));
  ASSERT_EQ(mesh.GetTriangles().size(), 2u);
  // Corner 0 was input point 3 with x = 1.4; it now refers to the point with x = 0.6, number 1.
  EXPECT_EQ(mesh.GetTriangles()[1].pointIndex[0], 1u);
  EXPECT_EQ(mesh.GetTriangles()[1].normalIndex[0], 2) << "normals travel with the triangle";
  EXPECT_EQ(mesh.GetTriangles()[1].normal.z, 2.0f);

  // At step 1e-6: 5e-7 and 1.4e-6 weld; -0 and +0 weld.
  M tiny(M::PointVector{FP(5e-7f, -0.0f, 0), FP(1, 0, 0), FP(0, 1, 0), FP(1.4e-6f, 0.0f, 0), FP(1, 0, 0),
                        FP(0, 0, 1)},
         M::TriangleVector{Tri<M>(0, 1, 2), Tri<M>(3, 4, 5)}, tqUnitsFactory::METRIC, 1e-6f);
  cadcam::WeldMeshPoints(tiny, 1e-6f, Handler());
  // Six points become four: the two near the origin weld, and so do the two copies of (1, 0, 0).
  EXPECT_EQ(tiny.GetPoints().size(), 4u);
  EXPECT_EQ(tiny.GetTriangles()[1].pointIndex[0], 0u);

  // Step 0: only exact equality.
  M exact(M::PointVector{FP(1, 2, 3), FP(1, 2, 3.0000002f), FP(0, 0, 0), FP(1, 2, 3), FP(-0.0f, 0, -0.0f),
                         FP(5, 5, 5)},
          M::TriangleVector{Tri<M>(0, 1, 2), Tri<M>(3, 4, 5)}, tqUnitsFactory::METRIC, 1e-6f);
  // 3 and 3.0000002 are neighbouring floats and stay apart. Equality is by value and not by bits,
  // so (-0, 0, -0) welds with (0, 0, 0), and point 4 becomes number 2.
  cadcam::WeldMeshPoints(exact, 0.0f, Handler());
  EXPECT_EQ(exact.GetPoints().size(), 4u);
  EXPECT_EQ(exact.GetTriangles()[1].pointIndex[0], 0u);
  EXPECT_EQ(exact.GetTriangles()[1].pointIndex[1], 2u);
}

TEST(WeldMeshPoints, CollapsedTrianglesAndUnusedPoints) {
  using M = tqContainerMeshF;
  // The second triangle's corners 0 and 1 weld: it is dropped, but its third
  // point was met and stays.
  M mesh(M::PointVector{FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0), FP(5, 5, 5), FP(5, 5, 5.1f), FP(7, 7, 7),
                        FP(9, 9, 9)},
         M::TriangleVector{Tri<M>(0, 1, 2), Tri<M>(3, 4, 5)}, tqUnitsFactory::METRIC, 1e-6f);
  // z = 5.1 snaps to 5, so points 3 and 4 merge. (7, 7, 7) was numbered before the triangle was
  // dropped and stays, although no triangle uses it; (9, 9, 9) was never met and goes.
  cadcam::WeldMeshPoints(mesh, 1.0f, Handler());
  EXPECT_EQ(mesh.GetPoints(),
            (M::PointVector{FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0), FP(5, 5, 5), FP(7, 7, 7)}));
  EXPECT_EQ(mesh.GetTriangles().size(), 1u);

  // The raw pointer is for reading the record afterwards; h has to outlive those reads.
  auto recorder = new tqtest::RecordingHandler();
  Handler h(recorder);
  M bare(M::PointVector{FP(1, 1, 1), FP(2, 2, 2)}, M::TriangleVector{}, tqUnitsFactory::METRIC, 1e-6f);
  cadcam::WeldMeshPoints(bare, 1e-6f, h);
  // Points are kept only through triangles, so a mesh without triangles loses them all, and the
  // handler is not called once.
  EXPECT_TRUE(bare.GetPoints().empty());
  EXPECT_EQ(recorder->Queries(), 0);
  EXPECT_TRUE(recorder->Progress().empty());
}

TEST(WeldMeshPoints, NotANumberWeldsNothing) {
  using M = tqContainerMeshF;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  M mesh(M::PointVector{FP(nan, 0, 0), FP(1, 0, 0), FP(0, 1, 0), FP(nan, 0, 0), FP(0, 0, 1)},
         M::TriangleVector{Tri<M>(0, 1, 2), Tri<M>(3, 1, 4), Tri<M>(0, 2, 4)}, tqUnitsFactory::METRIC, 1e-6f);
  cadcam::WeldMeshPoints(mesh, 1e-6f, Handler());
  // NaN is unequal to itself, so points 0 and 3 cannot match by position. Point 0 is used by two
  // triangles and still gets a single number, so a repeated input index must be recognised without
  // comparing coordinates.
  ASSERT_EQ(mesh.GetPoints().size(), 5u) << "two NaN points stay two";
  EXPECT_EQ(mesh.GetTriangles()[2].pointIndex[0], 0u) << "one point index stays one point";
}

TEST(WeldMeshPoints, ProgressEveryThousandTriangles) {
  tqContainerMeshF mesh = GridSoup(35);  // 2450 triangles
  auto& triangles = mesh.GetTriangles();
  auto& points = mesh.GetPoints();
  for (int k = 0; triangles.size() < 2500; ++k) {
    const auto base = static_cast<std::uint32_t>(points.size());
    // The corners (x, 0, 0), (x, 1, 0) and (x, 2, 1) are distinct and x starts at 100, far from
    // the grid, so none of these 50 filler triangles collapses or welds with it.
    for (int c = 0; c < 3; ++c) points.push_back(FP(100.0f + k, float(c), float(c == 2)));
    triangles.push_back(Tri<tqContainerMeshF>(base, base + 1, base + 2));
  }
  auto recorder = new tqtest::RecordingHandler();
  const Handler keep(recorder);
  cadcam::WeldMeshPoints(mesh, 1e-6f, keep);
  // The handler is asked at triangles 0, 1000 and 2000, and the progress is that number over 2500:
  // 0, 0.4 and 0.8.
  EXPECT_EQ(recorder->Queries(), 3);
  EXPECT_EQ(recorder->Progress(), (std::vector<double>{0.0, 0.4, 0.8}));
}

TEST(WeldMeshPoints, CancelLeavesTheMeshAsItWas) {
  tqContainerMeshF mesh = GridSoup(30);  // 1800 triangles
  const tqContainerMeshF before = mesh;
  auto recorder = new tqtest::RecordingHandler();
  // With 1800 triangles the queries come at 0 and 1000, so the break arrives when the first
  // thousand are already done. The mesh may therefore be written only after the last query.
  recorder->cancelFromQuery = 2;
  EXPECT_TQ_THROW(cadcam::WeldMeshPoints(mesh, 1e-6f, Handler(recorder)), tqmiscException, 6000,
                  "USER_BREAK");
  EXPECT_EQ(mesh.GetPoints(), before.GetPoints());
  ASSERT_EQ(mesh.GetTriangles().size(), before.GetTriangles().size());
  for (std::size_t i = 0; i < mesh.GetTriangles().size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(mesh.GetTriangles()[i].pointIndex[c], before.GetTriangles()[i].pointIndex[c]) << i;
    }
  }
}

TEST(WeldMeshPoints, MarksTheBoxOfAMeshStale) {
  using M = cadcam::tqTMesh<double>;
  M mesh(M::PointVector{DP(0, 0, 0), DP(1, 0, 0), DP(0, 1, 0), DP(0, 0, 0), DP(0, 1, 0), DP(0, 0, 4)},
         M::TriangleVector{Tri<M>(0, 1, 2), Tri<M>(3, 4, 5)}, tqUnitsFactory::METRIC);
  // A box that is plainly wrong for these points. If the weld did not mark it stale, the last
  // check would read (9, 9, 9) instead of the computed (1, 1, 4).
  mesh.SetBoundingBox(cadcam::tqBoundingBox<double>{DP(-9, -9, -9), DP(9, 9, 9)});
  cadcam::WeldMeshPoints(mesh, mesh.GetPrecision(), Handler());
  EXPECT_EQ(mesh.GetPoints().size(), 4u);
  EXPECT_EQ(mesh.GetBoundingBox().max, DP(1, 1, 4));
}

TEST(WeldMeshPoints, StoredThreadCountOfZeroStillWelds) {
  // In this style the child process starts the test program afresh, so the environment and
  // registry changes made below stay out of the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells the cases apart: 2 means the stored zero was not read back, 1 that the
  // weld gave the wrong number of points, and 0 success.
  EXPECT_EXIT(
      {
        const std::string root = tqtest::MakeTempDir("zero");
        tq::platform::WriteNativeEnvironment("TQ_REGISTRY_ROOT", root.c_str());
        namespace reg = tq::platform;
        reg::RegKey k;
        reg::RegCreateKey(reg::kHkeyCurrentUser, u"Software\\TQ\\Plimbar\\OpenmpParams", reg::kKeyAllAccess,
                          &k);
        const std::uint32_t zero = 0;
        reg::RegSetValue(k, u"ThreadCount", reg::kRegBinary, &zero, 4);
        if (tqOpenMPParams::GetThreadCount() != 0) std::_Exit(2);
        tqContainerMeshF mesh = GridSoup(300);
        cadcam::WeldMeshPoints(mesh, 1e-6f, Handler());
        std::_Exit(mesh.GetPoints().size() == 301u * 301u ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RemoveDuplicateTriangles, KeepsFirstOccurrencesInOrder) {
  using M = tqContainerMeshF;
  // All six points are equal by default, but triangles are compared by index, so (0, 1, 2) and (3,
  // 4, 5) are different.
  M mesh(M::PointVector(6),
         M::TriangleVector{Tri<M>(0, 1, 2, 1), Tri<M>(3, 4, 5, 2), Tri<M>(0, 1, 2, 3), Tri<M>(1, 2, 0, 4),
                           Tri<M>(2, 1, 0, 5), Tri<M>(0, 1, 2, 6)},
         tqUnitsFactory::METRIC, 1e-6f);
  cadcam::RemoveDuplicateTriangles(mesh);
  std::vector<int> tags;
  for (const auto& t : mesh.GetTriangles()) tags.push_back(t.normalIndex[0]);
  // Tags 3 and 6 repeat (0, 1, 2) exactly and go. The rotated (1, 2, 0) and the reversed (2, 1, 0)
  // stay, since the order of the corners counts.
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(mesh.GetPoints().size(), 6u);

  // The first and last corners are not enough for a match: (0, 1, 2) and (1, 0, 2) hold the same
  // points and both stay.
  M none(M::PointVector(4), M::TriangleVector{Tri<M>(3, 2, 1, 1), Tri<M>(0, 1, 2, 2), Tri<M>(1, 0, 2, 3)},
         tqUnitsFactory::METRIC, 1e-6f);
  cadcam::RemoveDuplicateTriangles(none);
  tags.clear();
  for (const auto& t : none.GetTriangles()) tags.push_back(t.normalIndex[0]);
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 3}));

  M empty(tqUnitsFactory::METRIC, 1e-6f);
  cadcam::RemoveDuplicateTriangles(empty);
  EXPECT_TRUE(empty.GetTriangles().empty());
}

TEST(RemoveDuplicateTriangles, MeshesKeepTheirBoxAndVectorsStayShared) {
  using M = cadcam::tqTMesh<float>;
  std::vector<M> meshes;
  for (int k = 0; k < 2; ++k) {
    meshes.emplace_back(M::PointVector{FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0)},
                        M::TriangleVector{Tri<M>(0, 1, 2), Tri<M>(0, 1, 2), Tri<M>(0, 1, 2)},
                        tqUnitsFactory::METRIC);
  }
  // A made-up box that computing from the points could not give; reading it back shows that it was
  // not recomputed.
  const cadcam::tqBoundingBox<float> fake{FP(-9, -9, -9), FP(9, 9, 9)};
  meshes[1].SetBoundingBox(fake);
  const M::TriangleVector* before = &meshes[1].GetTriangles();
  cadcam::RemoveDuplicateTrianglesInMeshes(meshes);
  EXPECT_EQ(meshes[0].GetTriangles().size(), 1u);
  // The vector is shortened in place and not replaced, so another holder of the same vector sees
  // the shorter list too.
  EXPECT_EQ(&meshes[1].GetTriangles(), before) << "the same vector object";
  EXPECT_EQ(meshes[1].GetTriangles().size(), 1u);
  meshes[1].SetBoundingBox(fake);
  cadcam::RemoveDuplicateTriangles(meshes[1]);
  // No point has moved, so the box stays valid; a stale mark would bring the computed maximum (1,
  // 1, 0).
  EXPECT_EQ(meshes[1].GetBoundingBox().max, fake.max) << "the box is not marked stale";

  std::vector<tqContainerMeshD> containers;
  containers.emplace_back(
      tqContainerMeshD::PointVector(3),
      tqContainerMeshD::TriangleVector{Tri<tqContainerMeshD>(0, 1, 2), Tri<tqContainerMeshD>(0, 1, 2)},
      tqUnitsFactory::METRIC, 1e-12);
  // The same call also takes plain containers, which the tests use here with double coordinates.
  cadcam::RemoveDuplicateTrianglesInMeshes(containers);
  EXPECT_EQ(containers[0].GetTriangles().size(), 1u);
}

template <class Mesh>
void ExpectReferenceWeld(typename Mesh::value_type step, std::size_t pointCount, std::size_t triangleCount,
                         std::uint64_t seed) {
  const std::string what = "step " + std::to_string(step) + ", " + std::to_string(pointCount) + " points, " +
                           std::to_string(triangleCount) + " triangles, seed " + std::to_string(seed);
  // Puts the step, sizes and seed into each failure message, which is enough to build the same
  // mesh again.
  SCOPED_TRACE(what);
  Mesh mesh = RandomMesh<Mesh>(step, pointCount, triangleCount, seed);
  // Worked out first, because the weld below overwrites the mesh.
  const auto expected = Weld(mesh, step);
  std::vector<std::int32_t> tags;
  for (const auto& t : mesh.GetTriangles()) tags.push_back(t.normalIndex[0]);
  cadcam::WeldMeshPoints(mesh, step, Handler());

  // Sizes are asserted before the loops, so a mismatch stops here instead of indexing past the
  // shorter vector.
  ASSERT_EQ(mesh.GetPoints().size(), expected.points.size());
  for (std::size_t i = 0; i < expected.points.size(); ++i)
    ASSERT_TRUE(SameBits(mesh.GetPoints()[i], expected.points[i])) << "point " << i;
  // Equal corner counts mean that as many triangles collapsed as in the reference; the loop then
  // checks that the survivors and their order agree.
  ASSERT_EQ(mesh.GetTriangles().size() * 3, expected.corners.size());
  for (std::size_t i = 0; i < mesh.GetTriangles().size(); ++i) {
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(mesh.GetTriangles()[i].pointIndex[c], expected.corners[3 * i + c]) << "triangle " << i;
  }
}

TEST(WeldReference, RandomMeshesWeldAsTheReferenceDoes) {
  // The seed goes up with each call, so no two meshes are built from the same one, while every run
  // of the test sees the same series.
  std::uint64_t seed = 1;
  // Step 0 belongs in the list because it welds by plain equality, without a grid.
  for (const float step : {1e-6f, 1.0f, 0.5f, 0.0f}) {
    ExpectReferenceWeld<tqContainerMeshF>(step, 50, 40, seed++);        // few points: many collapse
    ExpectReferenceWeld<tqContainerMeshF>(step, 3000, 2500, seed++);    // blocks of the progress step
    ExpectReferenceWeld<tqContainerMeshF>(step, 40000, 20000, seed++);  // past the map's first sizing
    ExpectReferenceWeld<tqContainerMeshF>(step, 1000000, 15000, seed++);  // corners seldom repeat
  }
  for (const double step : {1e-6, 1.0, 0.0}) {
    ExpectReferenceWeld<tqContainerMeshD>(step, 3000, 2500, seed++);
    ExpectReferenceWeld<tqContainerMeshD>(step, 40000, 20000, seed++);
  }
}

}  // namespace
