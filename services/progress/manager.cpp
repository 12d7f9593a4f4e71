/*
 * Creates the root executant of a progress scope on demand and keeps a separate do-nothing record
 * per thread. Executants get plain pointers to the tree and map held here, so they must not be
 * used after their owner is gone.
 */
#include "services/progress/manager.h"

namespace interact {

// The sink is declared before the tree, so it exists when the tree is built over it.
tqUpdateHandlerManager::UpdateHandlerStaticData::UpdateHandlerStaticData()
    : sink(new tqUpdateHandlerGeneric()), tree(new tqUpdateHandlerOperationTree(sink)) {}

tqUpdateHandlerManager::UpdateHandlerStaticData::~UpdateHandlerStaticData() = default;

tqUpdateHandlerManager::tqUpdateHandlerManager(const misc::tqAutoPointer<tqUpdateHandlerOperationTree>& tree)
    : tree(tree) {}

// Members go in reverse: the map, then the tree, then the root executant.
tqUpdateHandlerManager::~tqUpdateHandlerManager() = default;

tqUpdateHandlerExecutant::Pointer tqUpdateHandlerManager::GetRootExecutant() {
  if (rootExecutant.IsNull()) {
    // Without a parent it reports straight to the tree. Operations registered after this call
    // still take effect, because Report consults the map each time.
    rootExecutant = tqUpdateHandlerExecutant::Pointer(new tqUpdateHandlerExecutant(
        misc::tqstring(u"ROOT"), tree.Get(), nullptr, tree->GetRoot(), &operations, 0, 0.0, 1.0));
  }
  return rootExecutant;
}

tqUpdateHandlerManager::UpdateHandlerStaticData& tqUpdateHandlerManager::GetStaticData() {
  thread_local UpdateHandlerStaticData data;
  return data;
}

}  // namespace interact
