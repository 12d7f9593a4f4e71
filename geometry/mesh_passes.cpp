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

#include "platform/large_buffer.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/openmp_params.h"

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

// (x * 2^k) mod d for x < d, 1 <= k <= 64: one 128-by-64-bit division.
inline std::uint64_t ShiftMod(std::uint64_t x, int k, std::uint64_t d) {
  const std::uint64_t hi = k == 64 ? x : x >> (64 - k);
  const std::uint64_t lo = k == 64 ? 0 : x << k;
  std::uint64_t q, r;
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
  (void)q;
  return r;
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

// ---------------------------------------------------------------------------
// The weld's point map: open addressing with linear probing over the bit
// patterns of the snapped coordinates. Zeros are made +0 first, so for every
// key that is a number bit equality is exactly floating-point equality; keys
// with a coordinate that is not a number never enter the map.

template <class T>
struct Key {
  KeyWord<T> k[3];
};

template <class T>
KeyWord<T> Bits(T v) {
  return RawBits(v + T(0));  // -0 becomes +0
}

template <class T>
bool IsNaNBits(KeyWord<T> b) {
  if constexpr (sizeof(T) == 4) {
    return (b & 0x7FFFFFFFu) > 0x7F800000u;
  } else {
    return (b & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
  }
}

template <class T>
std::uint64_t HashKey(const Key<T>& key) {
  std::uint64_t h = static_cast<std::uint64_t>(key.k[0]) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 32) ^ static_cast<std::uint64_t>(key.k[1])) * 0xC2B2AE3D27D4EB4Full;
  h = (h ^ (h >> 29) ^ static_cast<std::uint64_t>(key.k[2])) * 0x165667B19E3779F9ull;
  return h ^ (h >> 32);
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

template <class T>
class PointMap {
 public:
  explicit PointMap(std::size_t expected) {
    std::size_t cap = 64;
    while (cap < expected) cap *= 2;
    Resize(cap);
  }

  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots[hash >> shift]); }

  // The value stored under key; when there is none, stores value and sets
  // inserted.
  std::uint32_t FindOrInsert(std::uint64_t hash, const Key<T>& key, std::uint32_t value, bool& inserted) {
    std::size_t i = hash >> shift;
    for (;;) {
      Slot& s = slots[i];
      if (s.valuePlusOne == 0) break;
      if (s.key.k[0] == key.k[0] && s.key.k[1] == key.k[1] && s.key.k[2] == key.k[2]) {
        inserted = false;
        return s.valuePlusOne - 1;
      }
      i = (i + 1) & mask;
    }
    inserted = true;
    if (++count > limit) {
      Resize(capacity * 2);
      Place(hash, key, value + 1);
    } else {
      slots[i].key = key;
      slots[i].valuePlusOne = value + 1;
    }
    return value;
  }

 private:
  struct Slot {
    Key<T> key;
    std::uint32_t valuePlusOne;  // 0: empty
  };

  void Place(std::uint64_t hash, const Key<T>& key, std::uint32_t valuePlusOne) {
    std::size_t i = hash >> shift;
    while (slots[i].valuePlusOne != 0) i = (i + 1) & mask;
    slots[i].key = key;
    slots[i].valuePlusOne = valuePlusOne;
  }

  void Resize(std::size_t cap) {
    WorkArray<Slot> old = std::move(slots);
    const std::size_t oldCapacity = capacity;
    slots = WorkArray<Slot>(cap);
    capacity = cap;
    mask = cap - 1;
    limit = cap / 10 * 7;  // linear probing stays short up to 70 % load
    shift = 64;
    for (std::size_t c = cap; c > 1; c >>= 1) --shift;
    for (std::size_t j = 0; j < oldCapacity; ++j) {
      if (old[j].valuePlusOne != 0) Place(HashKey(old[j].key), old[j].key, old[j].valuePlusOne);
    }
  }

  WorkArray<Slot> slots{0};
  std::size_t capacity = 0;
  std::size_t mask = 0;
  std::size_t limit = 0;
  int shift = 64;
  std::size_t count = 0;
};

constexpr std::size_t kParallelThreshold = 100000;
constexpr std::size_t kCheckInterval = 1000;
constexpr std::size_t kLookAhead = 8;  // triangles whose slots are fetched early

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

  // Snapping: one key per mesh point, written first by the thread that
  // snaps it.
  const WorkArray<Key<T>> keys(pointCount);
  const auto snap = [&](std::size_t i) {
    const P s = RoundToGrid(points[i], step);
    keys[i].k[0] = Bits(s.x);
    keys[i].k[1] = Bits(s.y);
    keys[i].k[2] = Bits(s.z);
  };
  if (pointCount > kParallelThreshold) {
    // A stored count of 0 is no team size.
    const int threads = std::max<std::int32_t>(1, tqOpenMPParams::GetThreadCount());
    const auto n = static_cast<std::ptrdiff_t>(pointCount);
#pragma omp parallel for schedule(static) num_threads(threads)
    for (std::ptrdiff_t i = 0; i < n; ++i) snap(static_cast<std::size_t>(i));
  } else {
    for (std::size_t i = 0; i < pointCount; ++i) snap(i);
  }

  PointMap<T> map(pointCount / 4);
  // New number + 1 per mesh point, 0 while the point has not been met.
  const WorkArray<std::uint32_t> newIndex(pointCount);
  std::vector<P> newPoints;
  newPoints.reserve(pointCount);

  // Numbers the point of a corner when the corner is the first to use it;
  // hash is its key's hash, worked out when the corner was fetched ahead.
  const auto number = [&](std::uint32_t v, std::uint64_t hash) {
    std::uint32_t& slot = newIndex[v];
    if (slot != 0) return;
    const Key<T>& key = keys[v];
    auto value = static_cast<std::uint32_t>(newPoints.size());
    bool inserted = true;
    // A key with a coordinate that is not a number equals nothing: it becomes
    // a point of its own without entering the map.
    if (!IsNaNBits<T>(key.k[0]) && !IsNaNBits<T>(key.k[1]) && !IsNaNBits<T>(key.k[2])) {
      value = map.FindOrInsert(hash, key, value, inserted);
    }
    if (inserted) newPoints.push_back(points[v]);
    slot = value + 1;
  };

  // The hashes of the triangles fetched ahead. A point numbered by then
  // needs none: its number never goes back to 0.
  constexpr std::size_t kRing = 16;
  static_assert(kRing > kLookAhead, "the ring holds every triangle fetched ahead");
  std::uint64_t hashes[kRing][3] = {};
  const auto fetch = [&](std::size_t j) {
    const Triangle& ahead = triangles[j];
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t v = ahead.pointIndex[c];
      if (newIndex[v] == 0) {
        const std::uint64_t hash = HashKey(keys[v]);
        hashes[j % kRing][c] = hash;
        map.Prefetch(hash);
      }
    }
  };
  for (std::size_t j = 0; j < kLookAhead && j < triangleCount; ++j) fetch(j);

  for (std::size_t i = 0; i < triangleCount; ++i) {
    if (i % kCheckInterval == 0) {
      if (handler->IsCancelled()) throw tqmiscException(misc::codes::kUserBreak);
      handler->SetProgress(static_cast<double>(i) / static_cast<double>(triangleCount));
    }
    if (i + kLookAhead < triangleCount) fetch(i + kLookAhead);
    const Triangle& t = triangles[i];
    const std::uint64_t* h = hashes[i % kRing];
    number(t.pointIndex[0], h[0]);
    number(t.pointIndex[1], h[1]);
    number(t.pointIndex[2], h[2]);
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
