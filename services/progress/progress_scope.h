// The progress scope of a long operation and the adapters between the
// caller's handler and the operation tree.
//
// interact::ForwardToBase turns the caller's handler into the sink of a new
// operation tree with its root executant; interact::CreateSubOperationHandler
// hands out caller-facing handlers for sub-operations over parts of the whole.
// What reaches the caller's handler through a sub-operation is the overall
// progress of the scope in percent (0 to 100), each value preceded by
// cancellation queries. A cancellation is thrown as tqmiscException 6000
// ("USER_BREAK"); only the two IsCancelled adapters turn it back into true.
//
// Sub-operation handlers refer to the scope's executant and tree by plain
// pointer: they must not outlive the scope.
#pragma once

#include <cstdint>

#include "runtime/autopointer.h"
#include "runtime/tqstring.h"
#include "services/progress/executant.h"
#include "services/progress/manager.h"
#include "services/progress/update_handler.h"

namespace interact {

class ForwardToBase {
 public:
  // The tree's sink: forwards to the caller's handler.
  class ForwardToBaseImpl : public tqUpdateHandlerInterface {
   public:
    explicit ForwardToBaseImpl(const misc::tqAutoPointer<tqUpdateHandlerBase>& base);
    // Passes the operation's own progress in whole percent.
    void ReportOperation(const tqUpdateHandlerOperationReport& report, bool flag) override;
    // Asks the caller's IsCancelled first (true throws 6000), then passes the
    // value unchanged.
    void SetProgress(double percent) override;
    void SetProgressValue(const double& percent) override;
    bool IsCancelled() override;
    void SetObjectType(int objectType) override;
    void SetCount(std::uint64_t count) override;
    ~ForwardToBaseImpl() override;

   private:
    misc::tqAutoPointer<tqUpdateHandlerBase> base;
  };

  // Makes no call on the handler and does not check it for null.
  explicit ForwardToBase(misc::tqAutoPointer<tqUpdateHandlerBase> handler);
  ~ForwardToBase();

  const misc::tqAutoPointer<tqUpdateHandlerManager>& GetManager() const { return manager; }
  const tqUpdateHandlerExecutant::Pointer& GetExecutant() const { return executant; }

 private:
  misc::tqAutoPointer<tqUpdateHandlerManager> manager;
  tqUpdateHandlerExecutant::Pointer executant;
};

// A caller-facing handler over a child executant.
class ForwardToExecutant : public tqUpdateHandlerBase {
 public:
  explicit ForwardToExecutant(const tqUpdateHandlerExecutant::Pointer& executant);
  ~ForwardToExecutant() override;
  void SetProgress(double value) override;
  bool IsCancelled() override;

 private:
  tqUpdateHandlerExecutant::Pointer executant;
};

// A handler for a sub-operation of the scope over start to end of the whole.
// Throws "Invalid values for start and end of progress interval!" for a bad
// interval. The handler argument is only held for the call.
misc::tqAutoPointer<tqUpdateHandlerBase> CreateSubOperationHandler(
    misc::tqAutoPointer<tqUpdateHandlerBase> handler, ForwardToBase& scope, const misc::tqstring& name,
    std::uint64_t steps, double start, double end);

}  // namespace interact
