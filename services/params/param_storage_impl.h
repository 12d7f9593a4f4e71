// The fourteen typed triples of misc::tqParamStorage, written once: a store
// derives from detail::tqParamStorageOver<Self> and gives three templates,
//   template <class T> void Write(const tqstring& name, const T& value);
//   template <class T> T Read(const tqstring& name);
//   template <class T> T ReadOr(const tqstring& name, const T& defaultValue);
#pragma once

#include "services/params/param_storage.h"

namespace misc::detail {

// The throwing read of T on any store.
template <class T>
struct tqParamRead;
#define TQ_PARAM_READ_(T, A, S)                                                               \
  template <>                                                                                 \
  struct tqParamRead<T> {                                                                     \
    static T Call(tqParamStorage& s, const tqstring& name) { return s.Read##S##Param(name); } \
  };
TQ_PARAM_VALUE_TYPES(TQ_PARAM_READ_)
#undef TQ_PARAM_READ_

template <class Self>
class tqParamStorageOver : public tqParamStorage {
 public:
  using tqParamStorage::ReadParam;
  using tqParamStorage::tqParamStorage;
  using tqParamStorage::WriteParam;

#define TQ_PARAM_DEFINE_(T, A, S)                                                                    \
  void WriteParam(const tqstring& name, A value) override { self().template Write<T>(name, value); } \
  T Read##S##Param(const tqstring& name) override { return self().template Read<T>(name); }          \
  T ReadParam(const tqstring& name, A defaultValue) override {                                       \
    return self().template ReadOr<T>(name, defaultValue);                                            \
  }
  TQ_PARAM_VALUE_TYPES(TQ_PARAM_DEFINE_)
#undef TQ_PARAM_DEFINE_

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

}  // namespace misc::detail
