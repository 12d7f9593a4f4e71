// Loading the tables: the embedded ASCII STL grammar in its class-compressed
// form and expanded to the plain form, into the full table and into the
// chunked table the machines use, and a synthetic table of 4,096 states.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "bench/fsm_table_image.h"
#include "fsm/ascii_fsm.h"
#include "stl/astl_grammar.h"

namespace {

using fsmbench::OutSpec;
using fsmbench::SavedImage;

// The size is passed along because the table is binary and a zero byte would end a plain C string
// early.
std::string Grammar() {
  return std::string(reinterpret_cast<const char*>(cadcam::GetASTLGrammarData()),
                     cadcam::GetASTLGrammarSize());
}

// Reads the compressed grammar into the full table and saves that in the plain form. This happens
// once, on the first call, and before the timed loop, as the image is an argument of the loader.
const std::string& PlainGrammar() {
  static const std::string image = [] {
    OutSpec s;
    std::istringstream in(Grammar());
    s.LoadCompressed(in);
    return SavedImage(s);
  }();
  return image;
}

// 4,096 states in a ring over letters; a blank leads home with an action.
const std::string& BigPlain() {
  static const std::string image = [] {
    constexpr unsigned kStates = 4096;
    OutSpec s;
    s.stateCount = kStates;
    s.startState = 0;
    s.secondState = kStates - 1;
    s.defaultState = kStates - 1;
    // Each cell leads to the last state, 4095, unless the loop below changes it. 4095 is also the
    // default state.
    s.cells.assign(kStates * 256, kStates - 1);
    s.outputs.resize(kStates * 256);
    // Stops before state 4095, whose row therefore keeps leading to itself, without actions.
    for (unsigned st = 0; st + 1 < kStates; ++st) {
      // The ring has 4095 states: from state 4094 the letter 'a' (97) leads to (4094 + 97) % 4095
      // = 96. The modulus keeps letters from reaching state 4095.
      for (unsigned c = 'a'; c <= 'z'; ++c)
        s.cells[st * 256 + c] = static_cast<unsigned short>((st + c) % (kStates - 1));
      s.cells[st * 256 + ' '] = 0;
      // The action is an index into outputNames, so it must stay below outputNameCount, 3.
      s.outputs[st * 256 + ' '] = {static_cast<unsigned char>(st % 3)};
    }
    for (unsigned st = 0; st < kStates; ++st) s.stateNames.push_back("S" + std::to_string(st));
    s.inputNames.resize(256);
    s.outputNameCount = 3;
    s.outputNames = {"{A}", "{B}", "{C}"};
    return SavedImage(s);
  }();
  return image;
}

// Table may be any type with LoadCompressed(stream) and stateCount. Stream and table are new in
// each pass, so building and destroying them, and copying the image into the stream, are timed
// too.
template <class Table>
void LoadCompressed(benchmark::State& state, const std::string& image) {
  for (auto _ : state) {
    std::istringstream in(image);
    Table t;
    t.LoadCompressed(in);
    benchmark::DoNotOptimize(t.stateCount);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

// As LoadCompressed, but the image must be in the plain form.
template <class Table>
void LoadPlain(benchmark::State& state, const std::string& image) {
  for (auto _ : state) {
    std::istringstream in(image);
    Table t;
    t.Load(in);
    benchmark::DoNotOptimize(t.stateCount);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

// The temporary string from Grammar() lives until the call returns, so the reference to it stays
// valid throughout the loop.
void BM_LoadGrammarCompressed(benchmark::State& state) { LoadCompressed<OutSpec>(state, Grammar()); }
void BM_LoadGrammarCompressedChunked(benchmark::State& state) {
  LoadCompressed<misc::tqAsciiFSMTable>(state, Grammar());
}
// Rates are per byte of the image loaded, and the two forms of the grammar differ in size. Compare
// the times, not the bytes per second, between compressed and plain.
void BM_LoadGrammarPlain(benchmark::State& state) { LoadPlain<OutSpec>(state, PlainGrammar()); }
void BM_LoadGrammarPlainChunked(benchmark::State& state) {
  LoadPlain<misc::tqAsciiFSMTable>(state, PlainGrammar());
}
void BM_LoadBigPlain(benchmark::State& state) { LoadPlain<OutSpec>(state, BigPlain()); }

BENCHMARK(BM_LoadGrammarCompressed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadGrammarCompressedChunked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadGrammarPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadGrammarPlainChunked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadBigPlain)->Unit(benchmark::kMillisecond);

}  // namespace
