// The weld and the grid snapping against a plain reference: the snapping
// formula with the C library's remainder, and a weld that walks the corners
// with an ordered map of the snapped coordinates. Random meshes draw their
// coordinates from values that are hard to get right: ties at half a grid
// step, both zeros, NaN, infinities, subnormals, values one unit in the last
// place apart and values far beyond the step's reach.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/grid_snap.h"
#include "geometry/mesh_passes.h"
#include "geometry/point_welder.h"

namespace {

using cadcam::tqContainerMeshD;
using cadcam::tqContainerMeshF;
using Handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;

// The unsigned integer as wide as T, which has to be a 4-byte or 8-byte type.
template <class T>
using Word = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;

// Copies the bytes instead of converting the value. Comparing the results tells +0 from -0 and
// lets a NaN match a NaN with the same bits, neither of which == on the values does.
template <class T>
Word<T> BitsOf(T v) {
  Word<T> b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// --- the reference --------------------------------------------------------

template <class T>
T ReferenceRound(T a, T s) {
  // Zero returns early with its sign intact; the division below would turn it into NaN.
  if (a == T(0)) return a;
  const T m = std::fabs(a);
  // This is 1 or -1 for finite values. For an infinity both this quotient and the remainder are
  // NaN, so infinities snap to NaN.
  const T sign = a / m;
  const T r = std::fmod(m, s);
  // A remainder of exactly half a step fails this test and moves away from zero. For a = -1.25 and
  // s = 0.5, m is 1.25 and r is 0.25, so the result is (0.25 + 1.25) * -1 = -1.5.
  if (r < s * T(0.5)) return (m - r) * sign;
  // The tests compare bits, so the order of these operations is part of the expected result;
  // regrouping them could change the last digit.
  return ((s - r) + m) * sign;
}

// What Weld returns: the points in the order in which corners first need them, with their original
// coordinates rather than the snapped ones. The entries of corners index into points.
template <class T>
struct ReferenceWeld {
  std::vector<cadcam::tqTPoint3d<T>> points;
  std::vector<std::uint32_t> corners;  // three per kept triangle
};

// Walks the triangles in order and resolves each point once. The first point with a given set of
// snapped coordinates gets the next number and stands for all later ones that snap to the same
// place. Points that no triangle uses do not reach the result.
template <class Mesh>
ReferenceWeld<typename Mesh::value_type> Weld(const Mesh& mesh, typename Mesh::value_type step) {
  using T = typename Mesh::value_type;
  using Key = std::tuple<Word<T>, Word<T>, Word<T>>;
  ReferenceWeld<T> out;
  std::map<Key, std::uint32_t> map;
  // -1 marks a point no corner has met yet. The entries are 64 bits wide so that this mark cannot
  // collide with a 32-bit point number.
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
          // Step 0 means no snapping, so only equal coordinates weld. Calling the rounding with 0
          // would give NaN, since the remainder by zero is undefined.
          if (step != T(0)) x = ReferenceRound(x, step);
          nan = nan || std::isnan(x);
          // -0 plus +0 is +0. The key compares bits, so without this the two zeros would give
          // separate points.
          x += T(0);  // one zero
        }
        const auto next = static_cast<std::uint32_t>(out.points.size());
        std::uint32_t value = next;
        // emplace keeps an existing entry and returns its number, so value equals next only for a
        // new point. A point with a NaN coordinate skips the map and thus never welds with
        // another, even one with the same bits.
        if (!nan) value = map.emplace(Key(BitsOf(k[0]), BitsOf(k[1]), BitsOf(k[2])), next).first->second;
        if (value == next) out.points.push_back(p);
        newIndex[v] = value;
      }
      n[c] = static_cast<std::uint32_t>(newIndex[v]);
    }
    // A triangle with two equal corners after welding is dropped, but the points it introduced
    // stay in the list and keep their numbers.
    if (n[0] != n[1] && n[1] != n[2] && n[0] != n[2]) out.corners.insert(out.corners.end(), n, n + 3);
  }
  return out;
}

// --- random meshes of awkward values -------------------------------------

