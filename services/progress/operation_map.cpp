/*
 * Keeps registered operations in a name table behind a lock of its own. Executants ask Contains
 * and then Find on each report, and since entries are neither removed nor replaced, the answer
 * holds between the two calls.
 */
#include "services/progress/operation_map.h"

#include <cassert>

#include "runtime/exception.h"

namespace interact {

tqUpdateHandlerOperationMap::tqUpdateHandlerOperationMap() = default;

tqUpdateHandlerOperationMap::tqUpdateHandlerOperationMap(const tqUpdateHandlerOperationMap& other) {
  misc::tqCriticalSectionGuard guard(other.lock);
  entries = other.entries;
}

tqUpdateHandlerOperationMap::~tqUpdateHandlerOperationMap() = default;

void tqUpdateHandlerOperationMap::RegisterOperation(const misc::tqstring& name, const Entry& entry) {
  misc::tqCriticalSectionGuard guard(lock);
  if (!entries.emplace(name, entry).second) {
    throw misc::tqException(0, misc::tqstring(u"Found duplicated operation in update handler tree"), nullptr);
  }
}

bool tqUpdateHandlerOperationMap::Contains(const misc::tqstring& name) {
  misc::tqCriticalSectionGuard guard(lock);
  return entries.find(name) != entries.end();
}

const tqUpdateHandlerOperationMap::Entry& tqUpdateHandlerOperationMap::Find(const misc::tqstring& name) {
  misc::tqCriticalSectionGuard guard(lock);
  const auto found = entries.find(name);
  assert(found != entries.end() && "Find of an operation that is not registered");
  // The reference is used after the lock is released. It stays valid because inserting into a
  // std::map does not move existing elements.
  return found->second;
}

}  // namespace interact
