// A module of its own with a private copy of the services code, as a second
// library of the same version would be. The test program loads two of them
// with dlopen(RTLD_LOCAL).
#include <stdlib.h>

#include "services/log/function_tracer.h"
#include "services/log/log_core.h"
#include "services/log/runs_counter.h"

#define MODULE_API extern "C" __attribute__((visibility("default")))

MODULE_API void* RegistryModuleLogCore() { return misc::tqLog::GetLogCore(); }

MODULE_API void RegistryModuleSetLevel(int level) {
  if (misc::tqLog::tqLogCore* core = misc::tqLog::GetLogCore()) core->SetLevel(level);
}

MODULE_API int RegistryModuleLevel() {
  misc::tqLog::tqLogCore* core = misc::tqLog::GetLogCore();
  return core != nullptr ? core->GetLevel() : -1000;
}

namespace {

// Built before and destroyed after every other static object of the module,
// so it runs after the module released its log core and runs counter.
struct LateTrace {
  ~LateTrace() {
    const bool coreGone = misc::tqLog::GetLogCore() == nullptr;
    const bool counterGone = misc::tqLog::tqRunsCounter::GetInstance().IsNull();
    { misc::tqLog::tqFunctionTracer trace(misc::tqstring(u"late")); }
    misc::tqLog::Log(misc::tqstring(u"late line"));
    setenv("TQ_REGISTRY_MODULE_LATE", coreGone && counterGone ? "dropped" : "alive", 1);
  }
};

__attribute__((init_priority(101))) LateTrace lateTrace;

}  // namespace
