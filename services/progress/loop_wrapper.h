// interact::UhForLoopWrapperWithRareSetProgressCalls: lets a tight loop report
// progress, or check cancellation, once per chunk of iterations and once at
// its last, partial chunk.
#pragma once

#include <cstdint>

#include "services/progress/executant.h"

namespace interact {

class UhForLoopWrapperWithRareSetProgressCalls {
 public:
  // Throws misc::tqException (code 0) when chunk is 0 or start > end. An
  // empty executant makes every step do nothing.
  UhForLoopWrapperWithRareSetProgressCalls(const tqUpdateHandlerExecutant::Pointer& executant,
                                           std::uint64_t count, std::uint64_t chunk, double start,
                                           double end);

  // Count one iteration; report progress at the end of a chunk.
  void StepWithProgress();
  // Count one iteration; check cancellation at the end of a chunk.
  void StepWithCancelCheck();

 private:
  enum class Point { None, ChunkDone, LastChunkDone };
  Point Count();

  tqUpdateHandlerExecutant::Pointer executant;
  std::uint64_t count;
  std::uint64_t chunk;
  double start;
  double end;
  std::uint64_t inChunk = 0;
  std::uint64_t chunksDone = 0;
  std::uint64_t fullChunks = 0;
};

}  // namespace interact
