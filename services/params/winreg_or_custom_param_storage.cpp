/*
 * Forwards parameter calls to a store chosen by two flags that are read once, at construction. The
 * flags also decide the disposal: a store made here with new is deleted here, while one from the
 * custom factory goes back through ReleaseCustomParamStorage. Typed calls reach the store through
 * the header's templates, the others through the functions below.
 */
#include "services/params/winreg_or_custom_param_storage.h"

#include "services/params/custom_param_storage.h"
#include "services/params/env_param_storage.h"
#include "services/params/param_storage_exception.h"
#include "services/params/winreg_param_storage.h"

namespace misc {

bool IsEnvironmentParamStorageRequested() {
  return ReadEnvironmentVariable(u"TQ_USE_ENVIRONMENT_VARS") == u"1";
}

tqWinRegOrCustomParamStorage::tqWinRegOrCustomParamStorage(const tqstring& company, const tqstring& product,
                                                           const tqstring& section)
    : tqParamStorageOver(company, product, section) {
  // Both flags are kept because OwnsStore needs them at destruction. With a custom hook set and
  // the variable at "1", the environment wins and the store is deleted as our own.
  custom = IsCustomParamStorageSet();
  environment = IsEnvironmentParamStorageRequested();
  if (environment) {
    store = new tqEnvParamStorage(company, product, section);
  } else if (custom) {
    store = CreateCustomParamStorage(company, product, section);
    // Every operation needs a store: refuse to exist without one.
    if (store == nullptr) {
      // A throwing constructor skips the destructor; store is null at this point, so there is
      // nothing to release.
      throw tqParamStorageException(
          tqParamStorageException::OpenError,
          u"No custom parameter storage was created for: " + company + u"\\" + product + u"\\" + section);
    }
  } else {
    store = new tqWinRegParamStorage(company, product, section, 0, false);
  }
}

tqWinRegOrCustomParamStorage::~tqWinRegOrCustomParamStorage() {
  if (OwnsStore()) {
    delete store;
  } else if (store != nullptr) {
    ReleaseCustomParamStorage(GetCompanyName(), GetProductName(), GetSectionName());
  }
}

tqParamList tqWinRegOrCustomParamStorage::EnumerateSections() { return store->EnumerateSections(); }
tqParamList tqWinRegOrCustomParamStorage::EnumerateParams() { return store->EnumerateParams(); }
void tqWinRegOrCustomParamStorage::DeleteSection(const tqstring& name) { store->DeleteSection(name); }
void tqWinRegOrCustomParamStorage::DeleteParam(const tqstring& name) { store->DeleteParam(name); }
// buffer goes by reference to the chosen store, so the bytes pass to the caller without a copy
// here.
std::uint32_t tqWinRegOrCustomParamStorage::ReadBinaryParam(const tqstring& name, unsigned char*& buffer) {
  return store->ReadBinaryParam(name, buffer);
}
void tqWinRegOrCustomParamStorage::WriteBinaryParam(const tqstring& name, const unsigned char* data,
                                                    std::uint32_t count) {
  store->WriteBinaryParam(name, data, count);
}
bool tqWinRegOrCustomParamStorage::GetStorageFlag() { return store->GetStorageFlag(); }

}  // namespace misc
