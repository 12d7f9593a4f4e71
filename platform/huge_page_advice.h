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

// Asks the system to hand out now, ready for writing, the fresh pages of a
// block about to be filled, so that several threads can take the cost of
// fresh memory side by side instead of the one that fills it.
//
// Callers may rely on: the call never fails (where the system cannot, the
// pages come when first written, as always); the block's contents are
// unchanged; only the whole pages inside the block are touched.
void PrefaultForWriting(void* address, std::size_t bytes) noexcept;

}  // namespace tq::platform
