#include "geometry/mesh_passes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "geometry/background_welder.h"
#include "geometry/grid_snap.h"
#include "geometry/point_welder.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "runtime/exception.h"
#include "services/openmp_params.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/tq_test.h"

namespace {

using cadcam::RoundToGrid;
using cadcam::tqContainerMeshD;
using cadcam::tqContainerMeshF;
using measures::tqUnitsFactory;
using FP = cadcam::tqTPoint3d<float>;
using DP = cadcam::tqTPoint3d<double>;
using Handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;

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
  tqContainerMeshF::PointVector points;
  tqContainerMeshF::TriangleVector triangles;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const FP p00(float(i), float(j), z), p10(float(i + 1), float(j), z), p11(float(i + 1), float(j + 1), z),
          p01(float(i), float(j + 1), z);
      for (const auto& t : {std::make_tuple(p00, p10, p11), std::make_tuple(p00, p11, p01)}) {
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
      auto it = seen.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<std::uint32_t>(points.size())).first;
      if (it->second == points.size()) points.push_back(p);
      indices.push_back(it->second);
    }
  }
  ASSERT_EQ(welded.GetPoints().size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) ASSERT_EQ(welded.GetPoints()[i], points[i]) << i;
  ASSERT_EQ(welded.GetTriangles().size() * 3, indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    ASSERT_EQ(welded.GetTriangles()[i / 3].pointIndex[i % 3], indices[i]) << i;
  }
}

TEST(RoundToGrid, HalfGoesAwayFromZero) {
  const struct {
    double in, out;
  } cases[] = {{0.5, 1}, {-0.5, -1}, {2.5, 3}, {-0.4, -0.0}, {0.49, 0}, {-1.5, -2}, {0.6, 1}, {1.4, 1}};
  for (const auto& c : cases) {
    const float f = RoundToGrid(float(c.in), 1.0f);
    const double d = RoundToGrid(c.in, 1.0);
    EXPECT_EQ(f, float(c.out)) << c.in;
    EXPECT_EQ(d, c.out) << c.in;
    EXPECT_EQ(std::signbit(f), std::signbit(c.out)) << c.in;
    EXPECT_EQ(std::signbit(d), std::signbit(c.out)) << c.in;
  }
  EXPECT_TRUE(std::signbit(RoundToGrid(-0.0f, 1.0f)));
  EXPECT_FALSE(std::signbit(RoundToGrid(0.0, 1.0)));
  EXPECT_EQ(RoundToGrid(5e-7f, 1e-6f), RoundToGrid(1.4e-6f, 1e-6f));
  EXPECT_EQ(RoundToGrid(FP(0.3f, -7.25f, 1e30f), 0.0f), FP(0.3f, -7.25f, 1e30f));
  EXPECT_EQ(RoundToGrid(DP(0.3, -7.5, 2.4), 1.0), DP(0, -8, 2));
}

// The formula with the C library's remainder, as the reference.
template <class T>
T ReferenceRound(T a, T s) {
  if (a == T(0)) return a;
  const T m = std::fabs(a);
  const T sign = a / m;
  const T r = std::fmod(m, s);
  if (r < s * T(0.5)) return (m - r) * sign;
  return ((s - r) + m) * sign;
}

template <class T, class Bits>
void ExpectSameAsReference(std::uint64_t seed, int count) {
  std::uint64_t state = seed;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 11;
  };
  const auto random = [&]() -> T {
    // Any bit pattern: every exponent, subnormals, infinities and NaN.
    Bits b = static_cast<Bits>(next() ^ (next() << 32));
    T v;
    std::memcpy(&v, &b, sizeof v);
    return v;
  };
  const auto same = [](T x, T y) { return std::memcmp(&x, &y, sizeof x) == 0 || (x != x && y != y); };
  const T specials[] = {T(0),
                        -T(0),
                        T(1),
                        T(0.5),
                        T(1e-6),
                        T(3),
                        std::numeric_limits<T>::denorm_min(),
                        std::numeric_limits<T>::min(),
                        std::numeric_limits<T>::max(),
                        std::numeric_limits<T>::infinity(),
                        std::numeric_limits<T>::quiet_NaN()};
  for (T a : specials) {
    for (T s : specials) {
      ASSERT_TRUE(same(RoundToGrid(a, s), ReferenceRound(a, s))) << a << " " << s;
      ASSERT_TRUE(same(RoundToGrid(-a, s), ReferenceRound(-a, s))) << -a << " " << s;
    }
  }
  for (int i = 0; i < count; ++i) {
    const T a = random();
    // Steps of every size, and steps near the value's own scale.
    const T s = (i % 3 == 0) ? random()
                             : std::fabs(a) * static_cast<T>(std::ldexp(1.0, -int(next() % 70)) *
                                                             (1 + (next() % 1000) / 997.0));
    ASSERT_TRUE(same(RoundToGrid(a, s), ReferenceRound(a, s))) << a << " " << s;
  }
}

