// The ASCII STL reader over a file through the read-ahead reader (the
// plug-in's road), with and without welding, next to a plain read of the
// file's bytes through the same reader.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runtime/tqstring.h"
#include "services/progress/update_handler.h"
#include "services/streams/buffered_binary_ifstream.h"
#include "stl/astl_reader.h"

namespace {

// Large pages: the worker hands over fewer of them.
constexpr std::uint32_t kBufferSize = 1u << 22;
// 64 KiB, so the 4 MiB buffer holds 64 pages.
constexpr std::uint32_t kPageSize = 1u << 16;

using Translator = cadcam::tqTSTLTranslator<float, cadcam::tqTPoint3d<float>, cadcam::tqTPoint3d<float>>;
using Mesh = cadcam::tqContainerMesh<float, cadcam::tqTPoint3d<float>, cadcam::tqTPoint3d<float>>;

// A tessellated grid: neighbouring facets share their corners.
const std::string& FilePath(int side) {
  // Set by the first call, which also writes the file. Later calls return this path whatever side
  // they pass, so the benchmarks here must share one Arg value.
  static std::string path;
  if (!path.empty()) return path;
  path = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
         "/tq_astl_bench_" + std::to_string(side) + ".stl";
  std::ofstream out(path, std::ios::binary);
  out << "solid grid\n";
  char text[512];
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      const float x = static_cast<float>(i), y = static_cast<float>(j);
      for (int k = 0; k < 2; ++k) {
        // k picks the half of the square. At x = y = 0, k = 0 gives (0,0) (1,0) (1,1) and k = 1
        // gives (0,0) (1,1) (0,1): both run counter-clockwise, in keeping with the +z normal
        // written for them.
        const float ax = x, ay = y, bx = k ? x + 1 : x + 1, by = k ? y + 1 : y, cx = k ? x : x + 1,
                    cy = y + 1;
        std::snprintf(text, sizeof text,
                      "  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n"
                      "      vertex %e %e 0.000000e+00\n      vertex %e %e 0.000000e+00\n"
                      "      vertex %e %e 0.000000e+00\n    endloop\n  endfacet\n",
                      ax, ay, bx, by, cx, cy);
        out << text;
      }
    }
  }
  out << "endsolid grid\n";
  return path;
}

// Opening with ate puts the position at the end, so tellg is the size in bytes. It gives -1 if the
// file can't be opened.
std::int64_t FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<std::int64_t>(in.tellg());
}

template <bool weld>
void BM_ASTLReader(benchmark::State& state) {
  // Fetched before the loop, so writing the file is not timed.
  const std::string& path = FilePath(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Opened anew in each pass, as the parse uses the stream up; opening and closing are therefore
    // part of the time.
    misc::tqBufferedBinaryIFStream in(misc::from_ansi(path.data(), static_cast<int>(path.size())),
                                      kBufferSize, kPageSize);
    Mesh mesh(measures::tqUnitsFactory::METRIC, 1e-6f);
    // No other call is made on the reader: its constructor does the parse and has filled the mesh
    // by the next line.
    cadcam::ParseASTLStream<Translator, misc::tqBufferedBinaryIFStream, false, weld> reader(
        in, mesh, misc::tqAutoPointer<interact::tqUpdateHandlerBase>(new interact::tqUpdateHandlerEmpty));
    benchmark::DoNotOptimize(mesh.GetTriangles().size());
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
  // Two facets for each square: 2 * 300 * 300 = 180,000 a pass.
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0) * state.range(0));
}
BENCHMARK_TEMPLATE(BM_ASTLReader, false)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ASTLReader, true)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  const std::string& path = FilePath(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    misc::tqBufferedBinaryIFStream in(misc::from_ansi(path.data(), static_cast<int>(path.size())),
                                      kBufferSize, kPageSize);
    // As large as one page of the reader. ReadBuffered may return less than a full block; only 0
    // ends the loop.
    char block[65536];
    std::uint64_t total = 0, n;
    while ((n = in.ReadBuffered(block, sizeof block)) != 0) total += n;
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}
BENCHMARK(BM_PlainRead)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
