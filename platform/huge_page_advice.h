// Asks the system to back a large block that is about to be filled front to
// back with transparent huge pages, so filling it takes a fraction of the
// page faults.
//
// Callers may rely on: the call is advice only and never fails; the block's
// contents and lifetime are unchanged; blocks too small to hold a whole huge
// page are left alone.
#pragma once

#include <cstddef>

namespace tq::platform {

void AdviseHugePages(void* address, std::size_t bytes) noexcept;

}  // namespace tq::platform
