// misc::tqWinRegOrCustomParamStorage: the store the settings code builds. It
// keeps no parameters: at construction it picks, once, the environment store
// (when "TQ_USE_ENVIRONMENT_VARS" is exactly "1"), else a custom store from
// the hook, else the registry store under HKEY_CURRENT_USER, read-write, and
// forwards every typed, section and binary operation to it unchanged.
#pragma once

#include "services/params/param_storage_impl.h"

namespace misc {

class tqWinRegOrCustomParamStorage : public detail::tqParamStorageOver<tqWinRegOrCustomParamStorage> {
 public:
  // Throws what the chosen store's making throws; a custom factory that gives
  // no store throws tqParamStorageException (OpenError).
  tqWinRegOrCustomParamStorage(const tqstring& company, const tqstring& product, const tqstring& section);
  ~tqWinRegOrCustomParamStorage() override;

  bool UsesCustomStorage() const { return custom && !environment; }
  bool UsesEnvironmentVars() const { return environment; }
  bool UsesRegistry() const { return !custom && !environment; }

  tqParamList EnumerateSections() override;
  tqParamList EnumerateParams() override;
  void DeleteSection(const tqstring& name) override;
  void DeleteParam(const tqstring& name) override;
  std::uint32_t ReadBinaryParam(const tqstring& name, unsigned char*& buffer) override;
  void WriteBinaryParam(const tqstring& name, const unsigned char* data, std::uint32_t count) override;
  bool GetStorageFlag() override;

  template <class T>
  void Write(const tqstring& name, const T& value) {
    store->WriteParam(name, value);
  }
  template <class T>
  T Read(const tqstring& name) {
    return detail::tqParamRead<T>::Call(*store, name);
  }
  template <class T>
  T ReadOr(const tqstring& name, const T& defaultValue) {
    return store->ReadParam(name, defaultValue);
  }

 private:
  bool OwnsStore() const { return environment || !custom; }

  tqParamStorage* store = nullptr;
  bool custom = false;
  bool environment = false;
};

// Whether "TQ_USE_ENVIRONMENT_VARS" holds exactly "1".
bool IsEnvironmentParamStorageRequested();

}  // namespace misc
