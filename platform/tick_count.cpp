/*
 * Combines the monotonic clock's seconds and nanoseconds into whole milliseconds, dropping the
 * remainder.
 */
#include "platform/tick_count.h"

#include <time.h>

namespace tq::platform {

std::uint64_t TickCount64() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace tq::platform
