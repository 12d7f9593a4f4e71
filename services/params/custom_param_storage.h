// The process-wide hook through which a module that embeds the library puts
// a store of its own in place of the registry: a fixed custom store that
// serves every facade, or a factory asked once per facade. Nothing in the
// library sets them. Both pointers are atomic; the hook owns neither object.
#pragma once

#include "services/params/param_storage.h"

namespace misc {

class tqParamStorageFactory {
 public:
  virtual ~tqParamStorageFactory();
  virtual tqParamStorage* CreateParamStorage(const tqstring& company, const tqstring& product,
                                             const tqstring& section) = 0;
  // Names the store by its three name parts, not by its pointer.
  virtual void ReleaseParamStorage(const tqstring& company, const tqstring& product,
                                   const tqstring& section) = 0;
};

// null removes the store or the factory.
void SetCustomParamStorage(tqParamStorage* storage);
tqParamStorage* GetCustomParamStorage();
void SetCustomParamStorageFactory(tqParamStorageFactory* factory);
tqParamStorageFactory* GetCustomParamStorageFactory();
bool IsCustomParamStorageSet();

// The fixed store when set, else the factory's store when a factory is set,
// else null.
tqParamStorage* CreateCustomParamStorage(const tqstring& company, const tqstring& product,
                                         const tqstring& section);
// Nothing for the fixed store; else the factory's release when one is set.
void ReleaseCustomParamStorage(const tqstring& company, const tqstring& product, const tqstring& section);

}  // namespace misc
