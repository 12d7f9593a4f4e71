// Cost of sharing: a copy and its release, alone and with threads
// contending for one control block; and taking ownership of a new object.
#include <benchmark/benchmark.h>

#include "runtime/autopointer.h"

namespace {

struct Payload {
  int value = 0;
};

void CopyAndRelease(benchmark::State& state) {
  static misc::tqAutoPointer<Payload> shared(new Payload);
  misc::tqAutoPointer<Payload> mine(shared);
  for (auto _ : state) {
    misc::tqAutoPointer<Payload> copy(mine);
    benchmark::DoNotOptimize(copy.Get());
  }
}
BENCHMARK(CopyAndRelease)->ThreadRange(1, 8)->UseRealTime();

void TakeOwnership(benchmark::State& state) {
  for (auto _ : state) {
    misc::tqAutoPointer<Payload> p(new Payload);
    benchmark::DoNotOptimize(p.Get());
  }
}
BENCHMARK(TakeOwnership);

}  // namespace

BENCHMARK_MAIN();
