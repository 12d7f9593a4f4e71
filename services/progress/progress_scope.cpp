/*
 * Links a caller's progress handler to an operation tree at both ends. A value given to a
 * sub-operation handler goes to its child executant, and what the tree then reports arrives at the
 * sink, which hands it to the caller's handler. Cancellation comes back the same way as an
 * exception, so work stops at its next report even if it never asks.
 */
#include "services/progress/progress_scope.h"

#include "runtime/error_codes.h"
#include "runtime/exception.h"

namespace interact {

namespace {
using misc::codes::kUserBreak;
}

ForwardToBase::ForwardToBaseImpl::ForwardToBaseImpl(const misc::tqAutoPointer<tqUpdateHandlerBase>& base)
    : base(base) {}

ForwardToBase::ForwardToBaseImpl::~ForwardToBaseImpl() = default;

// Goes through SetProgress, so this report too can end in a cancellation. Of the report only
// localPercent is used: 37 arrives as 37.0.
void ForwardToBase::ForwardToBaseImpl::ReportOperation(const tqUpdateHandlerOperationReport& report, bool) {
  SetProgress(static_cast<double>(report.localPercent));
}

void ForwardToBase::ForwardToBaseImpl::SetProgress(double percent) {
  // Our own reference keeps the handler alive for the whole call.
  const misc::tqAutoPointer<tqUpdateHandlerBase> handler = base;
  // Asked before the value is passed on, so a handler that has cancelled receives no further
  // progress.
  if (handler->IsCancelled()) throw tqmiscException(kUserBreak, nullptr);
  handler->SetProgress(percent);
}

void ForwardToBase::ForwardToBaseImpl::SetProgressValue(const double& percent) { SetProgress(percent); }

bool ForwardToBase::ForwardToBaseImpl::IsCancelled() {
  try {
    // Thrown inside the try on purpose: a true answer and a handler that itself throws kUserBreak
    // both end as true below. Other error codes pass out.
    if (base->IsCancelled()) throw tqmiscException(kUserBreak, nullptr);
    return false;
  } catch (const tqmiscException& e) {
    if (e.GetErrorCode() == kUserBreak) return true;
    throw;
  }
}

// The caller's interface has no method for an object type or a count, so both are dropped.
void ForwardToBase::ForwardToBaseImpl::SetObjectType(int) {}
void ForwardToBase::ForwardToBaseImpl::SetCount(std::uint64_t) {}

// The order is fixed: the tree takes the sink, the manager takes the tree, and the executant is
// built from the manager's root executant.
ForwardToBase::ForwardToBase(misc::tqAutoPointer<tqUpdateHandlerBase> handler) {
  const misc::tqAutoPointer<tqUpdateHandlerInterface> sink(new ForwardToBaseImpl(handler));
  const misc::tqAutoPointer<tqUpdateHandlerOperationTree> tree(new tqUpdateHandlerOperationTree(sink));
  manager = misc::tqAutoPointer<tqUpdateHandlerManager>(new tqUpdateHandlerManager(tree));
  executant = tqUpdateHandlerExecutant::Pointer(new tqUpdateHandlerExecutant(*manager->GetRootExecutant()));
}

// The executant goes before the manager that owns its tree.
ForwardToBase::~ForwardToBase() = default;

ForwardToExecutant::ForwardToExecutant(const tqUpdateHandlerExecutant::Pointer& executant)
    : executant(executant) {}

ForwardToExecutant::~ForwardToExecutant() = default;

void ForwardToExecutant::SetProgress(double value) { executant->SetProgress(value); }

bool ForwardToExecutant::IsCancelled() {
  tqUpdateHandlerExecutant& target = *executant;  // an empty pointer's exception passes out
  try {
    target.CheckCancel();
    return false;
  } catch (const tqmiscException& e) {
    if (e.GetErrorCode() == kUserBreak) return true;
    throw;
  }
}

// The first argument is ignored: progress goes to the handler the scope was built with. The
// returned handler holds the child's pointer.
misc::tqAutoPointer<tqUpdateHandlerBase> CreateSubOperationHandler(misc::tqAutoPointer<tqUpdateHandlerBase>,
                                                                   ForwardToBase& scope,
                                                                   const misc::tqstring& name,
                                                                   std::uint64_t steps, double start,
                                                                   double end) {
  tqUpdateHandlerExecutant::Pointer parent = scope.GetExecutant();
  const tqUpdateHandlerExecutant::Pointer child = parent->CreateChild(name, steps, start, end);
  return misc::tqAutoPointer<tqUpdateHandlerBase>(new ForwardToExecutant(child));
}

}  // namespace interact
