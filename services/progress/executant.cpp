/*
 * Carries the progress of nested operations up to the tree and lets each of them notice
 * cancellation. SetProgress checks for cancellation and calls Report, which drops small moves,
 * maps the value into the parent's interval and calls the parent's Report, until the executant
 * without a parent hands it to the tree. An operation registered in the shared map replaces the
 * plain value with a record of its own on the way. Each executant's lock stays held while the
 * report climbs, and is entered again by nested calls, so it has to be re-entrant.
 */
#include "services/progress/executant.h"

#include <cassert>

#include "runtime/exception.h"
#include "services/progress/manager.h"

namespace interact {

namespace {

// Report takes an info whose end is 0.0 for a plain value and any other for the record of a
// registered operation.
const tqUpdateHandlerOperationInfo kPlainReport{};

// Runs only at construction, so a profiler selected later on an ancestor does not reach executants
// that already exist.
tqCancelCheckProfiler* InheritedProfiler(const tqUpdateHandlerExecutant* parent) {
  for (const tqUpdateHandlerExecutant* p = parent; p != nullptr; p = p->GetParent()) {
    if (p->GetProfiler() != nullptr) return p->GetProfiler();
  }
  return nullptr;
}

}  // namespace

tqUpdateHandlerExecutant::tqUpdateHandlerExecutant(const misc::tqstring& name,
                                                   tqUpdateHandlerOperationTree* tree,
                                                   tqUpdateHandlerExecutant* parent,
                                                   const tqUpdateHandlerOperationNode::Pointer& node,
                                                   tqUpdateHandlerOperationMap* operations,
                                                   std::uint64_t steps, double start, double end)
    : name(name),
      tree(tree),
      parent(parent),
      node(node),
      steps(steps),
      start(start),
      end(end),
      currentStep(steps != 0 ? 1 : 0),
      operations(operations),
      profiler(InheritedProfiler(parent)) {
  // The check has to come before the attach: when a constructor throws, its destructor does not
  // run, and the parent's child count would stay too high.
  CheckInterval();
  AttachToParent();
}

tqUpdateHandlerExecutant::tqUpdateHandlerExecutant(const tqUpdateHandlerExecutant& other)
    : name(other.name),
      tree(other.tree),
      parent(nullptr),
      steps(other.steps),
      start(other.start),
      end(other.end),
      currentStep(0),
      operations(other.operations),
      profiler(other.profiler) {
  // The name, tree, step count and interval do not change after construction and are copied before
  // this lock. The members below can change or are read together with them, so they are copied
  // under it.
  misc::tqCriticalSectionGuard guard(other.lock);
  objectTypes = other.objectTypes;
  parent = other.parent;
  node = other.node;
  currentStep = other.currentStep;
  lastReported = other.lastReported;
  // The copy counts as one more child of the same parent, because its destructor will take one
  // off.
  AttachToParent();
}

// Uses the calling thread's static record, which ends with the thread, so the executant must not
// outlive that thread.
tqUpdateHandlerExecutant::tqUpdateHandlerExecutant(const misc::tqstring& name)
    : tqUpdateHandlerExecutant(name + misc::tqstring(u"_ROOT_FAKE"),
                               tqUpdateHandlerManager::GetStaticData().tree.Get(), nullptr,
                               tqUpdateHandlerManager::GetStaticData().tree->GetRoot(),
                               &tqUpdateHandlerManager::GetStaticData().operations, 0, 0.0, 1.0) {}

tqUpdateHandlerExecutant::~tqUpdateHandlerExecutant() {
#ifndef NDEBUG
  assert(liveChildren.load() == 0 &&
         "a progress executant outlived its parent (handler kept beyond its scope)");
  // Reaches into the parent, which must therefore still be alive here.
  if (parent != nullptr) --parent->liveChildren;
#endif
}

void tqUpdateHandlerExecutant::AttachToParent() {
#ifndef NDEBUG
  if (parent != nullptr) ++parent->liveChildren;
#endif
}

// The tolerance absorbs rounding in computed bounds: an end of 1.0000005 passes, 1.00001 does not.
// An empty interval such as 0.4 to 0.4 is valid, and UhCreateChildAtCurrentProgress relies on
// that.
void tqUpdateHandlerExecutant::CheckInterval() const {
  const double tolerance = 1e-6;
  // Written so that a NaN bound fails the test.
  const bool valid = start >= -tolerance && start <= 1.0 + tolerance && end >= -tolerance &&
                     end <= 1.0 + tolerance && start <= end + tolerance;
  if (!valid) {
    throw misc::tqException(0, misc::tqstring(u"Invalid values for start and end of progress interval!"),
                            nullptr);
  }
}

void tqUpdateHandlerExecutant::ProfilerHook() {
  if (profiler != nullptr && profiler->enabled) profiler->Record(name, currentStep, steps, start, end);
}

// The tree throws on cancellation before the hook runs, so the profiler counts only checks after
// which work goes on.
void tqUpdateHandlerExecutant::CheckCancel() {
  tree->CheckCancel();
  ProfilerHook();
}

void tqUpdateHandlerExecutant::AddObjectType(std::int32_t objectType) {
  misc::tqCriticalSectionGuard guard(lock);
  // The insert succeeds only for a new value, so this executant forwards each object type to the
  // tree once.
  if (objectTypes.insert(objectType).second) tree->SetObjectType(objectType);
}

void tqUpdateHandlerExecutant::SetCount(std::uint64_t count) {
  misc::tqCriticalSectionGuard guard(lock);
  tree->SetCount(count);
}

void tqUpdateHandlerExecutant::Step() {
  misc::tqCriticalSectionGuard guard(lock);
  // Stops at steps, so surplus calls cannot push the ratio in UhStepAndReport above 1.
  if (steps != 0 && currentStep < steps) ++currentStep;
}

void tqUpdateHandlerExecutant::SetStep(std::uint64_t step) {
  misc::tqCriticalSectionGuard guard(lock);
  if (currentStep != step && currentStep <= steps) currentStep = step;
}

void tqUpdateHandlerExecutant::SetProgress(double value) {
  misc::tqCriticalSectionGuard guard(lock);
  // Comes before the threshold, so that a loop whose moves are too small to report can still be
  // cancelled.
  CheckCancel();
  // Written so that a NaN difference passes.
  if (value - lastReported < 0.01 && value != 0.0) return;
  // After 0.50, a value of 0.505 is dropped and 0.52 gets here. Zero also gets here, but Report
  // applies the threshold again when there is a parent, so only an executant without one passes a
  // reset to zero on.
  Report(kPlainReport, tqUpdateHandlerProgress{currentStep, value, value}, misc::tqstring());
}

void tqUpdateHandlerExecutant::Report(const tqUpdateHandlerOperationInfo& info,
                                      const tqUpdateHandlerProgress& progress,
                                      const misc::tqstring& reportName) {
  misc::tqCriticalSectionGuard guard(lock);
  if (parent == nullptr) {
    // The root passes everything on, in its own terms.
    tree->Report(info, progress, false);
    lastReported = progress.overall;
    // The tree's Report tests for cancellation itself, so a report at the root counts as a check
    // as well.
    ProfilerHook();
    return;
  }
  if (operations != nullptr && operations->Contains(name)) {
    // A plain value arrives in local. In a nested operation's record, local is that operation's
    // own progress, and only overall has been mapped into this executant's terms.
    const double v = info.end == 0.0 ? progress.local : progress.overall;
    if (v - lastReported < 0.01) return;
    lastReported = v;
    // Contains and Find lock the map separately. That works because the map offers no removal.
    const tqUpdateHandlerOperationMap::Entry registered = operations->Find(name);
    tqUpdateHandlerOperationInfo own;
    own.operation = registered.second;
    own.objectType = registered.first;
    own.steps = steps;
    own.start = start;
    own.end = end;
    // Local goes up unscaled as the operation's own progress, while overall is mapped: on the
    // interval 0.2 to 0.6, 0.5 for both is sent as local 0.5 and overall 0.4.
    parent->Report(own, tqUpdateHandlerProgress{currentStep, v, Scale(progress.overall)}, name);
    return;
  }
  // No threshold here, since the registered executant already applied one. Its step and local
  // value are kept, and only overall is mapped.
  if (info.end != 0.0) {
    // A registered operation's report passing through.
    parent->Report(info,
                   tqUpdateHandlerProgress{progress.currentStep, progress.local, Scale(progress.overall)},
                   reportName);
    return;
  }
  // Measured in this executant's own terms, before scaling. The parent applies its threshold again
  // to the scaled value, so a child filling a tenth of its parent must move by about 0.1 to get
  // through. Dropped moves are not lost, because values are absolute.
  if (progress.local - lastReported < 0.01) return;
  lastReported = progress.local;
  parent->Report(
      info, tqUpdateHandlerProgress{progress.currentStep, Scale(progress.local), Scale(progress.overall)},
      reportName);
}

tqUpdateHandlerExecutant::Pointer tqUpdateHandlerExecutant::CreateChild(const misc::tqstring& childName,
                                                                        std::uint64_t childSteps,
                                                                        double childStart, double childEnd) {
  misc::tqCriticalSectionGuard guard(lock);
  tqUpdateHandlerOperationNode::Pointer childNode;
  if (!node.IsNull()) childNode = node->AddChild(childName);
  // The child keeps a plain pointer to this executant. Its constructor calls GetParent here while
  // the lock is already held, which needs the re-entrant lock.
  return Pointer(new tqUpdateHandlerExecutant(childName, tree, this, childNode, operations, childSteps,
                                              childStart, childEnd));
}

void tqUpdateHandlerExecutant::SelectProfiler(const std::vector<ProfilerEntry>& profilers) {
  // Cleared first, so a list without the key also removes an inherited profiler. The first
  // matching entry wins.
  profiler = nullptr;
  for (const ProfilerEntry& entry : profilers) {
    if (entry.first == IsCancelCheckingInUpdateHandler) {
      profiler = entry.second;
      return;
    }
  }
}

tqUpdateHandlerExecutant* tqUpdateHandlerExecutant::GetParent() const {
  misc::tqCriticalSectionGuard guard(lock);
  return parent;
}

tqUpdateHandlerOperationNode::Pointer tqUpdateHandlerExecutant::GetNode() {
  misc::tqCriticalSectionGuard guard(lock);
  return node;
}

std::uint64_t tqUpdateHandlerExecutant::GetCurrentStep() {
  misc::tqCriticalSectionGuard guard(lock);
  return currentStep;
}

double tqUpdateHandlerExecutant::GetLastReported() {
  misc::tqCriticalSectionGuard guard(lock);
  return lastReported;
}

tqUpdateHandlerExecutant::Pointer UhCreateChild(tqUpdateHandlerExecutant::Pointer& executant,
                                                const misc::tqstring& name, std::uint64_t steps, double start,
                                                double end) {
  if (executant.IsNull()) return tqUpdateHandlerExecutant::Pointer();
  return executant->CreateChild(name, steps, start, end);
}

tqUpdateHandlerExecutant::Pointer UhCreateChildAtCurrentProgress(tqUpdateHandlerExecutant::Pointer& executant,
                                                                 const misc::tqstring& name,
                                                                 std::uint64_t steps) {
  // With equal bounds, Scale maps every value of the child to the same point, so its work can be
  // cancelled but does not move the parent's progress.
  const double at = executant->GetLastReported();
  return executant->CreateChild(name, steps, at, at);
}

void UhStepAndReport(tqUpdateHandlerExecutant::Pointer& executant) {
  if (executant.IsNull()) return;
  // Without a step count there is no ratio to form, and the division below would be by zero, so
  // only cancellation is checked.
  if (executant->GetSteps() == 0) {
    executant->CheckCancel();
    return;
  }
  // With 4 steps the counter starts at 1, so the first call reports 2/4 = 0.5, the next 0.75 and
  // the third 1.0.
  executant->Step();
  executant->SetProgress(static_cast<double>(executant->GetCurrentStep()) /
                         static_cast<double>(executant->GetSteps()));
}

void UhSetProgress(tqUpdateHandlerExecutant::Pointer& executant, double value) {
  if (!executant.IsNull()) executant->SetProgress(value);
}

void UhCheckCancel(tqUpdateHandlerExecutant::Pointer& executant) {
  if (!executant.IsNull()) executant->CheckCancel();
}

}  // namespace interact
