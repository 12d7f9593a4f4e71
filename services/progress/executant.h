// interact::tqUpdateHandlerExecutant: one operation of a progress tree. It
// fills an interval of its parent's progress, passes on a value only when it
// moved by at least 0.01, and maps it into its parent's terms; the executant
// without a parent hands it to the tree.
//
// An executant holds its node, but only plain pointers to its parent, its
// tree, the operation map and the profiler: all of them must outlive it.
// Locks are taken child first, then parent, then the tree.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "runtime/autopointer.h"
#include "runtime/tqstring.h"
#include "services/critical_section.h"
#include "services/progress/cancel_check_profiler.h"
#include "services/progress/operation_map.h"
#include "services/progress/operation_tree.h"

namespace interact {

class tqUpdateHandlerExecutant {
 public:
  using Pointer = misc::tqAutoPointer<tqUpdateHandlerExecutant>;
  using ProfilerEntry = std::pair<misc::tqstring, tqCancelCheckProfiler*>;

  // Throws misc::tqException(0, "Invalid values for start and end of progress
  // interval!") unless -1e-6 <= start <= end + 1e-6 and both lie in
  // [-1e-6, 1.000001]; NaN bounds are rejected.
  tqUpdateHandlerExecutant(const misc::tqstring& name, tqUpdateHandlerOperationTree* tree,
                           tqUpdateHandlerExecutant* parent,
                           const tqUpdateHandlerOperationNode::Pointer& node,
                           tqUpdateHandlerOperationMap* operations, std::uint64_t steps, double start,
                           double end);
  // Reads the source under its lock; the copy has a lock of its own.
  tqUpdateHandlerExecutant(const tqUpdateHandlerExecutant& other);
  // A root over the calling thread's own tree, named name + "_ROOT_FAKE".
  explicit tqUpdateHandlerExecutant(const misc::tqstring& name);
  tqUpdateHandlerExecutant& operator=(const tqUpdateHandlerExecutant&) = delete;

  // Throws tqmiscException 6000 when the tree's sink reports cancellation.
  virtual void CheckCancel();
  virtual void AddObjectType(std::int32_t objectType);
  virtual void SetCount(std::uint64_t count);
  virtual void Step();
  virtual void SetStep(std::uint64_t step);
  virtual void Report(const tqUpdateHandlerOperationInfo& info, const tqUpdateHandlerProgress& progress,
                      const misc::tqstring& name);
  virtual void SetProgress(double value);
  virtual ~tqUpdateHandlerExecutant();
  virtual Pointer CreateChild(const misc::tqstring& name, std::uint64_t steps, double start, double end);
  virtual void SelectProfiler(const std::vector<ProfilerEntry>& profilers);

  const misc::tqstring& GetName() const { return name; }
  tqUpdateHandlerOperationTree* GetTree() const { return tree; }
  tqUpdateHandlerExecutant* GetParent() const;
  tqUpdateHandlerOperationNode::Pointer GetNode();
  tqUpdateHandlerOperationMap* GetOperations() const { return operations; }
  std::uint64_t GetSteps() const { return steps; }
  double GetStart() const { return start; }
  double GetEnd() const { return end; }
  std::uint64_t GetCurrentStep();
  double GetLastReported();
  tqCancelCheckProfiler* GetProfiler() const { return profiler; }

 private:
  void CheckInterval() const;
  void AttachToParent();
  void ProfilerHook();
  double Scale(double v) const { return (end - start) * v + start; }

  misc::tqstring name;
  tqUpdateHandlerOperationTree* tree;
  std::set<std::int32_t> objectTypes;
  tqUpdateHandlerExecutant* parent;
  tqUpdateHandlerOperationNode::Pointer node;
  std::uint64_t steps;
  double start;
  double end;
  std::uint64_t currentStep;
  tqUpdateHandlerOperationMap* operations;
  mutable misc::tqOwnedCriticalSection lock;
  double lastReported = 0.0;
  tqCancelCheckProfiler* profiler = nullptr;
  // Executants that refer to this one as their parent, counted in builds
  // with assertions: none may be left when it goes (a sub-operation handler
  // kept beyond its progress scope).
  std::atomic<int> liveChildren{0};
};

// Null-tolerant helpers over a shared executant pointer.
tqUpdateHandlerExecutant::Pointer UhCreateChild(tqUpdateHandlerExecutant::Pointer& executant,
                                                const misc::tqstring& name, std::uint64_t steps, double start,
                                                double end);
// A child over the single point the executant last reported; an empty
// pointer raises the null-pointer exception.
tqUpdateHandlerExecutant::Pointer UhCreateChildAtCurrentProgress(tqUpdateHandlerExecutant::Pointer& executant,
                                                                 const misc::tqstring& name,
                                                                 std::uint64_t steps);
void UhStepAndReport(tqUpdateHandlerExecutant::Pointer& executant);
void UhSetProgress(tqUpdateHandlerExecutant::Pointer& executant, double value);
void UhCheckCancel(tqUpdateHandlerExecutant::Pointer& executant);

}  // namespace interact
