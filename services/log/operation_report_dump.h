// interact::DumpOperationReport: one progress report of an operation tree as
// three Always lines of the process's log, for diagnostics of a sink or an
// executant. An empty name writes nothing; a line the log cannot write is
// dropped there.
#pragma once

#include "runtime/tqstring.h"
#include "services/progress/operation_tree.h"

namespace interact {

void DumpOperationReport(const tqUpdateHandlerOperationInfo& info, const tqUpdateHandlerProgress& progress,
                         const misc::tqstring& name);

}  // namespace interact
