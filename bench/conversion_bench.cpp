// Number and text conversions on the paths the log and the parameter stores
// take, and UTF-8 round trips of a kilobyte of mixed text.
#include <benchmark/benchmark.h>

#include "runtime/conversion.h"
#include "runtime/encoding.h"

namespace {

void BM_FromValueInt(benchmark::State& state) {
  std::int32_t v = -123456;
  for (auto _ : state) benchmark::DoNotOptimize(misc::from_value(v));
}
BENCHMARK(BM_FromValueInt);

// The benchmark argument, 0, 2 or 17, is handed on as the second parameter of from_value.
void BM_FromValueDouble(benchmark::State& state) {
  const double v = 12345.678901;
  for (auto _ : state)
    benchmark::DoNotOptimize(misc::from_value(v, static_cast<std::uint16_t>(state.range(0))));
}
BENCHMARK(BM_FromValueDouble)->Arg(0)->Arg(2)->Arg(17);

void BM_ToValueInt(benchmark::State& state) {
  const misc::tqstring text(u"-123456");
  for (auto _ : state) {
    // Has no value until to_value sets it, so the text must be one that to_value accepts.
    std::int32_t v;
    misc::to_value(text, v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ToValueInt);

void BM_ToValueDouble(benchmark::State& state) {
  const misc::tqstring text(u"12345.678901e-3");
  for (auto _ : state) {
    double v;
    misc::to_value(text, v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ToValueDouble);

// The repeated piece has characters of one, two, three and four UTF-8 bytes, so each encoded
// length is met in both directions. It is 10 UTF-16 units or 15 UTF-8 bytes long; 103 pieces pass
// the limit, giving 1030 units and 1545 bytes.
void BM_Utf8RoundTrip(benchmark::State& state) {
  misc::tqstring text;
  while (text.size() < 1024) text += u"abc \u00E9\u20AC \U0001F600 ";
  for (auto _ : state) benchmark::DoNotOptimize(misc::from_utf8(misc::to_utf8(text)));
  // Counts the UTF-16 side, two bytes a unit: 2060 bytes a pass.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_Utf8RoundTrip);

void BM_Format(benchmark::State& state) {
  const misc::tqstring a(u"alpha"), b(u"beta");
  for (auto _ : state) benchmark::DoNotOptimize(misc::format(u"%1%: %2%", a, b));
}
BENCHMARK(BM_Format);

}  // namespace

BENCHMARK_MAIN();
