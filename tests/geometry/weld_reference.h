// What the weld's tests compare with: the grid snapping's formula with the C
// library's remainder, a weld that walks the corners with an ordered map of
// the snapped coordinates, random meshes of values that are hard to get
// right, and the welder's run against that weld.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/container_mesh.h"
#include "geometry/mesh_passes.h"
#include "geometry/grid_snap.h"
#include "geometry/point_welder.h"
#include "geometry/thread_budget.h"

namespace weld_reference {

using cadcam::tqContainerMeshD;
using cadcam::tqContainerMeshF;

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
    constexpr std::size_t kRun = cadcam::detail::PointWelder<T>::kParallelRun;
    const std::size_t runs[] = {kRun, kRun, 3 * 1024, 100000, 7, kRun + 1};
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

}  // namespace weld_reference
