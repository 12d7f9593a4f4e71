/*
 * Feeds time() to localtime_r and reports failure of either as false.
 */
#include "platform/local_calendar.h"

namespace tq::platform {

bool LocalCalendarNow(std::tm& out) {
  const std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1)) return false;
  return localtime_r(&now, &out) != nullptr;
}

}  // namespace tq::platform
