/*
 * Reads the real-time clock and shifts its seconds by the zone's offset.
 */
#include "platform/local_time.h"

#include <time.h>

namespace tq::platform {

LocalTimeStamp LocalNow() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local;
  const time_t t = ts.tv_sec;
  long offset = 0;
  if (::localtime_r(&t, &local) != nullptr) offset = local.tm_gmtoff;
  LocalTimeStamp now;
  // At UTC+1 the offset is 3600, so 1000 becomes 4600; it stays 0 if localtime_r fails.
  now.seconds = static_cast<std::int64_t>(ts.tv_sec) + offset;
  now.microseconds = static_cast<std::int32_t>(ts.tv_nsec / 1000);
  return now;
}

}  // namespace tq::platform