template <class T>
std::vector<T> AwkwardValues(T step, std::mt19937_64& random) {
  // The smallest positive subnormal, where products and quotients lose nearly all their digits.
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
    // The neighbours added after each tie check that the decision at half a step is exact: for k =
    // 2 and step 1 the tie is 2.5, and the next value below it must go to 2 instead of 3.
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
    // Scaled in double and then narrowed to T. For step 1 and e = 24 this is about 2.3e7, where
    // neighbouring floats are already 2 apart, more than the step itself. The loop below takes six
    // consecutive values of each sign from there.
    T far = static_cast<T>(std::ldexp(static_cast<double>(step), e) * 1.37);
    for (int i = 0; i < 6; ++i) {
      v.push_back(far);
      v.push_back(-far);
      far = std::nextafter(far, std::numeric_limits<T>::infinity());
    }
  }
  return v;
}

template <class Mesh>
Mesh RandomMesh(typename Mesh::value_type step, std::size_t pointCount, std::size_t triangleCount,
                std::uint64_t seed) {
  using T = typename Mesh::value_type;
  std::mt19937_64 random(seed);
  // Step 0 offers no grid to build ties on, so the values are laid out for step 1 instead.
  const std::vector<T> values = AwkwardValues<T>(step == T(0) ? T(1) : step, random);
  std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
  // pointCount must be at least 1, because pointCount - 1 would wrap around for 0.
  std::uniform_int_distribution<std::uint32_t> point(0, static_cast<std::uint32_t>(pointCount - 1));
  typename Mesh::PointVector points;
  for (std::size_t i = 0; i < pointCount; ++i) {
    points.emplace_back(values[pick(random)], values[pick(random)], values[pick(random)]);
  }
  typename Mesh::TriangleVector triangles(triangleCount);
  for (std::size_t i = 0; i < triangleCount; ++i) {
    // Corners are drawn independently, so a triangle may name the same point twice even before the
    // weld.
    for (auto& c : triangles[i].pointIndex) c = point(random);
    triangles[i].normalIndex[0] = static_cast<std::int32_t>(i);
  }
  return Mesh(std::move(points), std::move(triangles), measures::tqUnitsFactory::METRIC, T(1e-6));
}

// Compares bits because the meshes contain NaN coordinates and both zeros: == would reject a
// correct NaN and miss a wrong sign on zero.
template <class T>
bool SameBits(const cadcam::tqTPoint3d<T>& a, const cadcam::tqTPoint3d<T>& b) {
  return BitsOf(a.x) == BitsOf(b.x) && BitsOf(a.y) == BitsOf(b.y) && BitsOf(a.z) == BitsOf(b.z);
}

// Welds one random mesh both ways and requires the same points, in the same order and with the
// same bits, and the same triangles.
template <class Mesh>
void ExpectReferenceWeld(typename Mesh::value_type step, std::size_t pointCount, std::size_t triangleCount,
                         std::uint64_t seed) {
  const std::string what = "step " + std::to_string(step) + ", " + std::to_string(pointCount) + " points, " +
                           std::to_string(triangleCount) + " triangles, seed " + std::to_string(seed);
  SCOPED_TRACE(what);
  Mesh mesh = RandomMesh<Mesh>(step, pointCount, triangleCount, seed);
  // The reference has to run first, since WeldMeshPoints changes the mesh in place.
  const auto expected = Weld(mesh, step);
  std::vector<std::int32_t> tags;
  for (const auto& t : mesh.GetTriangles()) tags.push_back(t.normalIndex[0]);
  cadcam::WeldMeshPoints(mesh, step, Handler());

  // The sizes are asserted before the loops so that the indices below stay inside both lists.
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
      EXPECT_EQ(BitsOf(snapped[i]), BitsOf(want))
          << "step " << step << ", value " << values[i] << " (" << BitsOf(values[i]) << ")";
      // The function for a single value must agree with the one for a whole array, bit for bit.
      EXPECT_EQ(BitsOf(cadcam::RoundToGrid(values[i], step)), BitsOf(want)) << values[i];
    }
    // The same values in blocks that are all in range, so the vector path
    // alone serves them.
    std::vector<float> tame;
    for (const float v : values) {
      // isfinite also removes NaN. For a small step the quotient itself may overflow to infinity,
      // which fails the comparison and leaves the value out.
      if (std::isfinite(v) && std::fabs(v) / step < 1e15f) tame.push_back(v);
    }
    std::vector<float> tameSnapped(tame.size());
    cadcam::detail::SnapValues(tame.data(), tame.size(), step, tameSnapped.data());
    for (std::size_t i = 0; i < tame.size(); ++i)
      EXPECT_EQ(BitsOf(tameSnapped[i]), BitsOf(ReferenceRound(tame[i], step))) << "step " << step << ", " << tame[i];
  }
  std::mt19937_64 again(11);
  for (const double step : {1e-6, 1.0, 0.1, 1e-300}) {
    for (const double v : AwkwardValues<double>(step, again)) {
      double snapped;
      // Passes a single value per call, so this also covers the shortest array.
      cadcam::detail::SnapValues(&v, 1, step, &snapped);
      EXPECT_EQ(BitsOf(snapped), BitsOf(ReferenceRound(v, step))) << "step " << step << ", value " << v;
    }
  }
}

