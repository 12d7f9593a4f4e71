// Number parsing as the C library's strto* functions do it in the classic
// "C" locale, whatever locale the host process has set with setlocale.
//
// Callers may rely on: leading C whitespace is skipped and an optional sign
// read; the answer is the count of bytes consumed (0: no number, value
// untouched); outOfRange reports a value the type cannot hold (the value is
// then the clamped one strto* gives). Unsigned forms wrap a negative text as
// strtoull does. Floats are rounded once, directly to float.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tq::platform {

std::size_t ParseCInt64(const char* text, int base, std::int64_t& value, bool& outOfRange);
std::size_t ParseCUInt64(const char* text, int base, std::uint64_t& value, bool& outOfRange);
std::size_t ParseCFloat(const char* text, float& value);
std::size_t ParseCDouble(const char* text, double& value);

}  // namespace tq::platform
