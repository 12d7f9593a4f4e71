/*
 * Turns the state of one operation into three text lines and hands them to the process's log. The
 * work runs in two phases, composing and then writing, with the log looked up between them, so a
 * missing log costs only the composing.
 */
#include "services/log/operation_report_dump.h"

#include <cstdint>

#include "runtime/conversion.h"
#include "services/log/log_core.h"

namespace interact {

void DumpOperationReport(const tqUpdateHandlerOperationInfo& info, const tqUpdateHandlerProgress& progress,
                         const misc::tqstring& name) {
  using misc::from_value;
  using misc::tqstring;
  if (name.empty()) return;
  // Every line is composed before any is written, so a failed conversion
  // writes nothing.
  const tqstring operation =
      tqstring(u"Operation: ") + from_value(static_cast<std::uint32_t>(info.operation));
  // With object type 3, current step 4 and 10 steps the line reads "Object type 3: 4 of 10".
  const tqstring objectType = tqstring(u"Object type ") +
                              from_value(static_cast<std::uint32_t>(info.objectType)) + tqstring(u": ") +
                              from_value(progress.currentStep) + tqstring(u" of ") + from_value(info.steps);
  const tqstring values = tqstring(u"Progress value: ") + from_value(progress.local) +
                          tqstring(u" Overall progress: ") + from_value(progress.overall);
  misc::tqLog::tqLogCore* core = misc::tqLog::GetLogCore();
  // Without a log core the finished lines are dropped, and the caller gets no sign of it.
  if (core == nullptr) return;
  core->Log(operation, tqstring(), -1, misc::tqLog::Always);
  core->Log(objectType, tqstring(), -1, misc::tqLog::Always);
  core->Log(values, tqstring(), -1, misc::tqLog::Always);
}

}  // namespace interact
