// Reading STL files through cadcam::ReadSTLFile: a tessellated surface of
// 1,000,000 facets with shared points (a 500 x 1000 height field), as binary
// STL with and without welding and as ASCII STL, each next to a plain read of
// the same file's bytes. Reports bytes and facets per second.
// TQ_BENCH_STL_FACETS changes the facet count (rounded to whole grid rows).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "runtime/encoding.h"
#include "stl/stl_import.h"

namespace {

struct Surface {
  std::uint32_t columns = 1000;
  std::uint32_t rows = 500;
  std::uint64_t Facets() const { return std::uint64_t{2} * columns * rows; }
  // A gently waving height field; neighbouring facets share their corners.
  void Corner(std::uint32_t i, std::uint32_t j, float* p) const {
    p[0] = static_cast<float>(i) * 0.5f;
    p[1] = static_cast<float>(j) * 0.5f;
    p[2] = static_cast<float>(3.0 * std::sin(i * 0.05) * std::cos(j * 0.07));
  }
  template <class F>
  void ForEachFacet(F&& f) const {
    float a[3], b[3], c[3], d[3];
    for (std::uint32_t j = 0; j < rows; ++j) {
      for (std::uint32_t i = 0; i < columns; ++i) {
        Corner(i, j, a);
        Corner(i + 1, j, b);
        Corner(i + 1, j + 1, c);
        Corner(i, j + 1, d);
        f(a, b, c);
        f(a, c, d);
      }
    }
  }
};

struct BenchFiles {
  Surface surface;
  std::string binary, ascii;
  std::uint64_t binarySize = 0, asciiSize = 0;

  BenchFiles() {
    if (const char* n = std::getenv("TQ_BENCH_STL_FACETS")) {
      const std::uint64_t facets = std::strtoull(n, nullptr, 10);
      surface.rows = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, facets / (2 * surface.columns)));
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string base =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/tq_stl_read_bench_" + std::to_string(::getpid());
    binary = base + ".bin.stl";
    ascii = base + ".txt.stl";
    WriteBinary();
    WriteAscii();
  }
  ~BenchFiles() {
    std::remove(binary.c_str());
    std::remove(ascii.c_str());
  }

  void WriteBinary() {
    std::FILE* f = std::fopen(binary.c_str(), "wb");
    if (!f) std::abort();
    char header[80] = "binary benchmark surface";
    std::fwrite(header, 1, sizeof header, f);
    const std::uint32_t count = static_cast<std::uint32_t>(surface.Facets());
    std::fwrite(&count, 4, 1, f);
    surface.ForEachFacet([f](const float* a, const float* b, const float* c) {
      unsigned char record[50] = {};
      std::memcpy(record + 12, a, 12);
      std::memcpy(record + 24, b, 12);
      std::memcpy(record + 36, c, 12);
      std::fwrite(record, 1, sizeof record, f);
    });
    binarySize = static_cast<std::uint64_t>(std::ftell(f));
    std::fclose(f);
  }

  void WriteAscii() {
    std::FILE* f = std::fopen(ascii.c_str(), "wb");
    if (!f) std::abort();
    std::fputs("solid surface\n", f);
    surface.ForEachFacet([f](const float* a, const float* b, const float* c) {
      std::fprintf(f,
                   "  facet normal 0 0 1\n    outer loop\n      vertex %g %g %g\n      vertex %g %g %g\n"
                   "      vertex %g %g %g\n    endloop\n  endfacet\n",
                   a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
    });
    std::fputs("endsolid surface\n", f);
    asciiSize = static_cast<std::uint64_t>(std::ftell(f));
    std::fclose(f);
  }
};

const BenchFiles& Files() {
  static BenchFiles files;
  return files;
}

void Report(benchmark::State& state, std::uint64_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Files().surface.Facets()));
}

void PlainRead(benchmark::State& state, const std::string& path, std::uint64_t size) {
  std::vector<char> block(1 << 20);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::uint64_t total = 0;
    while (const std::size_t n = std::fread(block.data(), 1, block.size(), f)) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
  Report(state, size);
}

void ReadFile(benchmark::State& state, const std::string& path, std::uint64_t size, bool weld) {
  const misc::tqstring name = misc::from_utf8(path);
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    cadcam::tqTMesh<float> mesh(measures::tqUnitsFactory::METRIC);
    cadcam::ReadSTLFile(name, mesh, true, false, weld, cadcam::STLUpdateHandler());
    triangles = mesh.GetTriangles().size();
    benchmark::DoNotOptimize(triangles);
  }
  if (triangles != Files().surface.Facets()) state.SkipWithError("the mesh lost facets");
  Report(state, size);
}

void BinaryPlainRead(benchmark::State& state) { PlainRead(state, Files().binary, Files().binarySize); }
void BinaryReadSTLFile(benchmark::State& state) {
  ReadFile(state, Files().binary, Files().binarySize, false);
}
void BinaryReadSTLFileWelded(benchmark::State& state) {
  ReadFile(state, Files().binary, Files().binarySize, true);
}
void AsciiPlainRead(benchmark::State& state) { PlainRead(state, Files().ascii, Files().asciiSize); }
void AsciiReadSTLFile(benchmark::State& state) { ReadFile(state, Files().ascii, Files().asciiSize, false); }

}  // namespace

BENCHMARK(BinaryPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BinaryReadSTLFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BinaryReadSTLFileWelded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AsciiPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AsciiReadSTLFile)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
