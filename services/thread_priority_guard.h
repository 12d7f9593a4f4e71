// Lowering the calling thread's priority for a scope.
#pragma once

#include <cstdint>

namespace misc {

// Made with true on a thread at normal priority or above, it sets below
// normal and restores the saved priority at the end of its scope; a thread
// already below normal is left alone. A restore the process may not make is
// skipped (raising priority needs privilege); the destructor never throws.
class tqThreadPriorityGuard {
 public:
  explicit tqThreadPriorityGuard(bool lower);
  tqThreadPriorityGuard(const tqThreadPriorityGuard&) = delete;
  tqThreadPriorityGuard& operator=(const tqThreadPriorityGuard&) = delete;
  ~tqThreadPriorityGuard();

 private:
  std::int32_t savedPriority = 0;
  bool changed = false;
};

// The same lowering, with nothing saved or restored.
void LowerCurrentThreadPriority();

}  // namespace misc
