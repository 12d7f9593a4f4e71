/*
 * Gives way to other runnable threads through sched_yield, ignoring its result.
 */
#include "platform/interlocked.h"

#include <sched.h>

namespace tq::platform {

void YieldProcessor() { sched_yield(); }

}  // namespace tq::platform
