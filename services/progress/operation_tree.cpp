/*
 * Receives reports at the top of the progress tree and passes them to the sink as percentages,
 * after asking it about cancellation. It also owns the nodes that describe the operations, which
 * grow through AddChild on a node or through EnterOperation and LeaveOperation, which move the
 * current position along a path from the root. The tree's lock guards path and position, each
 * node's lock its children.
 */
#include "services/progress/operation_tree.h"

#include <limits>

#include "runtime/error_codes.h"
#include "runtime/exception.h"

namespace interact {

using Node = tqUpdateHandlerOperationTree::tqUpdateHandlerOperationNode;

Node::tqUpdateHandlerOperationNode(tqUpdateHandlerOperationTree* tree, const misc::tqstring& name)
    : name(name), tree(tree) {}

Node::~tqUpdateHandlerOperationNode() = default;

// Names are not compared, so adding the same name twice gives two nodes.
Node::Pointer& Node::AddChild(const misc::tqstring& childName) {
  misc::tqCriticalSectionGuard guard(lock);
  children.push_back(Pointer(new tqUpdateHandlerOperationNode(tree, childName)));
  return children.back();
}

tqUpdateHandlerOperationTree* Node::GetTree() {
  misc::tqCriticalSectionGuard guard(lock);
  return tree;
}

bool Node::HasNoChildren() {
  misc::tqCriticalSectionGuard guard(lock);
  return children.empty();
}

std::vector<Node::Pointer> Node::GetChildren() {
  misc::tqCriticalSectionGuard guard(lock);
  // A copy, so the caller can walk it without holding the node's lock.
  return std::vector<Pointer>(children.begin(), children.end());
}

tqUpdateHandlerOperationTree::tqUpdateHandlerOperationTree(
    const misc::tqAutoPointer<tqUpdateHandlerInterface>& sink)
    : sink(sink) {
  misc::tqCriticalSectionGuard guard(lock);
  root = NodePointer(new tqUpdateHandlerOperationNode(this, misc::tqstring(u"ROOT")));
  current = root.Get();
  // The root stays at the bottom of the path, so path.back() always has an element.
  path.push_back(current);
}

tqUpdateHandlerOperationTree::~tqUpdateHandlerOperationTree() = default;

void tqUpdateHandlerOperationTree::Report(const tqUpdateHandlerOperationInfo& info,
                                          const tqUpdateHandlerProgress& progress, bool flag) {
  misc::tqCriticalSectionGuard guard(lock);
  // Tested first, so a cancelled run sends the sink no further values. The exception passes
  // through every executant on the way down to the caller.
  if (sink->IsCancelled()) throw tqmiscException(misc::codes::kUserBreak, nullptr);
  if (info.end != 0.0) {
    tqUpdateHandlerOperationReport report;
    report.objectType = info.objectType;
    report.steps = info.steps;
    report.currentStep = progress.currentStep;
    report.operation = info.operation;
    // A fraction is cut, not rounded: 0.256 becomes 25.
    report.localPercent = detail::TruncateToInt32(progress.local * 100.0);
    sink->ReportOperation(report, flag);
  }
  sink->SetProgress(progress.overall * 100.0);
}

void tqUpdateHandlerOperationTree::CheckCancel() {
  // Takes no tree lock, so several threads can ask the sink at the same time.
  if (sink->IsCancelled()) throw tqmiscException(misc::codes::kUserBreak, nullptr);
}

void tqUpdateHandlerOperationTree::SetObjectType(int objectType) { sink->SetObjectType(objectType); }

void tqUpdateHandlerOperationTree::SetCount(std::uint64_t count) { sink->SetCount(count); }

void tqUpdateHandlerOperationTree::EnterOperation(const misc::tqstring& name) {
  misc::tqCriticalSectionGuard guard(lock);
  // The parent's child list holds the owning pointer, while path and current keep plain ones.
  tqUpdateHandlerOperationNode* entered = current->AddChild(name).Get();
  path.push_back(entered);
  current = entered;
}

void tqUpdateHandlerOperationTree::LeaveOperation() {
  misc::tqCriticalSectionGuard guard(lock);
  if (path.size() <= 1) return;  // an unpaired leave must not pop the root
  // Leaves the node in the tree, so entering the same name again adds a sibling.
  path.pop_back();
  current = path.back();
}

// Needs a matching Unlock, or Report on other threads keeps waiting for the same lock.
void tqUpdateHandlerOperationTree::Lock() { lock.Enter(); }
void tqUpdateHandlerOperationTree::Unlock() { lock.Leave(); }

tqUpdateHandlerOperationTree::NodePointer tqUpdateHandlerOperationTree::GetRoot() {
  if (root.IsNull()) misc::detail::ThrowNullPointerAccess();
  return root;
}

Node* tqUpdateHandlerOperationTree::GetCurrent() {
  misc::tqCriticalSectionGuard guard(lock);
  return current;
}

std::vector<Node*> tqUpdateHandlerOperationTree::GetPath() {
  misc::tqCriticalSectionGuard guard(lock);
  return path;
}

namespace detail {

std::int32_t TruncateToInt32(double value) {
  // Both bounds are exact doubles; anything in (-2^31 - 1, 2^31) cuts to an int32.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace detail

}  // namespace interact
