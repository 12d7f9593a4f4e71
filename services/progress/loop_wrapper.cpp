/*
 * Thins out the calls a tight loop makes to its executant. Both step methods advance the same
 * counters through Count and act only when it names a chunk end, so an iteration should call just
 * one of them. The executant still applies its own threshold to the values that reach it.
 */
#include "services/progress/loop_wrapper.h"

#include "runtime/exception.h"

namespace interact {

namespace {
const char16_t kConstructorName[] =
    u"interact::UhForLoopWrapperWithRareSetProgressCalls::UhForLoopWrapperWithRareSetProgressCalls";
}

UhForLoopWrapperWithRareSetProgressCalls::UhForLoopWrapperWithRareSetProgressCalls(
    const tqUpdateHandlerExecutant::Pointer& executant, std::uint64_t count, std::uint64_t chunk,
    double start, double end)
    : executant(executant), count(count), chunk(chunk), start(start), end(end) {
  // Has to precede the division below.
  if (chunk == 0) {
    throw misc::tqException(0, misc::tqstring(kConstructorName) + misc::tqstring(u": chunk param == 0"),
                            nullptr);
  }
  fullChunks = count / chunk;
  if (start > end) {
    throw misc::tqException(
        0, misc::tqstring(kConstructorName) + misc::tqstring(u": start param > end param"), nullptr);
  }
}

// With count 10 and chunk 4 the points fall on iterations 4, 8 and 10, giving 0.4, 0.8 and the end
// value on an interval of 0 to 1. When chunk divides count, the remainder is 0 and never equals
// inChunk, which is at least 1 there, so the last chunk is not signalled twice.
UhForLoopWrapperWithRareSetProgressCalls::Point UhForLoopWrapperWithRareSetProgressCalls::Count() {
  ++inChunk;
  if (inChunk == chunk) {
    ++chunksDone;
    inChunk = 0;
    return Point::ChunkDone;
  }
  if (chunksDone == fullChunks && inChunk == count % chunk) return Point::LastChunkDone;
  return Point::None;
}

void UhForLoopWrapperWithRareSetProgressCalls::StepWithProgress() {
  if (executant.IsNull()) return;
  switch (Count()) {
    case Point::ChunkDone:
      executant->SetProgress(
          static_cast<double>(chunk * chunksDone) / static_cast<double>(count) * (end - start) + start);
      break;
    case Point::LastChunkDone:
      executant->SetProgress(end);
      break;
    case Point::None:
      break;
  }
}

void UhForLoopWrapperWithRareSetProgressCalls::StepWithCancelCheck() {
  if (executant.IsNull()) return;
  if (Count() != Point::None) executant->CheckCancel();
}

}  // namespace interact
