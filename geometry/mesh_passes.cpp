#include "geometry/mesh_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "geometry/point_welder.h"
#include "platform/large_buffer.h"
#include "platform/wide_remainder.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"

namespace cadcam {
namespace {

template <class T>
using KeyWord = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;

template <class T>
KeyWord<T> RawBits(T v) {
  KeyWord<T> b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// (x * 2^k) mod d for x < d, 1 <= k <= 64: one 128-by-64-bit remainder.
inline std::uint64_t ShiftMod(std::uint64_t x, int k, std::uint64_t d) {
  const std::uint64_t hi = k == 64 ? x : x >> (64 - k);
  const std::uint64_t lo = k == 64 ? 0 : x << k;
  return tq::platform::RemainderOf128(hi, lo, d);
}

// 2^e for e in T's range, normal or subnormal.
template <class T>
T Pow2(int e) {
  constexpr int kMant = std::numeric_limits<T>::digits - 1;
  constexpr int kBias = std::numeric_limits<T>::max_exponent - 1;
  const KeyWord<T> bits =
      e >= 1 - kBias ? KeyWord<T>(e + kBias) << kMant : KeyWord<T>(1) << (e + kBias - 1 + kMant);
  T v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The remainder of m / s exactly as std::fmod gives it (the remainder is
// always exact), from the integer significands: the C library's loop takes a
// step per bit of the exponent difference, which made snapping the slow part.
template <class T>
T Remainder(T m, T s) {
  if (!(s > T(0)) || !std::isfinite(s) || !std::isfinite(m) || !(m >= T(0))) return std::fmod(m, s);
  if (m < s) return m;
  // Quotients below 2^52 come out of the double division exact or one off,
  // and m - q s, a multiple of the unit of s below s in magnitude, is exact
  // in one fused step; the rare rest goes the integer way.
  const double md = m, sd = s;
  const double ratio = md / sd;
  if (ratio < 4503599627370496.0) {
    const double q = static_cast<double>(static_cast<std::int64_t>(ratio));
    // A float step times a quotient below 2^29 is exact in double, so the
    // plain product serves; otherwise the fused form.
    double r = (sizeof(T) == 4 && ratio < 536870912.0) ? md - q * sd : std::fma(-q, sd, md);
    if (r < 0) r += sd;
    if (r >= 0 && r < sd) return static_cast<T>(r);
  }
  constexpr int kMant = std::numeric_limits<T>::digits - 1;
  constexpr int kBias = std::numeric_limits<T>::max_exponent - 1;
  constexpr KeyWord<T> kFraction = (KeyWord<T>(1) << kMant) - 1;
  const KeyWord<T> mb = RawBits(m), sb = RawBits(s);
  int em = static_cast<int>(mb >> kMant), es = static_cast<int>(sb >> kMant);
  std::uint64_t mm = mb & kFraction, ms = sb & kFraction;
  if (em) {
    mm |= std::uint64_t{1} << kMant;
  } else {
    em = 1;
  }
  if (es) {
    ms |= std::uint64_t{1} << kMant;
  } else {
    es = 1;
  }
  // m = mm 2^(em - kBias - kMant), s = ms 2^(es - kBias - kMant), em >= es.
  std::uint64_t x = mm % ms;
  for (int d = em - es; d > 0;) {
    const int k = d < 64 ? d : 64;
    x = ShiftMod(x, k, ms);
    d -= k;
  }
  return static_cast<T>(x) * Pow2<T>(es - kBias - kMant);  // exact: x < ms
}

template <class T>
T RoundValue(T a, T s) {
  if (a == T(0)) return a;
  const T m = std::fabs(a);
  const T sign = a / m;
  const T r = Remainder(m, s);
  if (r < s * T(0.5)) return (m - r) * sign;
  return ((s - r) + m) * sign;
}

template <class T>
tqTPoint3d<T> RoundPoint(const tqTPoint3d<T>& p, T s) {
  if (s == T(0)) return p;
  return tqTPoint3d<T>(RoundValue(p.x, s), RoundValue(p.y, s), RoundValue(p.z, s));
}

// A zero-filled array of trivial entries in large working memory.
template <class E>
class WorkArray {
 public:
  explicit WorkArray(std::size_t n) : memory(n * sizeof(E)) {}
  E& operator[](std::size_t i) const { return static_cast<E*>(memory.data())[i]; }

 private:
  tq::platform::LargeBuffer memory;
};

constexpr std::size_t kCheckInterval = 1000;

template <class Mesh>
struct MeshAccess : Mesh {
  // The triangle vector's shared pointer, past the virtual accessors.
  static typename Mesh::TriangleVectorPtr TrianglesOf(Mesh& mesh) { return mesh.*(&MeshAccess::triangles); }
  static typename Mesh::PointVectorPtr PointsOf(Mesh& mesh) { return mesh.*(&MeshAccess::points); }
};

}  // namespace

float RoundToGrid(float value, float step) { return RoundValue(value, step); }
double RoundToGrid(double value, double step) { return RoundValue(value, step); }
tqTPoint3d<float> RoundToGrid(const tqTPoint3d<float>& point, float step) { return RoundPoint(point, step); }
tqTPoint3d<double> RoundToGrid(const tqTPoint3d<double>& point, double step) {
  return RoundPoint(point, step);
}

template <class Mesh>
void WeldMeshPoints(Mesh& mesh, typename Mesh::value_type step,
                    misc::tqAutoPointer<interact::tqUpdateHandlerBase> handler) {
  using T = typename Mesh::value_type;
  using P = typename Mesh::point_type;
  using Triangle = typename Mesh::Triangle;

  if (handler.IsNull())
    handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>(new interact::tqUpdateHandlerEmpty());
  std::vector<P>& points = mesh.GetPoints();
  std::vector<Triangle>& triangles = mesh.GetTriangles();
  const std::size_t pointCount = points.size();
  const std::size_t triangleCount = triangles.size();

  // New number + 1 per mesh point, 0 while the point has not been met.
  const WorkArray<std::uint32_t> newIndex(pointCount);
  std::vector<P> newPoints;
  newPoints.reserve(pointCount);
  detail::PointWelder<T> welder(newPoints, step, pointCount);

  // Triangle by triangle, in blocks between two progress checks: the points
  // first met in a block, in corner order, go to the welder together, so
  // their snapping and map look-ups run back to back.
  std::vector<P> met(3 * kCheckInterval);
  std::vector<std::uint32_t> which(3 * kCheckInterval), numbers(3 * kCheckInterval);
  for (std::size_t start = 0; start < triangleCount; start += kCheckInterval) {
    if (handler->IsCancelled()) throw tqmiscException(misc::codes::kUserBreak);
    handler->SetProgress(static_cast<double>(start) / static_cast<double>(triangleCount));
    const std::size_t end = std::min(triangleCount, start + kCheckInterval);
    std::size_t count = 0;
    for (std::size_t i = start; i < end; ++i) {
      for (const std::uint32_t v : triangles[i].pointIndex) {
        if (newIndex[v] != 0) continue;
        newIndex[v] = 1;  // met: a later corner of the block waits for the answer
        which[count] = v;
        met[count++] = points[v];
      }
    }
    welder.Add(met.data(), count, numbers.data());
    for (std::size_t k = 0; k < count; ++k) newIndex[which[k]] = numbers[k] + 1;
  }

  // Only now, with nothing left to throw, the mesh changes: the triangles are
  // renumbered and compacted in place (a cancelled weld leaves them as they
  // were), and the points exchanged.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < triangleCount; ++i) {
    const Triangle& t = triangles[i];
    const std::uint32_t a = newIndex[t.pointIndex[0]] - 1;
    const std::uint32_t b = newIndex[t.pointIndex[1]] - 1;
    const std::uint32_t c = newIndex[t.pointIndex[2]] - 1;
    if (a != b && b != c && a != c) {
      Triangle& out = triangles[kept++];
      if (&out != &t) out = t;
      out.pointIndex[0] = a;
      out.pointIndex[1] = b;
      out.pointIndex[2] = c;
    }
  }
  triangles.erase(triangles.begin() + static_cast<std::ptrdiff_t>(kept), triangles.end());
  points.swap(newPoints);
}

void ReportWeldProgress(misc::tqAutoPointer<interact::tqUpdateHandlerBase> handler, std::size_t triangleCount) {
  if (handler.IsNull()) return;
  for (std::size_t i = 0; i < triangleCount; i += kCheckInterval) {
    if (handler->IsCancelled()) throw tqmiscException(misc::codes::kUserBreak);
    handler->SetProgress(static_cast<double>(i) / static_cast<double>(triangleCount));
  }
}

template <class Mesh>
void RemoveDuplicateTriangles(Mesh& mesh) {
  using Triangle = typename Mesh::Triangle;
  const typename Mesh::TriangleVectorPtr held = MeshAccess<Mesh>::TrianglesOf(mesh);
  std::vector<Triangle>& triangles = *held;
  const std::size_t c = MeshAccess<Mesh>::PointsOf(mesh)->size();
  const std::size_t n = triangles.size();

  std::vector<std::size_t> order(n), next(n), counts;
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  for (int corner = 2; corner >= 0; --corner) {
    counts.assign(c + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++counts[triangles[i].pointIndex[corner]];
    for (std::size_t k = 1; k <= c; ++k) counts[k] += counts[k - 1];
    for (std::size_t j = n; j-- > 0;) {
      const std::size_t t = order[j];
      next[--counts[triangles[t].pointIndex[corner]]] = t;
    }
    order.swap(next);
  }

  const std::size_t words = (n + 31) / 32;
  std::vector<std::uint32_t> dropped(words, 0);
  for (std::size_t i = 0; i < n; ++i) dropped[i / 32] |= 1u << (i % 32);
  const auto same = [&](std::size_t x, std::size_t y) {
    const Triangle& p = triangles[x];
    const Triangle& q = triangles[y];
    return p.pointIndex[0] == q.pointIndex[0] && p.pointIndex[1] == q.pointIndex[1] &&
           p.pointIndex[2] == q.pointIndex[2];
  };
  for (std::size_t start = 0; start < n;) {
    std::size_t end = start + 1, first = order[start];
    while (end < n && same(order[start], order[end])) {
      first = std::min(first, order[end]);
      ++end;
    }
    dropped[first / 32] &= ~(1u << (first % 32));
    start = end;
  }

  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) kept += ((dropped[i / 32] >> (i % 32)) & 1u) == 0;
  std::vector<Triangle> result;
  result.reserve(kept);
  for (std::size_t i = 0; i < n; ++i) {
    if (((dropped[i / 32] >> (i % 32)) & 1u) == 0) result.push_back(triangles[i]);
  }
  triangles = std::move(result);
}

template <class Mesh>
void RemoveDuplicateTrianglesInMeshes(std::vector<Mesh>& meshes) {
  for (Mesh& m : meshes) RemoveDuplicateTriangles(m);
}

template void WeldMeshPoints(tqContainerMeshF&, float, misc::tqAutoPointer<interact::tqUpdateHandlerBase>);
template void WeldMeshPoints(tqContainerMeshD&, double, misc::tqAutoPointer<interact::tqUpdateHandlerBase>);
template void WeldMeshPoints(tqTMesh<float>&, float, misc::tqAutoPointer<interact::tqUpdateHandlerBase>);
template void WeldMeshPoints(tqTMesh<double>&, double, misc::tqAutoPointer<interact::tqUpdateHandlerBase>);
template void RemoveDuplicateTriangles(tqContainerMeshF&);
template void RemoveDuplicateTriangles(tqContainerMeshD&);
template void RemoveDuplicateTriangles(tqTMesh<float>&);
template void RemoveDuplicateTriangles(tqTMesh<double>&);
template void RemoveDuplicateTrianglesInMeshes(std::vector<tqContainerMeshF>&);
template void RemoveDuplicateTrianglesInMeshes(std::vector<tqContainerMeshD>&);
template void RemoveDuplicateTrianglesInMeshes(std::vector<tqTMesh<float>>&);
template void RemoveDuplicateTrianglesInMeshes(std::vector<tqTMesh<double>>&);

}  // namespace cadcam
