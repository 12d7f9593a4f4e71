// The calling thread's priority in the Windows scale, over its nice value
// (setpriority on the thread id).
//
// Callers may rely on:
//  - the scale: 15 time critical (nice -20), 2 highest (-10), 1 above normal
//    (-5), 0 normal (0), -1 below normal (5), -2 lowest (10), -15 idle (19);
//    other nice values read as the nearest step toward normal;
//  - GetThreadPriorityLevel answers kThreadPriorityErrorReturn on failure;
//  - SetThreadPriorityLevel answers NotPermitted, and changes nothing, when
//    the process may not make the change (raising priority needs privilege),
//    and Failed for a level outside the scale or another failure.
#pragma once

#include <cstdint>

namespace tq::platform {

inline constexpr std::int32_t kThreadPriorityErrorReturn = 0x7FFFFFFF;

enum class PriorityChange { Done, NotPermitted, Failed };

std::int32_t GetThreadPriorityLevel();
PriorityChange SetThreadPriorityLevel(std::int32_t level);

}  // namespace tq::platform
