// interact::tqUpdateHandlerOperationTree: the tree of named operations of one
// long operation. Only the root executant reports to it; the tree serialises
// reports under its lock, asks its sink before each one whether to stop, and
// passes progress on in percent.
//
// Lock order: executant, then its parent executant, then the tree; a node's
// lock inside its executant's. The sink is called with the tree's lock held.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "runtime/autopointer.h"
#include "runtime/tqstring.h"
#include "services/critical_section.h"
#include "services/progress/update_handler.h"

namespace interact {

// What an executant passes up with a report. A record whose end is 0 is a
// plain progress report; any other end (a NaN included) describes a
// registered operation.
struct tqUpdateHandlerOperationInfo {
  std::int32_t operation = 0;
  std::int32_t objectType = 0;
  std::uint64_t steps = 0;
  double start = 0.0;
  double end = 0.0;
};

struct tqUpdateHandlerProgress {
  std::uint64_t currentStep = 0;
  double local = 0.0;    // progress of the reporting operation in its own terms
  double overall = 0.0;  // progress of the whole tree, 0 to 1 once it reaches the tree
};

class tqUpdateHandlerOperationTree {
 public:
  class tqUpdateHandlerOperationNode {
   public:
    using Pointer = misc::tqAutoPointer<tqUpdateHandlerOperationNode>;

    tqUpdateHandlerOperationNode(tqUpdateHandlerOperationTree* tree, const misc::tqstring& name);
    tqUpdateHandlerOperationNode(const tqUpdateHandlerOperationNode&) = delete;
    tqUpdateHandlerOperationNode& operator=(const tqUpdateHandlerOperationNode&) = delete;
    ~tqUpdateHandlerOperationNode();

    // Appends a new child of that name (an existing child of the same name is
    // not looked for) and returns the appended pointer.
    Pointer& AddChild(const misc::tqstring& name);
    tqUpdateHandlerOperationTree* GetTree();
    bool HasNoChildren();

    const misc::tqstring& GetName() const { return name; }
    // A snapshot of the children, in the order they were added.
    std::vector<Pointer> GetChildren();

   private:
    misc::tqstring name;
    tqUpdateHandlerOperationTree* tree;
    std::list<Pointer> children;
    misc::tqOwnedCriticalSection lock;
  };
  using NodePointer = tqUpdateHandlerOperationNode::Pointer;

  explicit tqUpdateHandlerOperationTree(const misc::tqAutoPointer<tqUpdateHandlerInterface>& sink);
  tqUpdateHandlerOperationTree(const tqUpdateHandlerOperationTree&) = delete;
  tqUpdateHandlerOperationTree& operator=(const tqUpdateHandlerOperationTree&) = delete;
  virtual ~tqUpdateHandlerOperationTree();

  // Called by the executant without a parent, with flag false. Throws
  // tqmiscException 6000 when the sink answers that the operation is to stop.
  void Report(const tqUpdateHandlerOperationInfo& info, const tqUpdateHandlerProgress& progress, bool flag);
  // These call the sink without the tree's lock.
  void CheckCancel();
  void SetObjectType(int objectType);
  void SetCount(std::uint64_t count);

  void EnterOperation(const misc::tqstring& name);
  // Leaving with only the root on the path does nothing: the root stays.
  void LeaveOperation();

  void Lock();
  void Unlock();

  NodePointer GetRoot();
  tqUpdateHandlerOperationNode* GetCurrent();
  std::vector<tqUpdateHandlerOperationNode*> GetPath();

 private:
  NodePointer root;
  tqUpdateHandlerOperationNode* current = nullptr;
  misc::tqAutoPointer<tqUpdateHandlerInterface> sink;
  std::vector<tqUpdateHandlerOperationNode*> path;
  misc::tqOwnedCriticalSection lock;
};

using tqUpdateHandlerOperationNode = tqUpdateHandlerOperationTree::tqUpdateHandlerOperationNode;

namespace detail {
// A double cut toward zero to 32 bits; NaN and values outside the range give
// INT32_MIN, the platform's "integer indefinite".
std::int32_t TruncateToInt32(double value);
}  // namespace detail

}  // namespace interact
