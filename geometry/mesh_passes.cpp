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
#include "runtime/error_codes.h"
#include "runtime/exception.h"

namespace cadcam {
namespace {

// A zero-filled array of trivial entries in large working memory.
template <class E>
class WorkArray {
 public:
  explicit WorkArray(std::size_t n) : memory(n * sizeof(E)) {}
  // Const because only the buffer handle is constant; the entries stay writable even through a
  // const WorkArray. The index is not checked.
  E& operator[](std::size_t i) const { return static_cast<E*>(memory.data())[i]; }

 private:
  tq::platform::LargeBuffer memory;
};

// Sets both the number of triangles between two cancel checks and the size of the weld's block
// arrays.
constexpr std::size_t kCheckInterval = 1000;

// Deriving from Mesh gives access to its protected members, and the member pointers formed here
// work on any Mesh object. Going past the accessors leaves a tqTMesh box flag untouched.
template <class Mesh>
struct MeshAccess : Mesh {
  // The triangle vector's shared pointer, past the virtual accessors.
  static typename Mesh::TriangleVectorPtr TrianglesOf(Mesh& mesh) { return mesh.*(&MeshAccess::triangles); }
  static typename Mesh::PointVectorPtr PointsOf(Mesh& mesh) { return mesh.*(&MeshAccess::points); }
};

}  // namespace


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
  // Above this many points the snapping and numbering run on the thread
  // setting's threads (asked only then); the result is the same.
  constexpr std::size_t kThreadsAbove = 100000;
  const bool onThreads = pointCount > kThreadsAbove;
  detail::ThreadBudget budget = onThreads ? detail::ThreadBudget() : detail::ThreadBudget(1);
  detail::PointWelder<T> welder(newPoints, step, pointCount, budget.Threads(), &budget, true);

  // Triangle by triangle, in blocks between two progress checks: the points
  // first met in a block, in corner order, go to the welder together, so
  // their snapping and map look-ups run back to back. On threads, the
  // blocks of several checks go together, so a run is large enough for a
  // team (the checks come in the same order, and nothing is changed before
  // the last one).
  const std::size_t checksPerRun = onThreads && budget.Threads() > 1 ? 16 : 1;
  const std::size_t runCorners = 3 * kCheckInterval * checksPerRun;
  std::vector<P> met(runCorners);
  std::vector<std::uint32_t> which(runCorners), numbers(runCorners);
  for (std::size_t run = 0; run < triangleCount; run += kCheckInterval * checksPerRun) {
    const std::size_t runEnd = std::min(triangleCount, run + kCheckInterval * checksPerRun);
    std::size_t count = 0;
    for (std::size_t start = run; start < runEnd; start += kCheckInterval) {
      if (handler->IsCancelled()) throw tqmiscException(misc::codes::kUserBreak);
      handler->SetProgress(static_cast<double>(start) / static_cast<double>(triangleCount));
      const std::size_t end = std::min(runEnd, start + kCheckInterval);
      for (std::size_t i = start; i < end; ++i) {
        for (const std::uint32_t v : triangles[i].pointIndex) {
          if (newIndex[v] != 0) continue;
          newIndex[v] = 1;  // met: a later corner of the run waits for the answer
          which[count] = v;
          met[count++] = points[v];
        }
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
    // With 2500 triangles this reports 0, 0.4 and 0.8; the value 1 is not sent from here.
    handler->SetProgress(static_cast<double>(i) / static_cast<double>(triangleCount));
  }
}

template <class Mesh>
void RemoveDuplicateTriangles(Mesh& mesh) {
  using Triangle = typename Mesh::Triangle;
  // Holds the vector itself, so the final assignment replaces its contents and the mesh keeps the
  // same vector object.
  const typename Mesh::TriangleVectorPtr held = MeshAccess<Mesh>::TrianglesOf(mesh);
  std::vector<Triangle>& triangles = *held;
  const std::size_t c = MeshAccess<Mesh>::PointsOf(mesh)->size();
  const std::size_t n = triangles.size();

  std::vector<std::size_t> order(n), next(n), counts;
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // A counting sort for each corner, from the last to the first. Each pass is stable, so the order
  // ends up sorted by corner 0, then 1, then 2, with equal triangles in their original sequence.
  // Every point index must be below the point count.
  for (int corner = 2; corner >= 0; --corner) {
    counts.assign(c + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++counts[triangles[i].pointIndex[corner]];
    for (std::size_t k = 1; k <= c; ++k) counts[k] += counts[k - 1];
    // After the summing, counts holds the end of each index's range. Filling from the back with a
    // decrement first keeps equal entries in order.
    for (std::size_t j = n; j-- > 0;) {
      const std::size_t t = order[j];
      next[--counts[triangles[t].pointIndex[corner]]] = t;
    }
    order.swap(next);
  }

  const std::size_t words = (n + 31) / 32;
  std::vector<std::uint32_t> dropped(words, 0);
  // Every triangle starts as dropped, and the loop below clears the bit of one per run. For
  // (0,1,2), (1,2,3), (0,1,2) the sorted order is 0, 2, 1; bits 0 and 1 are cleared and triangle 2
  // goes.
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

  // Counts the survivors first, so the result is allocated once at its exact size.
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

// The template bodies are visible only in this source file, so these are the mesh types the passes
// can be linked for.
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
