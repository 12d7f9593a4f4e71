// The ASCII STL read of a 1,000,000-facet sphere (about 245 MB) next to a
// raw read of its bytes and a plain std::from_chars tokenizer over the same
// file: bytes per second of each path.
// TQ_BENCH_ASTL_FACETS changes the facet count (rounded to whole rings).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "runtime/encoding.h"
#include "stl/stl_read.h"

namespace {

// Owns the test file: the constructor writes it and the destructor removes it. size and facets
// record what was really written, for the rates and for the checks of the other benchmarks.
struct SphereFile {
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t facets = 0;

  SphereFile() {
    // Two facets for each segment of each ring: 2 * 1000 * 500 = 1,000,000.
    std::uint32_t segments = 1000, rings = 500;
    if (const char* n = std::getenv("TQ_BENCH_ASTL_FACETS")) {
      // A ring holds 2000 facets, so 250,000 gives 125 rings. Anything below 2000, or text that is
      // no number, comes out as 0 and is raised to one ring.
      rings = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::strtoull(n, nullptr, 10) / 2000));
    }
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps two runs at the same time from writing or removing each other's file.
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tq_astl_speed_" + std::to_string(::getpid()) + ".stl";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fputs("solid sphere\n", f);
    const double pi = std::acos(-1.0);
    // Point i of circle j on a sphere of radius 50. j runs from 0 to rings, and the half step
    // keeps theta off 0 and pi: with 500 rings it goes from 0.5 * pi / 501 to 500.5 * pi / 501. No
    // circle shrinks to a point, so no facet collapses at the poles, which stay open.
    auto corner = [&](std::uint32_t i, std::uint32_t j, float* p) {
      const double phi = 2 * pi * i / segments, theta = pi * (j + 0.5) / (rings + 1);
      p[0] = static_cast<float>(50 * std::sin(theta) * std::cos(phi));
      p[1] = static_cast<float>(50 * std::sin(theta) * std::sin(phi));
      p[2] = static_cast<float>(50 * std::cos(theta));
    };
    auto facet = [&](const float* a, const float* b, const float* c) {
      const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      // The cross product of two edges, scaled to length one below. A facet without area would get
      // a zero normal instead of a division by zero.
      float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (float& x : n) x = l > 0 ? x / l : 0;
      std::fprintf(f,
                   "  facet normal %e %e %e\n    outer loop\n      vertex %e %e %e\n      vertex %e %e %e\n"
                   "      vertex %e %e %e\n    endloop\n  endfacet\n",
                   n[0], n[1], n[2], a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
      ++facets;
    };
    float a[3], b[3], c[3], d[3];
    for (std::uint32_t j = 0; j < rings; ++j) {
      for (std::uint32_t i = 0; i < segments; ++i) {
        // a and b lie on circle j, c and d below them on circle j + 1. The orders a, c, b and a,
        // d, c both turn the normal outwards.
        corner(i, j, a);
        corner(i + 1, j, b);
        corner(i + 1, j + 1, c);
        corner(i, j + 1, d);
        facet(a, c, b);
        facet(a, d, c);
      }
    }
    std::fputs("endsolid sphere\n", f);
    // Must come before fclose; the position counts bytes still in the stdio buffer too.
    size = static_cast<std::uint64_t>(std::ftell(f));
    std::fclose(f);
  }
  ~SphereFile() { std::remove(path.c_str()); }
};

// The first call writes the file and later ones return the same object, whose destructor removes
// the file when the process ends.
const SphereFile& File() {
  static SphereFile file;
  return file;
}

void Report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File().size));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * File().facets));
}

void AsciiRawRead(benchmark::State& state) {
  std::vector<char> block(1 << 20);
  for (auto _ : state) {
    std::FILE* f = std::fopen(File().path.c_str(), "rb");
    std::uint64_t total = 0;
    while (const std::size_t n = std::fread(block.data(), 1, block.size(), f)) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
  Report(state);
}

// Blocks of the file, split at whitespace; every token that starts like a
// number goes through std::from_chars.
void AsciiFromCharsTokenizer(benchmark::State& state) {
  // The extra 256 bytes are room for the piece of a token carried over in front of the next full
  // read, so no token may be longer than that.
  std::vector<char> block((1 << 20) + 256);
  for (auto _ : state) {
    std::FILE* f = std::fopen(File().path.c_str(), "rb");
    std::size_t kept = 0;
    float sum = 0;
    std::uint64_t numbers = 0;
    for (;;) {
      const std::size_t n = std::fread(block.data() + kept, 1, (1 << 20), f);
      const char* p = block.data();
      const char* end = p + kept + n;
      const char* last = end;
      // Steps back to the last blank or line end, so that a token cut by the block's end waits for
      // its rest. If a block ends in "1.25", those 4 bytes move to the front and the next read
      // continues behind them. At the end of the file nothing more can follow, so last stays at
      // end and the remainder is parsed.
      if (n != 0) {
        while (last != p && last[-1] != ' ' && last[-1] != '\n') --last;
      }
      while (p < last) {
        while (p < last && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        const char* t = p;
        while (p < last && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') ++p;
        if (t != p && ((*t >= '0' && *t <= '9') || *t == '-' || *t == '+' || *t == '.')) {
          float v;
          std::from_chars(t, p, v);
          sum += v;
          ++numbers;
        }
      }
      kept = static_cast<std::size_t>(end - last);
      // memmove, as the two ranges overlap when the carried piece is longer than the part already
      // parsed.
      std::memmove(block.data(), last, kept);
      // Tested only here, so that the pass with n = 0 still handles the carried piece.
      if (n == 0) break;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
    // Three numbers for the normal and nine for the corners of each facet.
    if (numbers != 12 * File().facets) state.SkipWithError("the tokenizer lost numbers");
  }
  Report(state);
}

void AsciiReadSTLFile(benchmark::State& state, bool weld) {
  const misc::tqstring name = misc::from_utf8(File().path);
  // Kept outside the loop for the check after it. Welding merges points, not facets, so the same
  // count is expected with and without it.
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    cadcam::tqTMesh<float> mesh(measures::tqUnitsFactory::METRIC);
    cadcam::ReadSTLFile(name, mesh, false, false, weld, cadcam::STLUpdateHandler());
    triangles = mesh.GetTriangles().size();
    benchmark::DoNotOptimize(triangles);
  }
  if (triangles != File().facets) state.SkipWithError("the mesh lost facets");
  Report(state);
}
void AsciiUnwelded(benchmark::State& state) { AsciiReadSTLFile(state, false); }
void AsciiWelded(benchmark::State& state) { AsciiReadSTLFile(state, true); }

}  // namespace

// Wall-clock time, as the default CPU time of the main thread leaves out waits for the disk and
// work on other threads.
BENCHMARK(AsciiRawRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AsciiFromCharsTokenizer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AsciiUnwelded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AsciiWelded)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
