/*
 * Holds the two hook pointers and decides which of them serves a request. The fixed store takes
 * precedence over the factory in both creating and releasing. Each pointer is atomic by itself,
 * but the two are not read or changed as a pair.
 */
#include "services/params/custom_param_storage.h"

#include <atomic>

namespace misc {
namespace {

std::atomic<tqParamStorage*> fixedStorage{nullptr};
std::atomic<tqParamStorageFactory*> storageFactory{nullptr};

}  // namespace

tqParamStorageFactory::~tqParamStorageFactory() = default;

void SetCustomParamStorage(tqParamStorage* storage) { fixedStorage.store(storage); }
tqParamStorage* GetCustomParamStorage() { return fixedStorage.load(); }
void SetCustomParamStorageFactory(tqParamStorageFactory* factory) { storageFactory.store(factory); }
tqParamStorageFactory* GetCustomParamStorageFactory() { return storageFactory.load(); }

bool IsCustomParamStorageSet() { return fixedStorage.load() != nullptr || storageFactory.load() != nullptr; }

tqParamStorage* CreateCustomParamStorage(const tqstring& company, const tqstring& product,
                                         const tqstring& section) {
  // Loaded once into a local, so a concurrent reset cannot turn the tested pointer into null
  // before it is returned.
  if (tqParamStorage* fixed = fixedStorage.load()) return fixed;
  if (tqParamStorageFactory* factory = storageFactory.load()) {
    return factory->CreateParamStorage(company, product, section);
  }
  return nullptr;
}

void ReleaseCustomParamStorage(const tqstring& company, const tqstring& product, const tqstring& section) {
  // The choice follows the hook as it is now, not as it was at creation. A factory's store is
  // therefore released only if no fixed store has been set meanwhile and the factory is still in
  // place.
  if (fixedStorage.load() != nullptr) return;
  if (tqParamStorageFactory* factory = storageFactory.load()) {
    factory->ReleaseParamStorage(company, product, section);
  }
}

}  // namespace misc