TEST(RoundToGrid, BitForBitTheFormulaWithTheLibraryRemainder) {
  ExpectSameAsReference<float, std::uint32_t>(1, 300000);
  ExpectSameAsReference<double, std::uint64_t>(2, 300000);
  // The grids the meshes use.
  for (int i = -2000000; i <= 2000000; i += 7) {
    const float f = i * 0.000731f;
    ASSERT_EQ(RoundToGrid(f, 1e-6f), ReferenceRound(f, 1e-6f)) << f;
    const double d = i * 0.000731;
    ASSERT_EQ(RoundToGrid(d, 1e-12), ReferenceRound(d, 1e-12)) << d;
  }
}

TEST(WeldMeshPoints, GridSoupWeldsToSharedPointsInFirstUseOrder) {
  for (int n : {1, 2, 7}) {
    const tqContainerMeshF soup = GridSoup(n);
    tqContainerMeshF mesh = GridSoup(n);
    cadcam::WeldMeshPoints(mesh, mesh.GetPrecision(), Handler());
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
  cadcam::WeldMeshPoints(mesh, 1.0f, Handler());
  EXPECT_EQ(mesh.GetPoints(),
            (M::PointVector{FP(0.4f, 0, 0), FP(0.6f, 0, 0), FP(0, 5, 0), FP(0, 9, 0), FP(0, 5, 9)}));
  ASSERT_EQ(mesh.GetTriangles().size(), 2u);
  EXPECT_EQ(mesh.GetTriangles()[1].pointIndex[0], 1u);
  EXPECT_EQ(mesh.GetTriangles()[1].normalIndex[0], 2) << "normals travel with the triangle";
  EXPECT_EQ(mesh.GetTriangles()[1].normal.z, 2.0f);

  // At step 1e-6: 5e-7 and 1.4e-6 weld; -0 and +0 weld.
  M tiny(M::PointVector{FP(5e-7f, -0.0f, 0), FP(1, 0, 0), FP(0, 1, 0), FP(1.4e-6f, 0.0f, 0), FP(1, 0, 0),
                        FP(0, 0, 1)},
         M::TriangleVector{Tri<M>(0, 1, 2), Tri<M>(3, 4, 5)}, tqUnitsFactory::METRIC, 1e-6f);
  cadcam::WeldMeshPoints(tiny, 1e-6f, Handler());
  EXPECT_EQ(tiny.GetPoints().size(), 4u);
  EXPECT_EQ(tiny.GetTriangles()[1].pointIndex[0], 0u);

  // Step 0: only exact equality.
  M exact(M::PointVector{FP(1, 2, 3), FP(1, 2, 3.0000002f), FP(0, 0, 0), FP(1, 2, 3), FP(-0.0f, 0, -0.0f),
                         FP(5, 5, 5)},
          M::TriangleVector{Tri<M>(0, 1, 2), Tri<M>(3, 4, 5)}, tqUnitsFactory::METRIC, 1e-6f);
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
  cadcam::WeldMeshPoints(mesh, 1.0f, Handler());
  EXPECT_EQ(mesh.GetPoints(),
            (M::PointVector{FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0), FP(5, 5, 5), FP(7, 7, 7)}));
  EXPECT_EQ(mesh.GetTriangles().size(), 1u);

  auto recorder = new tqtest::RecordingHandler();
  Handler h(recorder);
  M bare(M::PointVector{FP(1, 1, 1), FP(2, 2, 2)}, M::TriangleVector{}, tqUnitsFactory::METRIC, 1e-6f);
  cadcam::WeldMeshPoints(bare, 1e-6f, h);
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
  ASSERT_EQ(mesh.GetPoints().size(), 5u) << "two NaN points stay two";
  EXPECT_EQ(mesh.GetTriangles()[2].pointIndex[0], 0u) << "one point index stays one point";
}

TEST(WeldMeshPoints, ProgressEveryThousandTriangles) {
  tqContainerMeshF mesh = GridSoup(35);  // 2450 triangles
  auto& triangles = mesh.GetTriangles();
  auto& points = mesh.GetPoints();
  for (int k = 0; triangles.size() < 2500; ++k) {
    const auto base = static_cast<std::uint32_t>(points.size());
    for (int c = 0; c < 3; ++c) points.push_back(FP(100.0f + k, float(c), float(c == 2)));
    triangles.push_back(Tri<tqContainerMeshF>(base, base + 1, base + 2));
  }
  auto recorder = new tqtest::RecordingHandler();
  const Handler keep(recorder);
  cadcam::WeldMeshPoints(mesh, 1e-6f, keep);
  EXPECT_EQ(recorder->Queries(), 3);
  EXPECT_EQ(recorder->Progress(), (std::vector<double>{0.0, 0.4, 0.8}));
}

