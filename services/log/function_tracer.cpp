/*
 * Logs a line when a scope is entered and another when it is left, paired by the entry number that
 * the constructor keeps for the destructor.
 */
#include "services/log/function_tracer.h"

#include <exception>

#include "runtime/conversion.h"
#include "services/log/log_core.h"
#include "services/log/runs_counter.h"

namespace misc::tqLog {

tqFunctionTracer::tqFunctionTracer(const tqstring& name_) : name(name_) {
  tqAutoPointer<tqRunsCounter> counter = tqRunsCounter::GetInstance();
  if (counter.IsNull()) return;
  entry = counter->GetCount(name);
  traced = true;
  Log(tqstring(u"-> [") + from_value(entry) + tqstring(u"] ") + name, tqstring(), -1, Always);
  // Increased after the number was read, so an entry shows the count as it stood before it.
  counter->Increase(name);
}

tqFunctionTracer::~tqFunctionTracer() {
  if (!traced) return;
  try {
    tqstring line = tqstring(u"<- [") + from_value(entry) + tqstring(u"] ") + name;
    if (std::uncaught_exceptions() > 0) line += u" [exception]";
    Log(line, tqstring(), -1, Always);
  } catch (...) {
    // A destructor lets nothing escape.
  }
}

}  // namespace misc::tqLog
