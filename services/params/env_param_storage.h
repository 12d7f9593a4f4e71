// misc::tqEnvParamStorage: parameters as environment variables of the running
// process, named company_product_section_name. Values travel as text: a
// write formats the value, a read converts the variable's text with
// Boost.LexicalCast, whose boost::bad_lexical_cast escapes as it is. The
// section and binary operations are not supported.
#pragma once

#include "services/params/param_storage_impl.h"

namespace misc {

class tqEnvParamStorage : public detail::tqParamStorageOver<tqEnvParamStorage> {
 public:
  // The prefix is made here once; later name changes do not move the store.
  tqEnvParamStorage(const tqstring& company, const tqstring& product, const tqstring& section);
  ~tqEnvParamStorage() override;

  // Each throws misc::tqException(0, "Not implemented").
  tqParamList EnumerateSections() override;
  tqParamList EnumerateParams() override;
  void DeleteSection(const tqstring& name) override;
  void DeleteParam(const tqstring& name) override;
  std::uint32_t ReadBinaryParam(const tqstring& name, unsigned char*& buffer) override;
  void WriteBinaryParam(const tqstring& name, const unsigned char* data, std::uint32_t count) override;
  bool GetStorageFlag() override;

  template <class T>
  void Write(const tqstring& name, const T& value);
  template <class T>
  T Read(const tqstring& name);
  template <class T>
  T ReadOr(const tqstring& name, const T& defaultValue);

 private:
  tqstring VariableName(const tqstring& name) const { return prefix + u"_" + name; }

  tqstring prefix;
};

// The variable's whole value; empty when it is missing or empty.
tqstring ReadEnvironmentVariable(const tqstring& name);

}  // namespace misc