TEST(WeldMeshPoints, CancelLeavesTheMeshAsItWas) {
  tqContainerMeshF mesh = GridSoup(30);  // 1800 triangles
  const tqContainerMeshF before = mesh;
  auto recorder = new tqtest::RecordingHandler();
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
  mesh.SetBoundingBox(cadcam::tqBoundingBox<double>{DP(-9, -9, -9), DP(9, 9, 9)});
  cadcam::WeldMeshPoints(mesh, mesh.GetPrecision(), Handler());
  EXPECT_EQ(mesh.GetPoints().size(), 4u);
  EXPECT_EQ(mesh.GetBoundingBox().max, DP(1, 1, 4));
}

TEST(WeldMeshPoints, StoredThreadCountOfZeroStillWelds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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
  M mesh(M::PointVector(6),
         M::TriangleVector{Tri<M>(0, 1, 2, 1), Tri<M>(3, 4, 5, 2), Tri<M>(0, 1, 2, 3), Tri<M>(1, 2, 0, 4),
                           Tri<M>(2, 1, 0, 5), Tri<M>(0, 1, 2, 6)},
         tqUnitsFactory::METRIC, 1e-6f);
  cadcam::RemoveDuplicateTriangles(mesh);
  std::vector<int> tags;
  for (const auto& t : mesh.GetTriangles()) tags.push_back(t.normalIndex[0]);
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(mesh.GetPoints().size(), 6u);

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
  const cadcam::tqBoundingBox<float> fake{FP(-9, -9, -9), FP(9, 9, 9)};
  meshes[1].SetBoundingBox(fake);
  const M::TriangleVector* before = &meshes[1].GetTriangles();
  cadcam::RemoveDuplicateTrianglesInMeshes(meshes);
  EXPECT_EQ(meshes[0].GetTriangles().size(), 1u);
  EXPECT_EQ(&meshes[1].GetTriangles(), before) << "the same vector object";
  EXPECT_EQ(meshes[1].GetTriangles().size(), 1u);
  meshes[1].SetBoundingBox(fake);
  cadcam::RemoveDuplicateTriangles(meshes[1]);
  EXPECT_EQ(meshes[1].GetBoundingBox().max, fake.max) << "the box is not marked stale";

  std::vector<tqContainerMeshD> containers;
  containers.emplace_back(
      tqContainerMeshD::PointVector(3),
      tqContainerMeshD::TriangleVector{Tri<tqContainerMeshD>(0, 1, 2), Tri<tqContainerMeshD>(0, 1, 2)},
      tqUnitsFactory::METRIC, 1e-12);
  cadcam::RemoveDuplicateTrianglesInMeshes(containers);
  EXPECT_EQ(containers[0].GetTriangles().size(), 1u);
}

// The weld and the grid snapping against a plain reference: the formula
// above, and a weld that walks the corners with an ordered map of the
// snapped coordinates. Random meshes draw their coordinates from values that
// are hard to get right: ties at half a grid step, both zeros, NaN,
// infinities, subnormals, values one unit in the last place apart and values
// far beyond the step's reach.

template <class T>
using Word = cadcam::detail::FloatWord<T>;
using cadcam::detail::RawBits;

template <class T>
struct ReferenceWeld {
  std::vector<cadcam::tqTPoint3d<T>> points;
  std::vector<std::uint32_t> corners;  // three per kept triangle
};

template <class Mesh>
ReferenceWeld<typename Mesh::value_type> Weld(const Mesh& mesh, typename Mesh::value_type step) {
  using T = typename Mesh::value_type;
  using Key = std::tuple<Word<T>, Word<T>, Word<T>>;
  ReferenceWeld<T> out;
  std::map<Key, std::uint32_t> map;
  std::vector<std::int64_t> newIndex(mesh.GetPoints().size(), -1);
  for (const auto& t : mesh.GetTriangles()) {
    std::uint32_t n[3];
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t v = t.pointIndex[c];
      if (newIndex[v] < 0) {
        const auto& p = mesh.GetPoints()[v];
        T k[3] = {p.x, p.y, p.z};
        bool nan = false;
        for (T& x : k) {
          if (step != T(0)) x = ReferenceRound(x, step);
          nan = nan || std::isnan(x);
          x += T(0);  // one zero
        }
        const auto next = static_cast<std::uint32_t>(out.points.size());
        std::uint32_t value = next;
        if (!nan) value = map.emplace(Key(RawBits(k[0]), RawBits(k[1]), RawBits(k[2])), next).first->second;
        if (value == next) out.points.push_back(p);
        newIndex[v] = value;
      }
      n[c] = static_cast<std::uint32_t>(newIndex[v]);
    }
    if (n[0] != n[1] && n[1] != n[2] && n[0] != n[2]) out.corners.insert(out.corners.end(), n, n + 3);
  }
  return out;
}

