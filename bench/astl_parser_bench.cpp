// The ASCII STL grammar machine with the parser's actions over an in-memory
// file: bytes per second of the table-driven reading alone, next to a plain
// pass over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "stl/astl_syntax_checker.h"

namespace {

// Builds the whole file in memory, so no disk time enters the rates. Facet 1500, for example, gets
// x = 1.5 and y = 500 * 0.5 = 250.
std::string MakeFile(int facets) {
  std::string s = "solid bench\n";
  char line[256];
  for (int i = 0; i < facets; ++i) {
    const double x = i * 0.001, y = (i % 1000) * 0.5;
    // One facet prints as 248 characters, as %e gives 12 for each of these non-negative values, so
    // with the closing zero it fits the 256 bytes. A longer layout or negative coordinates need a
    // larger buffer, or snprintf cuts the text.
    std::snprintf(line, sizeof line,
                  "  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n"
                  "      vertex %e %e 0.000000e+00\n      vertex %e %e 0.000000e+00\n"
                  "      vertex %e %e 0.000000e+00\n    endloop\n  endfacet\n",
                  x, y, x + 0.001, y, x, y + 0.5);
    s += line;
  }
  return s + "endsolid bench\n";
}

class CountingParser : public cadcam::tqASTLParser<float> {
 public:
  void OnTriangle(const Point&, const Point&, const Point&, const Point&) override { ++count; }
  long count = 0;
};

void BM_ASTLParser(benchmark::State& state) {
  const std::string file = MakeFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new parser for each pass starts from the grammar's first state with a count of zero.
    CountingParser p;
    // The cast keeps bytes from 128 up from turning negative where char is signed.
    for (char c : file) p.ProcessSymbol(static_cast<unsigned char>(c));
    benchmark::DoNotOptimize(p.count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ASTLParser)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PlainPass(benchmark::State& state) {
  const std::string file = MakeFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    unsigned sum = 0;
    for (char c : file) sum += static_cast<unsigned char>(c);
    // Without a use of the sum the compiler could drop the loop.
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_PlainPass)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
