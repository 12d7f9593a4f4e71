// Point welding of a triangle soup laid out from a 1000 x 1000 grid of unit
// squares: 2 million triangles, 6 million corners, 1 million distinct points.
// Reported as corners per second, on one thread and with more.
//   BM_Weld/<threads>: the whole pass (snapping, map, renumbering);
//   BM_WeldNoSnap/<threads>: step 0, so snapping is a copy: the map phase.
//   BM_Welder/<threads>/<shared>: the point welder alone, fed runs of 49,152
//     corners as a reader feeds it: the grid's 6M corners (shared = 1: each
//     point met by six) or as many distinct corners (shared = 0).
//   BM_WelderRegrow/<threads>/<shared>: the same, the welder told of a few
//     corners only: its map is made anew as it grows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <tuple>

#include "geometry/mesh_passes.h"
#include "geometry/point_welder.h"
#include "services/openmp_params.h"

namespace {

using FP = cadcam::tqTPoint3d<float>;
using Mesh = cadcam::tqContainerMeshF;

const Mesh& Soup() {
  static const Mesh soup = [] {
    constexpr int n = 1000;
    Mesh::PointVector points;
    Mesh::TriangleVector triangles;
    points.reserve(6u * n * n);
    triangles.reserve(2u * n * n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const FP p00(float(i), float(j), 0), p10(float(i + 1), float(j), 0),
            p11(float(i + 1), float(j + 1), 0), p01(float(i), float(j + 1), 0);
        for (const auto& t : {std::make_tuple(p00, p10, p11), std::make_tuple(p00, p11, p01)}) {
          Mesh::Triangle tri;
          for (std::uint32_t c = 0; c < 3; ++c)
            tri.pointIndex[c] = static_cast<std::uint32_t>(points.size() + c);
          points.push_back(std::get<0>(t));
          points.push_back(std::get<1>(t));
          points.push_back(std::get<2>(t));
          triangles.push_back(tri);
        }
      }
    }
    return Mesh(std::move(points), std::move(triangles), measures::tqUnitsFactory::METRIC, 1e-6f);
  }();
  return soup;
}

void Run(benchmark::State& state, float step) {
  tqOpenMPParams::SetThreadCount(static_cast<std::int32_t>(state.range(0)), false);
  const Mesh& soup = Soup();
  for (auto _ : state) {
    state.PauseTiming();
    Mesh mesh(soup);
    state.ResumeTiming();
    cadcam::WeldMeshPoints(mesh, step, misc::tqAutoPointer<interact::tqUpdateHandlerBase>());
    benchmark::DoNotOptimize(mesh.GetPoints().data());
    if (mesh.GetPoints().size() != 1001u * 1001u) state.SkipWithError("wrong weld");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(soup.GetTriangles().size() * 3));
  state.counters["threads"] = static_cast<double>(tqOpenMPParams::GetThreadCount());
}

void BM_Weld(benchmark::State& state) { Run(state, 1e-6f); }
void BM_WeldNoSnap(benchmark::State& state) { Run(state, 0.0f); }

void ThreadCounts(benchmark::internal::Benchmark* b) {
  const std::int32_t most = tqOpenMPParams::GetDefaultThreadCount();
  for (std::int32_t t = 1; t < most; t *= 2) b->Arg(t);
  b->Arg(most);
}

void Welder(benchmark::State& state, bool told) {
  const int threads = static_cast<int>(state.range(0));
  const bool shared = state.range(1) != 0;
  static const std::vector<FP> grid = [] {
    const Mesh& soup = Soup();
    std::vector<FP> corners;
    for (const auto& t : soup.GetTriangles())
      for (const std::uint32_t v : t.pointIndex) corners.push_back(soup.GetPoints()[v]);
    return corners;
  }();
  static const std::vector<FP> distinct = [] {
    std::vector<FP> corners(grid.size());
    for (std::size_t i = 0; i < corners.size(); ++i)
      corners[i] = FP(float(i % 1733) * 0.25f, float(i / 1733 % 1733) * 0.25f, float(i / (1733 * 1733)));
    return corners;
  }();
  const std::vector<FP>& corners = shared ? grid : distinct;
  std::vector<std::uint32_t> numbers(corners.size());
  constexpr std::size_t kRun = 3 * 16384;
  for (auto _ : state) {
    std::vector<FP> points;
    points.reserve(corners.size());
    cadcam::detail::PointWelder<float> welder(points, 1e-6f, told ? corners.size() : 10, threads);
    for (std::size_t at = 0; at < corners.size(); at += kRun)
      welder.Add(corners.data() + at, std::min(kRun, corners.size() - at), numbers.data() + at);
    benchmark::DoNotOptimize(points.data());
    if (points.size() != (shared ? 1001u * 1001u : corners.size())) state.SkipWithError("wrong weld");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corners.size()));
}

void BM_Welder(benchmark::State& state) { Welder(state, true); }
void BM_WelderRegrow(benchmark::State& state) { Welder(state, false); }

BENCHMARK(BM_Welder)->ArgsProduct({{1, 2, 4, 8}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WelderRegrow)->ArgsProduct({{1, 8}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Weld)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WeldNoSnap)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Thread settings from the environment, so the run never writes the
  // user's registry settings.
  setenv("TQ_USE_ENVIRONMENT_VARS", "1", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