template <class T>
std::vector<T> AwkwardValues(T step, std::mt19937_64& random) {
  const T denorm = std::numeric_limits<T>::denorm_min();
  std::vector<T> v = {T(0),
                      -T(0),
                      std::numeric_limits<T>::quiet_NaN(),
                      std::numeric_limits<T>::infinity(),
                      -std::numeric_limits<T>::infinity(),
                      denorm,
                      -denorm,
                      denorm * T(12345),
                      std::numeric_limits<T>::min(),
                      std::numeric_limits<T>::max(),
                      T(1e30),
                      T(-7e20)};
  std::uniform_int_distribution<int> k(-3000, 3000);
  std::uniform_real_distribution<double> u(-2000.0, 2000.0);
  for (int i = 0; i < 60; ++i) {
    const T tie = (static_cast<T>(k(random)) + T(0.5)) * step;  // half a step (as near as T gets)
    v.push_back(tie);
    v.push_back(std::nextafter(tie, T(0)));
    v.push_back(std::nextafter(tie, std::numeric_limits<T>::infinity()));
    v.push_back(static_cast<T>(k(random)) * step);
    const T plain = static_cast<T>(u(random));
    v.push_back(plain);
    v.push_back(std::nextafter(plain, T(0)));
  }
  // Far from zero in steps: the double quotient of a remainder may round up
  // to the next whole number there.
  for (const int e : {24, 30, 36, 44, 51, 53}) {
    T far = static_cast<T>(std::ldexp(static_cast<double>(step), e) * 1.37);
    for (int i = 0; i < 6; ++i) {
      v.push_back(far);
      v.push_back(-far);
      far = std::nextafter(far, std::numeric_limits<T>::infinity());
    }
  }
  return v;
}

// reach > 0: triangle i takes its corners among the reach points from
// i * pointCount / triangleCount on, so a point's corners come close
// together, as in a closed mesh; else among all the points.
template <class Mesh>
Mesh RandomMesh(typename Mesh::value_type step, std::size_t pointCount, std::size_t triangleCount,
                std::uint64_t seed, std::uint32_t reach = 0) {
  using T = typename Mesh::value_type;
  std::mt19937_64 random(seed);
  const std::vector<T> values = AwkwardValues<T>(step == T(0) ? T(1) : step, random);
  std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
  std::uniform_int_distribution<std::uint32_t> point(0, static_cast<std::uint32_t>(pointCount - 1));
  typename Mesh::PointVector points;
  for (std::size_t i = 0; i < pointCount; ++i) {
    points.emplace_back(values[pick(random)], values[pick(random)], values[pick(random)]);
  }
  std::uniform_int_distribution<std::uint32_t> near(0, reach == 0 ? 0 : reach - 1);
  typename Mesh::TriangleVector triangles(triangleCount);
  for (std::size_t i = 0; i < triangleCount; ++i) {
    const auto from = static_cast<std::uint32_t>(i * pointCount / triangleCount);
    for (auto& c : triangles[i].pointIndex)
      c = reach == 0 ? point(random) : static_cast<std::uint32_t>((from + near(random)) % pointCount);
    triangles[i].normalIndex[0] = static_cast<std::int32_t>(i);
  }
  return Mesh(std::move(points), std::move(triangles), measures::tqUnitsFactory::METRIC, T(1e-6));
}

template <class T>
bool SameBits(const cadcam::tqTPoint3d<T>& a, const cadcam::tqTPoint3d<T>& b) {
  return RawBits(a.x) == RawBits(b.x) && RawBits(a.y) == RawBits(b.y) && RawBits(a.z) == RawBits(b.z);
}

template <class Mesh>
void ExpectReferenceWeld(typename Mesh::value_type step, std::size_t pointCount, std::size_t triangleCount,
                         std::uint64_t seed) {
  const std::string what = "step " + std::to_string(step) + ", " + std::to_string(pointCount) + " points, " +
                           std::to_string(triangleCount) + " triangles, seed " + std::to_string(seed);
  SCOPED_TRACE(what);
  Mesh mesh = RandomMesh<Mesh>(step, pointCount, triangleCount, seed);
  const auto expected = Weld(mesh, step);
  std::vector<std::int32_t> tags;
  for (const auto& t : mesh.GetTriangles()) tags.push_back(t.normalIndex[0]);
  cadcam::WeldMeshPoints(mesh, step, Handler());

  ASSERT_EQ(mesh.GetPoints().size(), expected.points.size());
  for (std::size_t i = 0; i < expected.points.size(); ++i)
    ASSERT_TRUE(SameBits(mesh.GetPoints()[i], expected.points[i])) << "point " << i;
  ASSERT_EQ(mesh.GetTriangles().size() * 3, expected.corners.size());
  for (std::size_t i = 0; i < mesh.GetTriangles().size(); ++i) {
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(mesh.GetTriangles()[i].pointIndex[c], expected.corners[3 * i + c]) << "triangle " << i;
  }
}

