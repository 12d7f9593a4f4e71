// Throughput of the byte-driven machines over a 50 MB buffer: the bare
// chunked lookup, and the full step with its virtual calls.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fsm_table_image.h"
#include "fsm/ascii_fsm.h"

namespace {

using fsmbench::OutSpec;
constexpr std::size_t kBytes = 50u << 20;

// Two grammars of 64 states over text. "words": letters and digits keep
// their word going and only blanks and line ends differ, so most bytes hit a
// uniform run (one table read). "chunks": every letter and digit leads
// elsewhere, so every byte of the input needs its chunk cell (two reads).
// Blanks and line ends carry actions in both.
std::string TableImage(bool chunky) {
  OutSpec s;
  s.stateCount = 64;
  s.startState = 0;
  s.secondState = 63;
  s.defaultState = 63;
  s.cells.assign(64 * 256, 0);
  s.outputs.resize(64 * 256);
  for (unsigned st = 0; st < 64; ++st) {
    for (unsigned c = 0; c < 256; ++c) {
      unsigned short target = static_cast<unsigned short>((st + 1) % 62);
      if (chunky && c >= 'a' && c <= 'z') target = static_cast<unsigned short>((st * 7 + c) % 62);
      if (chunky && c >= '0' && c <= '9') target = static_cast<unsigned short>((st + c) % 62);
      if (c == ' ' || c == '\n') target = 0;
      s.cells[st * 256 + c] = target;
    }
    s.outputs[st * 256 + ' '] = {0};
    s.outputs[st * 256 + '\n'] = {0, 1};
  }
  s.stateNames.resize(64);
  s.inputNames.resize(256);
  s.outputNameCount = 2;
  s.outputNames = {"{Word}", "{Line}"};
  return fsmbench::SavedImage(s);
}

const std::vector<unsigned char>& Input() {
  static const std::vector<unsigned char> input = [] {
    std::vector<unsigned char> v(kBytes);
    std::mt19937 rng(7);
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyz   0123456789.,;\n";
    for (auto& b : v) b = static_cast<unsigned char>(alphabet[rng() % (sizeof alphabet - 1)]);
    return v;
  }();
  return input;
}

void BM_ChunkedLookup(benchmark::State& state) {
  std::istringstream in(TableImage(state.range(0) != 0));
  misc::tqAsciiFSMTable table;
  table.Load(in);
  const auto& input = Input();
  for (auto _ : state) {
    std::uint32_t row = misc::tqAsciiFSMTable::GetRowOffset(table.startState);
    std::uint32_t actions = 0;
    for (unsigned char b : input) {
      std::uint32_t output;
      row = misc::tqAsciiFSMTable::GetRowOffset(table.NextState(row, b, output));
      actions += output;
    }
    benchmark::DoNotOptimize(row);
    benchmark::DoNotOptimize(actions);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ChunkedLookup)->ArgName("chunks")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AsciiFSMProcessSymbol(benchmark::State& state) {
  std::istringstream in(TableImage(state.range(0) != 0));
  misc::tqAsciiFSM machine(in, false);
  const auto& input = Input();
  for (auto _ : state) {
    unsigned short last = 0;
    for (unsigned char b : input) last = machine.ProcessSymbol(b);
    benchmark::DoNotOptimize(last);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_AsciiFSMProcessSymbol)->ArgName("chunks")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
