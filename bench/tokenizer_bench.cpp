// The character mode is the text STL reader's per-line hot path.
#include <benchmark/benchmark.h>

#include "runtime/tokenizer.h"

namespace {

void BM_TokenizeStlVertexLine(benchmark::State& state) {
  misc::tqStringTokenizer tokenizer;
  tokenizer.SetDelimiters(misc::tqstring(u" \t"));
  // Mixes a run of leading spaces, a double space and a tab, so both delimiters and repeated ones
  // occur.
  const misc::tqstring line(u"      vertex  1.2345678e+01 -2.3456789e+00\t3.4567890e-01");
  for (auto _ : state) {
    tokenizer.Tokenize(line);
    benchmark::DoNotOptimize(tokenizer.GetTokenCount());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TokenizeStlVertexLine);

void BM_TokenizeSeparatedText(benchmark::State& state) {
  misc::tqStringTokenizer tokenizer(misc::tqstring(u", "), misc::tqstring(u"\""), false);
  // Two commas-with-space sit where they matter differently: the one inside "beta, gamma" is
  // within quotes, the others separate words.
  const misc::tqstring text(u"alpha, \"beta, gamma\", delta, epsilon, \"zeta\"");
  for (auto _ : state) {
    // Drops the previous pass's tokens, so the list does not carry over between iterations.
    tokenizer.ClearTokens();
    tokenizer.Tokenize(text);
    benchmark::DoNotOptimize(tokenizer.GetTokenCount());
  }
}
BENCHMARK(BM_TokenizeSeparatedText);

}  // namespace

BENCHMARK_MAIN();