TEST(WeldReference, SnappingGivesTheBitsOfTheFormula) {
  std::mt19937_64 random(7);
  for (const float step : {1e-6f, 1.0f, 0.5f, 0.1f, 3e-3f, 1e-30f, std::numeric_limits<float>::denorm_min()}) {
    const std::vector<float> values = AwkwardValues<float>(step, random);
    std::vector<float> snapped(values.size());
    cadcam::detail::SnapValues(values.data(), values.size(), step, snapped.data());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const float want = ReferenceRound(values[i], step);
      EXPECT_EQ(RawBits(snapped[i]), RawBits(want))
          << "step " << step << ", value " << values[i] << " (" << RawBits(values[i]) << ")";
      EXPECT_EQ(RawBits(cadcam::RoundToGrid(values[i], step)), RawBits(want)) << values[i];
    }
    // The same values in blocks that are all in range, so the vector path
    // alone serves them; and every vector kernel this processor has, on both
    // (in place too).
    std::vector<float> tame;
    for (const float v : values) {
      if (std::isfinite(v) && std::fabs(v) / step < 1e15f) tame.push_back(v);
    }
    using cadcam::detail::SnapKernel;
    for (const SnapKernel kernel : {SnapKernel::kBase, SnapKernel::kWide256, SnapKernel::kWide512}) {
      if (!cadcam::detail::HasSnapKernel(kernel)) continue;
      for (const std::vector<float>* input : {&values, static_cast<const std::vector<float>*>(&tame)}) {
        SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) +
                     (input == &tame ? ", values in range" : ", all values"));
        std::vector<float> snappedBy(input->size());
        cadcam::detail::SnapValues(input->data(), input->size(), step, snappedBy.data(), kernel);
        std::vector<float> inPlace = *input;
        cadcam::detail::SnapValues(inPlace.data(), inPlace.size(), step, inPlace.data(), kernel);
        for (std::size_t i = 0; i < input->size(); ++i) {
          const float want = ReferenceRound((*input)[i], step);
          EXPECT_EQ(RawBits(snappedBy[i]), RawBits(want)) << "step " << step << ", " << (*input)[i];
          EXPECT_EQ(RawBits(inPlace[i]), RawBits(want)) << "in place, step " << step << ", " << (*input)[i];
        }
      }
      // A value the vector form cannot take, at every place of a block of
      // ones it can: the whole block goes the one-by-one way.
      for (std::size_t at = 0; at < 40 && at < tame.size(); ++at) {
        std::vector<float> block(tame.begin(), tame.begin() + std::min<std::size_t>(tame.size(), 48));
        block[at] = std::numeric_limits<float>::infinity();
        std::vector<float> snappedBy(block.size());
        cadcam::detail::SnapValues(block.data(), block.size(), step, snappedBy.data(), kernel);
        for (std::size_t i = 0; i < block.size(); ++i)
          ASSERT_EQ(RawBits(snappedBy[i]), RawBits(ReferenceRound(block[i], step)))
              << "kernel " << static_cast<int>(kernel) << ", step " << step << ", infinity at " << at << ", value "
              << i;
      }
    }
  }
  std::mt19937_64 again(11);
  for (const double step : {1e-6, 1.0, 0.1, 1e-300}) {
    for (const double v : AwkwardValues<double>(step, again)) {
      double snapped;
      cadcam::detail::SnapValues(&v, 1, step, &snapped);
      EXPECT_EQ(RawBits(snapped), RawBits(ReferenceRound(v, step))) << "step " << step << ", value " << v;
    }
  }
}

