// Texts of the system's error numbers.
//
// Callers may rely on: ErrorText answers the C library's text for an errno
// value (the "C" locale's English), empty for 0; it never fails.
#pragma once

#include <string>

namespace tq::platform {

std::u16string ErrorText(int err);

}  // namespace tq::platform
