// Number parsing as the C library does it in the classic "C" locale,
// whatever locale the host process has set with setlocale.
//
// ParseC*Int64, as strto* reads: leading C whitespace is skipped and an
// optional sign read; the answer is the count of bytes consumed (0: no
// number, value untouched); outOfRange reports a value the type cannot hold
// (the value is then the clamped one strto* gives). Unsigned forms wrap a
// negative text as strtoull does.
//
// ScanCFloat and ScanCDouble, as the formatted scan's "%f" and "%lf" read:
// true when the scan converts its field (value set), false when it converts
// nothing (value untouched). The scan refuses some texts strto* reads ("0x",
// "infin") and leaves a NaN's "(...)" unread. Floats are rounded once,
// directly to float; a value beyond the range is infinity, not a failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tq::platform {

std::size_t ParseCInt64(const char* text, int base, std::int64_t& value, bool& outOfRange);
std::size_t ParseCUInt64(const char* text, int base, std::uint64_t& value, bool& outOfRange);
bool ScanCFloat(const char* text, float& value);
bool ScanCDouble(const char* text, double& value);

}  // namespace tq::platform