TEST(WeldReference, RandomMeshesWeldAsTheReferenceDoes) {
  std::uint64_t seed = 1;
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

// The corners of every triangle of a mesh, in order, as a reader hands them.
template <class Mesh>
Mesh SoupOf(const Mesh& mesh) {
  typename Mesh::PointVector corners;
  typename Mesh::TriangleVector triangles;
  for (const auto& t : mesh.GetTriangles()) {
    auto soupTriangle = t;
    for (auto& v : soupTriangle.pointIndex) {
      corners.push_back(mesh.GetPoints()[v]);
      v = static_cast<std::uint32_t>(corners.size() - 1);
    }
    triangles.push_back(soupTriangle);
  }
  return Mesh(corners, triangles, measures::tqUnitsFactory::METRIC, mesh.GetPrecision());
}

template <class Mesh>
void ExpectWelderMatchesReference(typename Mesh::value_type step, std::size_t pointCount, std::size_t triangleCount,
                                  std::uint64_t seed, std::uint32_t reach = 0) {
  using T = typename Mesh::value_type;
  const std::string what = "step " + std::to_string(step) + ", " + std::to_string(pointCount) + " points, " +
                           std::to_string(triangleCount) + " triangles, reach " + std::to_string(reach) +
                           ", seed " + std::to_string(seed);
  const Mesh soup = SoupOf(RandomMesh<Mesh>(step, pointCount, triangleCount, seed, reach));
  const auto expected = Weld(soup, step);
  const auto& corners = soup.GetPoints();
  for (const int threads : {1, 2, 3, 5, 8}) {
    SCOPED_TRACE(what + ", " + std::to_string(threads) + " threads");
    // A team wherever a run can have one: a busy machine must not leave the
    // team's ways untried.
    cadcam::detail::ThreadBudget budget(threads, cadcam::detail::TeamChoice::kWhereverItCan);
    std::vector<cadcam::tqTPoint3d<T>> points;
    cadcam::detail::PointWelder<T> welder(points, step, corners.size(), threads, &budget);
    std::vector<std::uint32_t> numbers(corners.size());
    // Runs as a reader hands them, and some of odd sizes.
    const std::size_t runs[] = {3 * 16384, 3 * 16384, 3 * 1024, 100000, 7, 3 * 16384 + 1};
    std::size_t done = 0;
    for (std::size_t r = 0; done < corners.size(); ++r) {
      const std::size_t n = std::min(runs[r % 6], corners.size() - done);
      welder.Add(corners.data() + done, n, numbers.data() + done);
      done += n;
    }
    ASSERT_EQ(points.size(), expected.points.size());
    for (std::size_t i = 0; i < expected.points.size(); ++i)
      ASSERT_TRUE(SameBits(points[i], expected.points[i])) << "point " << i;
    std::vector<std::uint32_t> kept;
    for (std::size_t i = 0; i < numbers.size(); i += 3) {
      const std::uint32_t a = numbers[i], b = numbers[i + 1], c = numbers[i + 2];
      if (a != b && b != c && a != c) kept.insert(kept.end(), {a, b, c});
    }
    ASSERT_EQ(kept, expected.corners);
  }
}

TEST(WeldReference, TheWelderGivesTheSameWeldOnAnyThreadCount) {
  // Mostly distinct corners, corners that repeat anywhere, and corners that
  // repeat close together (twins within a thread's share and across its
  // start): ties at half a step, +-0, NaN, infinities and subnormals among
  // them.
  std::uint64_t seed = 300;
  for (const float step : {1e-6f, 0.5f, 0.0f}) {
    ExpectWelderMatchesReference<tqContainerMeshF>(step, 300000, 40000, seed++);
    ExpectWelderMatchesReference<tqContainerMeshF>(step, 20000, 40000, seed++);
    ExpectWelderMatchesReference<tqContainerMeshF>(step, 4000, 40000, seed++);
    ExpectWelderMatchesReference<tqContainerMeshF>(step, 20000, 40000, seed++, 12);
  }
  // Many runs of corners met shortly before: the team's later runs, with
  // repeats across its shares and runs.
  ExpectWelderMatchesReference<tqContainerMeshF>(1e-6f, 20000, 150000, seed++, 12);
  ExpectWelderMatchesReference<tqContainerMeshD>(1e-6, 300000, 40000, seed++);
  ExpectWelderMatchesReference<tqContainerMeshD>(1e-6, 20000, 40000, seed++, 12);
}

// The welder's numbers for every corner, on one thread and on teams, into a
// list that holds before points already, against a numbering one by one.
template <class T>
void ExpectWelderNumbers(const std::string& what, const std::vector<cadcam::tqTPoint3d<T>>& corners, T step,
                         std::size_t before, std::size_t hint) {
  using Key = std::tuple<Word<T>, Word<T>, Word<T>>;
  std::vector<cadcam::tqTPoint3d<T>> expectedPoints;
  std::vector<std::uint32_t> expected;
  std::map<Key, std::uint32_t> keys;
  for (const auto& c : corners) {
    T k[3] = {c.x, c.y, c.z};
    bool nan = false;
    for (T& x : k) {
      if (step != T(0)) x = ReferenceRound(x, step);
      nan = nan || std::isnan(x);
      x += T(0);
    }
    const auto next = static_cast<std::uint32_t>(before + expectedPoints.size());
    std::uint32_t number = next;
    if (!nan) number = keys.emplace(Key(RawBits(k[0]), RawBits(k[1]), RawBits(k[2])), next).first->second;
    if (number == next) expectedPoints.push_back(c);
    expected.push_back(number);
  }
  const cadcam::tqTPoint3d<T> earlier(T(7), T(7), T(7));
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(what + ", " + std::to_string(threads) + " threads");
    cadcam::detail::ThreadBudget budget(threads, cadcam::detail::TeamChoice::kWhereverItCan);
    std::vector<cadcam::tqTPoint3d<T>> points(before, earlier);
    cadcam::detail::PointWelder<T> welder(points, step, hint, threads, &budget);
    std::vector<std::uint32_t> numbers(corners.size());
    const std::size_t runs[] = {3 * 16384, 3 * 1024, 3 * 16384 + 1, 100000};
    for (std::size_t done = 0, r = 0; done < corners.size(); ++r) {
      const std::size_t n = std::min(runs[r % 4], corners.size() - done);
      welder.Add(corners.data() + done, n, numbers.data() + done);
      done += n;
    }
    ASSERT_EQ(points.size(), before + expectedPoints.size());
    for (std::size_t i = 0; i < expectedPoints.size(); ++i)
      ASSERT_TRUE(SameBits(points[before + i], expectedPoints[i])) << "point " << i;
    for (std::size_t i = 0; i < corners.size(); ++i) ASSERT_EQ(numbers[i], expected[i]) << "corner " << i;
  }
}

