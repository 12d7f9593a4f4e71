// How often this layer was asked about paths: status queries (of a path, not
// of an open file) and file opens, counted process-wide since start-up. Tests
// pin with it how many times a road touches the file system; counting costs
// one relaxed atomic increment per call.
#pragma once

#include <cstdint>

namespace tq::platform {

struct FileCallCounts {
  std::uint64_t statusQueries = 0;
  std::uint64_t opens = 0;
};

FileCallCounts GetFileCallCounts();

// Called by the layer's own status queries and opens.
void CountFileStatusQuery();
void CountFileOpen();

}  // namespace tq::platform
