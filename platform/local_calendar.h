// The current time broken down into local calendar fields.
//
// Callers may rely on: LocalCalendarNow fills out from time() through
// localtime_r (reentrant, no shared static buffer) and answers false when
// the time cannot be converted; out is then unspecified.
#pragma once

#include <ctime>

namespace tq::platform {

bool LocalCalendarNow(std::tm& out);

}  // namespace tq::platform