// Corners that are points of their own first (a coordinate that is not a
// number), then a random mesh's corners.
struct MapCase {
  const char* name;
  std::size_t ownPoints;  // before the mesh's corners
  std::size_t before;     // points in the list already
  std::size_t hint;       // the corners the welder is told of
  std::size_t meshPoints, meshTriangles;
  std::uint32_t reach;
  std::size_t ownAfter = 0;  // the mesh's corners that come before its own points
};

template <class T>
std::vector<cadcam::tqTPoint3d<T>> MapCaseCorners(const MapCase& c, T step, std::uint64_t seed) {
  using Mesh = std::conditional_t<std::is_same<T, float>::value, tqContainerMeshF, tqContainerMeshD>;
  std::vector<cadcam::tqTPoint3d<T>> corners;
  const Mesh soup = SoupOf(RandomMesh<Mesh>(step, c.meshPoints, c.meshTriangles, seed, c.reach));
  const auto& mesh = soup.GetPoints();
  const auto at = mesh.begin() + static_cast<std::ptrdiff_t>(std::min(c.ownAfter, mesh.size()));
  corners.insert(corners.end(), mesh.begin(), at);
  for (std::size_t i = 0; i < c.ownPoints; ++i)
    corners.emplace_back(std::numeric_limits<T>::quiet_NaN(), static_cast<T>(i % 5), T(1));
  corners.insert(corners.end(), at, mesh.end());
  return corners;
}

const MapCase kMapCases[] = {
    // More numbers than the first table's values hold, without entries.
    {"numbers past the first values", 140000, 0, 200000, 40000, 20000, 0},
    {"numbers past the first values, repeats close by", 140000, 0, 200000, 20000, 20000, 12},
    {"points in the list, a map that regrows", 0, 100000, 10, 200000, 30000, 0},
    {"estimate far too low", 0, 0, 10, 300000, 100000, 0},
    {"estimate far too low, repeats close by", 0, 0, 10, 100000, 60000, 12},
    {"own points and points in the list", 70000, 3, 10, 60000, 30000, 0},
    // The first corners foresee fewer numbers than come (points of their own
    // after them, no entries): the table is made anew at its size, and the
    // mesh's later corners still find their points.
    {"numbers past those foreseen", 200000, 0, 260000, 20000, 20000, 0, 30000},
};

TEST(WeldReference, TheMapMadeAnewKeepsTheNumbers) {
  // A table made anew holds what the points give back; its values fit the
  // numbers that come.
  std::uint64_t seed = 500;
  for (const MapCase& c : kMapCases) {
    for (const float step : {0.5f, 0.0f})
      ExpectWelderNumbers<float>(std::string(c.name) + ", step " + std::to_string(step),
                                 MapCaseCorners<float>(c, step, seed++), step, c.before, c.hint);
  }
  ExpectWelderNumbers<double>("doubles, estimate far too low", MapCaseCorners<double>(kMapCases[3], 1e-6, seed++),
                              1e-6, 5, 10);
}

TEST(WeldReference, KeysWhoseTagBitsMeetWeldApart) {
  // With few bits of a tag or none in the slots, probes meet other keys and
  // other threads' claims all the time: only keys tell.
  struct TagBits {
    explicit TagBits(int bits) { cadcam::detail::SetWeldMapTagBits(bits); }
    ~TagBits() { cadcam::detail::SetWeldMapTagBits(32); }
  };
  std::uint64_t seed = 700;
  for (const int bits : {0, 1, 3}) {
    const TagBits few(bits);
    const std::string tagBits = std::to_string(bits) + " tag bits, ";
    for (const MapCase& c : {kMapCases[0], kMapCases[4], kMapCases[5]})
      ExpectWelderNumbers<float>(tagBits + c.name, MapCaseCorners<float>(c, 0.5f, seed++), 0.5f, c.before, c.hint);
    ExpectWelderMatchesReference<tqContainerMeshF>(1e-6f, 100000, 40000, seed++);
    ExpectWelderMatchesReference<tqContainerMeshF>(0.5f, 20000, 40000, seed++, 12);
    ExpectWelderMatchesReference<tqContainerMeshD>(1e-6, 20000, 40000, seed++);
  }
}