TEST(WeldReference, RandomMeshesWeldAsTheReferenceDoes) {
  // Each call gets its own seed. The failure trace prints it with the step and the sizes, which is
  // enough to run a failing case alone.
  std::uint64_t seed = 1;
  for (const float step : {1e-6f, 1.0f, 0.5f, 0.0f}) {
    ExpectReferenceWeld<tqContainerMeshF>(step, 50, 40, seed++);        // few points: many collapse
    ExpectReferenceWeld<tqContainerMeshF>(step, 3000, 2500, seed++);    // blocks of the progress step
    ExpectReferenceWeld<tqContainerMeshF>(step, 40000, 20000, seed++);  // past the map's first sizing
  }
  for (const double step : {1e-6, 1.0, 0.0}) {
    ExpectReferenceWeld<tqContainerMeshD>(step, 3000, 2500, seed++);
    ExpectReferenceWeld<tqContainerMeshD>(step, 40000, 20000, seed++);
  }
}

TEST(WeldReference, TheWelderNumbersCornersAsTheMeshWeldDoes) {
  // A reader's soup (every corner a point of its own) handed over in pieces
  // of many sizes, into a list that already holds points: the points and
  // numbers of the weld of the whole soup, after the points already there.
  const tqContainerMeshF mesh = RandomMesh<tqContainerMeshF>(0.5f, 30000, 12000, 99);
  tqContainerMeshF::PointVector corners;
  tqContainerMeshF::TriangleVector triangles;
  for (const auto& t : mesh.GetTriangles()) {
    auto soupTriangle = t;
    // The loop variable is a reference: each index first serves to fetch the point and is then
    // replaced by the position of the new copy, so the soup has 3 * 12000 = 36000 points.
    for (auto& v : soupTriangle.pointIndex) {
      corners.push_back(mesh.GetPoints()[v]);
      v = static_cast<std::uint32_t>(corners.size() - 1);
    }
    triangles.push_back(soupTriangle);
  }
  tqContainerMeshF soup(corners, triangles, measures::tqUnitsFactory::METRIC, 1e-6f);
  const auto expected = Weld(soup, 0.5f);

  const cadcam::tqTPoint3d<float> before(9, 9, 9);
  // Two points are already in the list, so the welder has to number its own from 2 and leave these
  // untouched.
  std::vector<cadcam::tqTPoint3d<float>> points(2, before);
  cadcam::detail::PointWelder<float> welder(points, 0.5f, 10);
  std::vector<std::uint32_t> numbers(corners.size());
  std::size_t done = 0;
  // The pieces hold 1, 4, 13, 40 corners and so on, with the last one cut to what remains. Most of
  // them end in the middle of a triangle, and the welder must recognise points from earlier
  // pieces.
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
    // Subtracting the two earlier points makes the numbers comparable with the reference, which
    // counts from 0.
    const std::uint32_t a = numbers[i] - 2, b = numbers[i + 1] - 2, c = numbers[i + 2] - 2;
    // The welder only numbers corners, so triangles that collapsed are filtered here by the same
    // rule that Weld applies.
    if (a != b && b != c && a != c) kept.insert(kept.end(), {a, b, c});
  }
  EXPECT_EQ(kept, expected.corners);
}

}  // namespace
