// The wall clock in local time.
//
// Callers may rely on: LocalNow answers the current time as seconds since
// 1970-01-01 00:00 counted in local time (the UTC time plus the zone's
// offset from localtime_r at that moment) and the microseconds of that
// second.
#pragma once

#include <cstdint>

namespace tq::platform {

struct LocalTimeStamp {
  std::int64_t seconds = 0;
  std::int32_t microseconds = 0;
};

LocalTimeStamp LocalNow();

}  // namespace tq::platform