TEST(BackgroundWelder, NumbersBlocksAsTheWelderDoes) {
  const tqContainerMeshF soup = SoupOf(RandomMesh<tqContainerMeshF>(0.5f, 50000, 30000, 77));
  const auto& corners = soup.GetPoints();
  std::vector<cadcam::tqTPoint3d<float>> expectedPoints;
  std::vector<std::uint32_t> expected(corners.size());
  cadcam::detail::PointWelder<float>(expectedPoints, 0.5f, corners.size(), 1)
      .Add(corners.data(), corners.size(), expected.data());

  std::vector<cadcam::tqTPoint3d<float>> points;
  std::vector<std::uint32_t> numbers;
  {
    cadcam::detail::BackgroundWelder<float> welder(points, 0.5f, corners.size(), 4);
    EXPECT_EQ(welder.Finish(), nullptr);  // nothing handed over yet
    std::vector<cadcam::tqTPoint3d<float>> block;
    const auto take = [&numbers](const std::vector<std::uint32_t>* done) {
      if (done) numbers.insert(numbers.end(), done->begin(), done->end());
    };
    for (std::size_t at = 0, size = 1; at < corners.size(); at += size, size = size * 5 + 3) {
      const std::size_t end = std::min(corners.size(), at + size);
      block.assign(corners.begin() + static_cast<std::ptrdiff_t>(at), corners.begin() + static_cast<std::ptrdiff_t>(end));
      take(welder.Hand(block));
      EXPECT_TRUE(block.empty());
    }
    while (const std::vector<std::uint32_t>* done = welder.Finish()) take(done);
    EXPECT_EQ(welder.Finish(), nullptr);
  }
  EXPECT_EQ(numbers, expected);
  ASSERT_EQ(points.size(), expectedPoints.size());
  for (std::size_t i = 0; i < points.size(); ++i) ASSERT_TRUE(SameBits(points[i], expectedPoints[i])) << i;

  // Gone with blocks in line: it waits for them.
  std::vector<cadcam::tqTPoint3d<float>> more;
  {
    cadcam::detail::BackgroundWelder<float> welder(more, 0.5f, corners.size(), 2);
    const std::size_t third = corners.size() / 3;
    for (std::size_t at = 0; at < corners.size(); at += third) {
      std::vector<cadcam::tqTPoint3d<float>> block(corners.begin() + static_cast<std::ptrdiff_t>(at),
                                                   corners.begin() + static_cast<std::ptrdiff_t>(std::min(corners.size(), at + third)));
      welder.Hand(block);
    }
  }
  EXPECT_EQ(more.size(), expectedPoints.size());
}

// What the caller is done with goes with the welder's tables, on the
// welder's thread, once the welder is gone; the caller's object is left empty.
TEST(BackgroundWelder, FreesWhatItIsGivenOnItsOwnThread) {
  struct Recorder {
    std::promise<std::thread::id>* freed = nullptr;
    explicit Recorder(std::promise<std::thread::id>* p) : freed(p) {}
    Recorder(Recorder&& other) noexcept : freed(std::exchange(other.freed, nullptr)) {}
    ~Recorder() {
      if (freed) freed->set_value(std::this_thread::get_id());
    }
  };
  std::promise<std::thread::id> freedOn;
  std::future<std::thread::id> freed = freedOn.get_future();
  std::vector<cadcam::tqTPoint3d<float>> points;
  {
    cadcam::detail::BackgroundWelder<float> welder(points, 0.5f, 100, 2);
    std::vector<cadcam::tqTPoint3d<float>> block(10, cadcam::tqTPoint3d<float>(1, 2, 3));
    welder.Hand(block);
    Recorder mine(&freedOn);
    welder.FreeLater(mine);
    EXPECT_EQ(mine.freed, nullptr);
    EXPECT_NE(welder.Finish(), nullptr);
    EXPECT_EQ(freed.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);  // not while it is there
  }
  EXPECT_EQ(points.size(), 1u);
  ASSERT_EQ(freed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(freed.get(), std::this_thread::get_id());
}

TEST(WeldReference, TheWelderNumbersCornersAsTheMeshWeldDoes) {
  // A reader's soup (every corner a point of its own) handed over in pieces
  // of many sizes, into a list that already holds points: the points and
  // numbers of the weld of the whole soup, after the points already there.
  const tqContainerMeshF soup = SoupOf(RandomMesh<tqContainerMeshF>(0.5f, 30000, 12000, 99));
  const auto& corners = soup.GetPoints();
  const auto expected = Weld(soup, 0.5f);

  const cadcam::tqTPoint3d<float> before(9, 9, 9);
  std::vector<cadcam::tqTPoint3d<float>> points(2, before);
  cadcam::detail::PointWelder<float> welder(points, 0.5f, 10);
  std::vector<std::uint32_t> numbers(corners.size());
  std::size_t done = 0;
  for (std::size_t piece = 1; done < corners.size(); piece = piece * 3 + 1) {
    const std::size_t n = std::min(piece, corners.size() - done);
    welder.Add(corners.data() + done, n, numbers.data() + done);
    done += n;
  }
  ASSERT_EQ(points.size(), expected.points.size() + 2);
  EXPECT_TRUE(SameBits(points[0], before) && SameBits(points[1], before));
  for (std::size_t i = 0; i < expected.points.size(); ++i)
    ASSERT_TRUE(SameBits(points[i + 2], expected.points[i])) << "point " << i;
  std::vector<std::uint32_t> kept;
  for (std::size_t i = 0; i < numbers.size(); i += 3) {
    const std::uint32_t a = numbers[i] - 2, b = numbers[i + 1] - 2, c = numbers[i + 2] - 2;
    if (a != b && b != c && a != c) kept.insert(kept.end(), {a, b, c});
  }
  EXPECT_EQ(kept, expected.corners);
}

}  // namespace
