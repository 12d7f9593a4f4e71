// Millisecond tick counter.
//
// Callers may rely on: the count never goes backwards and is not moved by
// changes of the wall-clock time; differences of two counts are elapsed
// milliseconds. Its starting point is arbitrary.
#pragma once

#include <cstdint>

namespace tq::platform {

std::uint64_t TickCount64();

}  // namespace tq::platform
