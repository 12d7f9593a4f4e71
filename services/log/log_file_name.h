// The default log-file name: the temporary folder + "tqlog-" + hour, minute,
// second, day, month and four-digit year of the local time, joined by "-"
// without leading zeros, + ".txt" (tqlog-9-5-7-3-1-2022.txt for 09:05:07 on
// 3 January 2022). Nothing applies it by itself.
#pragma once

#include <ctime>

#include "runtime/tqstring.h"

namespace misc::tqLog {

// Throws what the temporary folder's lookup throws, and tqmiscException 2576
// when the local time cannot be read.
tqstring GetDefaultLogFileName();

namespace detail {

// All fields from the one broken-down time; folder ends in a delimiter.
tqstring FormatDefaultLogFileName(const tqstring& folder, const std::tm& time);

}  // namespace detail
}  // namespace misc::tqLog
