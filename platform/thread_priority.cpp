/*
 * Maps the calling thread's nice value to a seven-step priority scale and back. Reading accepts
 * ranges, while writing accepts only the exact levels.
 */
#include "platform/thread_priority.h"

#include <errno.h>
#include <sys/resource.h>

#include "platform/process_info.h"

namespace tq::platform {

std::int32_t GetThreadPriorityLevel() {
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, ThreadId());
  if (nice == -1 && errno != 0) return kThreadPriorityErrorReturn;
  if (nice <= -20) return 15;
  // Ranges cover values set elsewhere: -8 reads as 2, -7 as 1.
  if (nice <= -8) return 2;
  if (nice < 0) return 1;
  if (nice == 0) return 0;
  if (nice <= 7) return -1;
  if (nice <= 14) return -2;
  return -15;
}

PriorityChange SetThreadPriorityLevel(std::int32_t level) {
  int nice;
  switch (level) {
    case 15:
      nice = -20;
      break;
    case 2:
      nice = -10;
      break;
    case 1:
      nice = -5;
      break;
    case 0:
      nice = 0;
      break;
    case -1:
      nice = 5;
      break;
    case -2:
      nice = 10;
      break;
    case -15:
      nice = 19;
      break;
    default:
      return PriorityChange::Failed;
  }
  if (::setpriority(PRIO_PROCESS, ThreadId(), nice) == 0) return PriorityChange::Done;
  return (errno == EPERM || errno == EACCES) ? PriorityChange::NotPermitted : PriorityChange::Failed;
}

}  // namespace tq::platform
