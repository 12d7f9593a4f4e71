// Clean-up of per-thread data when a thread or the library goes away.
//
// Callers may rely on: RunThreadExitCleanup may be called from any thread at
// any time and does nothing here: thread_local storage is destroyed by the C++
// run time at thread exit, so no per-thread records are left to release.
#pragma once

namespace tq::platform {

inline void RunThreadExitCleanup() {}

}  // namespace tq::platform
