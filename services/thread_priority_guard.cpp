/*
 * Lowers the calling thread's priority to -1 if it is 0 or higher, either for a guard's lifetime
 * or for good. The guard must end on the thread that made it, since both steps act on the calling
 * thread.
 */
#include "services/thread_priority_guard.h"

#include "platform/thread_priority.h"
#include "runtime/exception.h"

namespace misc {
namespace {

namespace tp = tq::platform;

constexpr std::int32_t kBelowNormal = -1;

std::int32_t GetCurrentThreadPriority() {
  const std::int32_t p = tp::GetThreadPriorityLevel();
  // Failure is reported as a special level, so it must be ruled out before the value is compared
  // or saved.
  if (p == tp::kThreadPriorityErrorReturn) {
    throw tqException(0,
                      u"misc::`anonymous-namespace'::GetCurrentThreadPriority: GetThreadPriority() failed!");
  }
  return p;
}

// Answers whether the priority changed; a change the process may not make is
// skipped.
bool SetCurrentThreadPriority(std::int32_t priority) {
  const tp::PriorityChange r = tp::SetThreadPriorityLevel(priority);
  if (r == tp::PriorityChange::Failed) {
    throw tqException(
        0, u"misc::`anonymous-namespace'::SetCurrentThreadPriority: Change current thread priority failed!");
  }
  return r == tp::PriorityChange::Done;
}

}  // namespace

tqThreadPriorityGuard::tqThreadPriorityGuard(bool lower) {
  if (!lower) return;
  savedPriority = GetCurrentThreadPriority();
  // Stays false if the change was not permitted, and the destructor then restores nothing.
  if (savedPriority >= 0) changed = SetCurrentThreadPriority(kBelowNormal);
}

tqThreadPriorityGuard::~tqThreadPriorityGuard() {
  // Calls the platform directly, because SetCurrentThreadPriority throws on failure.
  if (changed) tp::SetThreadPriorityLevel(savedPriority);  // skipped when not permitted
}

void LowerCurrentThreadPriority() {
  if (GetCurrentThreadPriority() >= 0) SetCurrentThreadPriority(kBelowNormal);
}

}  // namespace misc
