// misc::tqWinRegParamStorage: parameters as REG_BINARY values of one registry
// key, <hive>\Software\<company>\<product>\<section>. Each scalar is stored as
// exactly its own bytes (long and unsigned long 4), a text as two values: its
// unit count (N + "wrps_string_length") and its UTF-16 units (N), written in
// one change of the hive and read from one version of it, so that they never
// disagree. Failures throw misc::tqParamStorageException whose detail carries
// the system's text.
#pragma once

#include <cstdint>

#include "platform/registry.h"
#include "services/params/param_storage_impl.h"

namespace misc {

class tqWinRegParamStorage : public detail::tqParamStorageOver<tqWinRegParamStorage> {
 public:
  // hive 1 is HKEY_LOCAL_MACHINE, every other value HKEY_CURRENT_USER. Opens
  // (creating when missing) the key, or throws OpenError.
  tqWinRegParamStorage(const tqstring& company, const tqstring& product, const tqstring& section, int hive,
                       bool readOnly);
  ~tqWinRegParamStorage() override;

  // The store moves to the new key at once; a failure throws OpenError and
  // leaves the new name set and no key open.
  void SetCompanyName(const tqstring& name) override;
  void SetProductName(const tqstring& name) override;
  void SetSectionName(const tqstring& name) override;

  // Closes the key held and opens the store's key anew.
  void OpenKey();
  // prefix + name + " [" + the system's text for code + "].".
  static tqstring MakeErrorText(const tqstring& prefix, const tqstring& name, std::int32_t code);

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
  tqstring KeyPath() const;
  // Reads a scalar of exactly size bytes; answers the error detail's prefix
  // and code through the arguments when it fails.
  bool QueryScalar(const tqstring& name, void* data, std::uint32_t size, const char16_t*& prefix,
                   std::int32_t& code);
  void WriteScalar(const tqstring& name, const void* data, std::uint32_t size);
  void WriteText(const tqstring& name, const tqstring& text);
  bool QueryText(const tqstring& name, tqstring& text, std::int32_t& code);

  tq::platform::RegKey key = tq::platform::RegKey::Null;
  std::int32_t hive;
  bool readOnly;
  [[maybe_unused]] std::int32_t reserved = 2048;
  std::uint32_t tag;
  tqstring typeTag;
};

namespace detail {
// Whether a text of count units fits the stored form: its count in 32 bits and
// its byte size 2 * count in the system's 32-bit size.
constexpr bool TextFitsRegistry(std::uint64_t count) { return count <= 0x7FFFFFFFu; }
}  // namespace detail

}  // namespace misc
