/*
 * Collects the inputs first, the temporary folder and one reading of the local clock, and leaves
 * the text to a separate formatter that depends on its two arguments alone, so a fixed folder and
 * time give a repeatable name.
 */
#include "services/log/log_file_name.h"

#include "platform/local_calendar.h"
#include "runtime/conversion.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/files/file_system.h"

namespace misc::tqLog {

tqstring GetDefaultLogFileName() {
  const tqstring folder = tqFileSystem::GetTempFolder(false);
  std::tm now{};
  // The formatter never sees the zeroed tm: a failed clock reading ends here.
  if (!tq::platform::LocalCalendarNow(now)) throw tqmiscException(misc::codes::kValueToStringFailed);
  return detail::FormatDefaultLogFileName(folder, now);
}

namespace detail {

tqstring FormatDefaultLogFileName(const tqstring& folder, const std::tm& t) {
  const char16_t dash = u'-';
  tqstring name = folder;
  name += u"tqlog-";
  name += from_value(static_cast<std::int32_t>(t.tm_hour));
  name += dash;
  name += from_value(static_cast<std::int32_t>(t.tm_min));
  name += dash;
  name += from_value(static_cast<std::int32_t>(t.tm_sec));
  name += dash;
  name += from_value(static_cast<std::int32_t>(t.tm_mday));
  name += dash;
  // std::tm counts months from 0 and years from 1900, so tm_mon 0 and tm_year 122 come out as
  // 1-2022.
  name += from_value(static_cast<std::int32_t>(t.tm_mon + 1));
  name += dash;
  name += from_value(static_cast<std::int32_t>(t.tm_year + 1900));
  name += u".txt";
  return name;
}

}  // namespace detail
}  // namespace misc::tqLog
