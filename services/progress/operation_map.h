// interact::tqUpdateHandlerOperationMap: operations registered by name with
// their object type and operation number. Reports of registered operations
// travel up the progress tree as records of their own.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "runtime/tqstring.h"
#include "services/critical_section.h"

namespace interact {

class tqUpdateHandlerOperationMap {
 public:
  // (objectType, operation)
  using Entry = std::pair<std::int32_t, std::int32_t>;

  tqUpdateHandlerOperationMap();
  // Copies the entries under the source's lock; the copy has a lock of its own.
  tqUpdateHandlerOperationMap(const tqUpdateHandlerOperationMap& other);
  tqUpdateHandlerOperationMap& operator=(const tqUpdateHandlerOperationMap&) = delete;
  ~tqUpdateHandlerOperationMap();

  // Throws misc::tqException(0, "Found duplicated operation in update handler
  // tree") when the name is registered already; the map is then unchanged.
  void RegisterOperation(const misc::tqstring& name, const Entry& entry);
  bool Contains(const misc::tqstring& name);
  // Only for a name that Contains answered true for.
  const Entry& Find(const misc::tqstring& name);

 private:
  std::map<misc::tqstring, Entry> entries;
  mutable misc::tqOwnedCriticalSection lock;
};

}  // namespace interact
