// interact::tqUpdateHandlerManager: owner of a progress scope's operation
// tree and operation map, and of its "ROOT" executant, made on first request.
// Each thread also has a record of its own (GetStaticData): a tree over a
// do-nothing sink, for executants built from a name alone.
#pragma once

#include "runtime/autopointer.h"
#include "services/progress/executant.h"
#include "services/progress/operation_map.h"
#include "services/progress/operation_tree.h"
#include "services/progress/update_handler.h"

namespace interact {

class tqUpdateHandlerManager {
 public:
  struct UpdateHandlerStaticData {
    UpdateHandlerStaticData();
    UpdateHandlerStaticData(const UpdateHandlerStaticData&) = delete;
    UpdateHandlerStaticData& operator=(const UpdateHandlerStaticData&) = delete;
    ~UpdateHandlerStaticData();

    // Holds a tqUpdateHandlerGeneric.
    misc::tqAutoPointer<tqUpdateHandlerInterface> sink;
    misc::tqAutoPointer<tqUpdateHandlerOperationTree> tree;
    tqUpdateHandlerOperationMap operations;
  };

  explicit tqUpdateHandlerManager(const misc::tqAutoPointer<tqUpdateHandlerOperationTree>& tree);
  tqUpdateHandlerManager(const tqUpdateHandlerManager&) = delete;
  tqUpdateHandlerManager& operator=(const tqUpdateHandlerManager&) = delete;
  virtual ~tqUpdateHandlerManager();

  // Makes the "ROOT" executant on the first call (0 steps, interval 0 to 1);
  // later calls return the same one. Takes no lock: a manager is used by
  // the thread that owns its scope.
  tqUpdateHandlerExecutant::Pointer GetRootExecutant();

  misc::tqAutoPointer<tqUpdateHandlerOperationTree> GetTree() const { return tree; }
  tqUpdateHandlerOperationMap& GetOperations() { return operations; }

  // The calling thread's record, created on its first request and deleted
  // when the thread ends.
  static UpdateHandlerStaticData& GetStaticData();

 private:
  tqUpdateHandlerExecutant::Pointer rootExecutant;
  misc::tqAutoPointer<tqUpdateHandlerOperationTree> tree;
  tqUpdateHandlerOperationMap operations;
};

}  // namespace interact
