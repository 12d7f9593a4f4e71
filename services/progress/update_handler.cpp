/*
 * Supplies do-nothing bodies for handlers and sinks, so reporting code can call one
 * unconditionally where nobody listens: values vanish and the answer is never to stop.
 */
#include "services/progress/update_handler.h"

namespace interact {

tqUpdateHandlerBase::~tqUpdateHandlerBase() = default;

tqUpdateHandlerEmpty::~tqUpdateHandlerEmpty() = default;
void tqUpdateHandlerEmpty::SetProgress(double) {}
bool tqUpdateHandlerEmpty::IsCancelled() { return false; }

tqUpdateHandlerInterface::~tqUpdateHandlerInterface() = default;
// These two have bodies, so a sink without use for them need not override them; the other four
// sink methods are pure.
void tqUpdateHandlerInterface::SetObjectType(int) {}
void tqUpdateHandlerInterface::SetCount(std::uint64_t) {}

tqUpdateHandlerGeneric::~tqUpdateHandlerGeneric() = default;
void tqUpdateHandlerGeneric::ReportOperation(const tqUpdateHandlerOperationReport&, bool) {}
void tqUpdateHandlerGeneric::SetProgress(double) {}
void tqUpdateHandlerGeneric::SetProgressValue(const double&) {}
bool tqUpdateHandlerGeneric::IsCancelled() { return false; }
void tqUpdateHandlerGeneric::SetObjectType(int) {}
void tqUpdateHandlerGeneric::SetCount(std::uint64_t) {}

}  // namespace interact
