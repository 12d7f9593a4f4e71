// Cost of progress reporting in a reader's loop: a value on every iteration
// through a sub-operation handler (the 0.01 rule keeps the tree calls rare),
// against the loop wrapper's one call per chunk.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "services/progress/loop_wrapper.h"
#include "services/progress/progress_scope.h"

namespace {

using Handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;

void BM_SubOperationSetProgressEveryIteration(benchmark::State& state) {
  const auto n = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    Handler caller(new interact::tqUpdateHandlerEmpty());
    interact::ForwardToBase scope(caller);
    Handler h = interact::CreateSubOperationHandler(caller, scope, misc::tqstring(u"read"), 0, 0.1, 0.75);
    for (std::uint64_t i = 0; i < n; ++i) h->SetProgress(static_cast<double>(i) / static_cast<double>(n));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_SubOperationSetProgressEveryIteration)->Arg(100000);

void BM_LoopWrapperChunksOf1000(benchmark::State& state) {
  const auto n = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    Handler caller(new interact::tqUpdateHandlerEmpty());
    interact::ForwardToBase scope(caller);
    auto child = scope.GetExecutant()->CreateChild(misc::tqstring(u"read"), 0, 0.1, 0.75);
    interact::UhForLoopWrapperWithRareSetProgressCalls loop(child, n, 1000, 0.0, 1.0);
    for (std::uint64_t i = 0; i < n; ++i) loop.StepWithProgress();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_LoopWrapperChunksOf1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
