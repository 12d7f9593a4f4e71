// Building meshes: welding a triangle soup of a grid surface, merging two
// welded meshes and appending many small ones (amortised growth).
#include <benchmark/benchmark.h>

#include "geometry/mesh.h"
#include "geometry/triangle_soup.h"

namespace {

using FP = cadcam::tqTPoint3d<float>;
using FMesh = cadcam::tqTMesh<float>;

// A side x side grid of squares, two triangles each, every corner repeated.
cadcam::tqTriangleSoup<float> GridSoup(int side, float dx) {
  cadcam::tqTriangleSoup<float> soup(1e-6f);
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      // dx shifts the grid along x. A side of 100 gives 20,000 triangles with 60,000 corners on
      // 101 * 101 = 10,201 distinct points.
      const FP a(dx + i, static_cast<float>(j), 0), b(dx + i + 1, static_cast<float>(j), 0),
          c(dx + i, static_cast<float>(j + 1), 0), d(dx + i + 1, static_cast<float>(j + 1), 0);
      // Both halves run counter-clockwise seen from +z, in keeping with the normal passed along.
      soup.AddTriangle(a, b, d, FP(0, 0, 1));
      soup.AddTriangle(a, d, c, FP(0, 0, 1));
    }
  }
  return soup;
}

void BM_SetFromTriangleSoup(benchmark::State& state) {
  // One soup serves all passes, so SetFromTriangleSoup has to leave it unchanged for them to do
  // equal work.
  auto soup = GridSoup(static_cast<int>(state.range(0)), 0);
  for (auto _ : state) {
    FMesh m(measures::tqUnitsFactory::METRIC);
    m.SetFromTriangleSoup(soup);
    benchmark::DoNotOptimize(m.GetPoints().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(soup.GetTriangles()->size()));
}
BENCHMARK(BM_SetFromTriangleSoup)->Arg(100)->Arg(300);

void BM_Merge(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  auto soupA = GridSoup(side, 0);
  auto soupB = GridSoup(side, static_cast<float>(side));  // shares one column of points
  // With side 100, a spans x from 0 to 100 and b from 100 to 200. They meet in the 101 points at x
  // = 100, which leaves 201 * 101 = 20,301 distinct points.
  FMesh a(measures::tqUnitsFactory::METRIC), b(measures::tqUnitsFactory::METRIC);
  a.SetFromTriangleSoup(soupA);
  b.SetFromTriangleSoup(soupB);
  for (auto _ : state) {
    // Merge changes its target, so each pass starts from a fresh copy of a, and that copy is timed
    // as well.
    FMesh target(a);
    target.Merge(b);
    benchmark::DoNotOptimize(target.GetPoints().data());
  }
}
BENCHMARK(BM_Merge)->Arg(100)->Arg(300);

void BM_AppendMany(benchmark::State& state) {
  // A small piece of 32 triangles.
  auto soup = GridSoup(4, 0);
  FMesh piece(measures::tqUnitsFactory::METRIC);
  piece.SetFromTriangleSoup(soup);
  for (auto _ : state) {
    // Starts empty and with nothing reserved, so the growth of its storage is part of the time.
    // 10,000 appends bring in 320,000 triangles.
    FMesh target(measures::tqUnitsFactory::METRIC);
    for (int k = 0; k < state.range(0); ++k) target.Append(piece);
    benchmark::DoNotOptimize(target.GetPoints().data());
  }
}
BENCHMARK(BM_AppendMany)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
