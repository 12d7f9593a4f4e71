#include "services/params/winreg_param_storage.h"

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/params/param_storage_exception.h"

namespace misc {
namespace {

namespace reg = tq::platform;

// Part of the stored form: with another suffix, the counts of texts already in the registry would
// not be found and those texts would not read.
const char16_t kLengthSuffix[] = u"wrps_string_length";

tqstring SystemText(std::int32_t code) { return tqstring(reg::RegErrorText(code)); }

// The exception wraps this detail once more: a failed write of "size" reads "Couldn't write
// parameter value: (Couldn't write registry value:size [...].)".
[[noreturn]] void Fail(int type, const tqstring& prefix, const tqstring& name, std::int32_t code) {
  throw tqParamStorageException(type, tqWinRegParamStorage::MakeErrorText(prefix, name, code));
}

// A scalar from exactly its own stored bytes; any byte but 0 is true.
template <class T>
T FromStoredBytes(const unsigned char* bytes) {
  // Copying a stored 2 into a bool would make an invalid value, so the byte is compared instead.
  if constexpr (std::is_same_v<T, bool>) {
    return bytes[0] != 0;
  } else {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
}

}  // namespace

tqWinRegParamStorage::tqWinRegParamStorage(const tqstring& company, const tqstring& product,
                                           const tqstring& section, int hive, bool readOnly)
    : tqParamStorageOver(company, product, section), hive(hive), readOnly(readOnly), typeTag(u"TQW") {
  std::memcpy(&tag, "TQBM", 4);
  // The base already holds the three names, which KeyPath needs. If opening throws, the destructor
  // does not run, but OpenKey leaves no key to close.
  OpenKey();
}

tqWinRegParamStorage::~tqWinRegParamStorage() {
  if (key != reg::RegKey::Null) reg::RegCloseKey(key);
}

// The name is set first because OpenKey builds the path from it. Each setter opens a key by
// itself: changing company and then product from A\B to C\D passes through C\B, which is created
// when missing.
void tqWinRegParamStorage::SetCompanyName(const tqstring& name) {
  tqParamStorage::SetCompanyName(name);
  OpenKey();
}

void tqWinRegParamStorage::SetProductName(const tqstring& name) {
  tqParamStorage::SetProductName(name);
  OpenKey();
}

void tqWinRegParamStorage::SetSectionName(const tqstring& name) {
  tqParamStorage::SetSectionName(name);
  OpenKey();
}

void tqWinRegParamStorage::OpenKey() {
  if (key != reg::RegKey::Null) {
    reg::RegCloseKey(key);
    // Cleared at once, so that a failing open below cannot leave a closed handle for the
    // destructor or the next OpenKey to close again.
    key = reg::RegKey::Null;
  }
  const tqstring path = KeyPath();
  const bool machine = hive == 1;
  const std::int32_t rc = reg::RegCreateKey(machine ? reg::kHkeyLocalMachine : reg::kHkeyCurrentUser,
                                            path.view(), readOnly ? reg::kKeyRead : reg::kKeyAllAccess, &key);
  if (rc != reg::kErrorSuccess) {
    key = reg::RegKey::Null;
    const tqstring prefix = tqstring(u"Couldn't open registry for the key: ") +
                            (machine ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER") + u"\\";
    Fail(tqParamStorageException::OpenError, prefix, path, rc);
  }
}

tqstring tqWinRegParamStorage::KeyPath() const {
  return u"Software\\" + GetCompanyName() + u"\\" + GetProductName() + u"\\" + GetSectionName();
}

tqstring tqWinRegParamStorage::MakeErrorText(const tqstring& prefix, const tqstring& name,
                                             std::int32_t code) {
  return prefix + name + u" [" + SystemText(code) + u"].";
}

// --- scalars ---------------------------------------------------------------

bool tqWinRegParamStorage::QueryScalar(const tqstring& name, void* data, std::uint32_t size,
                                       const char16_t*& prefix, std::int32_t& code) {
  // got goes in as the room in data and comes back as the stored size. A short has 2 bytes, so
  // reading it as an int gives 2 against 4, a mismatch. Types of one width are not told apart: a
  // stored int reads as a float with the same bits.
  std::uint32_t type = 0, got = size;
  code = reg::RegQueryValue(key, name.view(), &type, data, &got);
  if (code != reg::kErrorSuccess) {
    prefix = u"Couldn't read registry value:";
    return false;
  }
  if (got != size || type != reg::kRegBinary) {
    prefix = u"Parameter type/length mismatch:";
    code = 0;
    return false;
  }
  return true;
}

void tqWinRegParamStorage::WriteScalar(const tqstring& name, const void* data, std::uint32_t size) {
  // Reopening creates the key again if it was deleted meanwhile, and gives a store left without a
  // key by a failed name change another try. A write can therefore throw OpenError as well as
  // WriteError.
  OpenKey();
  const std::int32_t rc = reg::RegSetValue(key, name.view(), reg::kRegBinary, data, size);
  if (rc != reg::kErrorSuccess)
    Fail(tqParamStorageException::WriteError, u"Couldn't write registry value:", name, rc);
}

// --- text --------------------------------------------------------------------

void tqWinRegParamStorage::WriteText(const tqstring& name, const tqstring& text) {
  OpenKey();
  // The byte size must fit as well as the count, or the units would be cut
  // while the full count is recorded.
  if (!detail::TextFitsRegistry(text.size())) throw tqmiscException(misc::codes::kStringTooBig);
  // At the limit 0x7FFFFFFF, 2 * n is 0xFFFFFFFE and still fits 32 bits; one unit more would wrap
  // it to 0.
  const auto n = static_cast<std::uint32_t>(text.size());
  // Count and units in one change: a writer that dies between two changes
  // would leave a count that disagrees with the units, and the text would
  // read as its default.
  const tqstring lengthName = name + kLengthSuffix;
  // The entries hold views and pointers, so lengthName and n must live until RegSetValues returns.
  // The text "abc" under "title" becomes the count 3 in "titlewrps_string_length" and 6 bytes in
  // "title".
  const reg::RegValueData values[] = {
      {lengthName.view(), reg::kRegBinary, &n, 4},
      {name.view(), reg::kRegBinary, text.data(), 2 * n},
  };
  const std::int32_t rc = reg::RegSetValues(key, values, 2);
  if (rc != reg::kErrorSuccess)
    Fail(tqParamStorageException::WriteError, u"Couldn't write string parameter:", name, rc);
}

bool tqWinRegParamStorage::QueryText(const tqstring& name, tqstring& text, std::int32_t& code) {
  // Count and units from one version of the hive: read in separate calls, a
  // writer between them makes a count and units that disagree.
  const tqstring lengthName = name + kLengthSuffix;
  reg::RegValueQuery values[2];
  values[0].name = lengthName.view();
  values[0].capacity = 4;
  values[1].name = name.view();
  code = reg::RegQueryValues(key, values, 2);
  if (code != reg::kErrorSuccess) return false;
  const reg::RegValueQuery& length = values[0];
  const reg::RegValueQuery& units = values[1];
  code = length.result;
  if (code != reg::kErrorSuccess) return false;
  // From here a mismatch reports code 0, which code now holds.
  std::uint32_t n = 0;
  if (length.size != 4 || length.type != reg::kRegBinary) return false;
  std::memcpy(&n, length.data.data(), 4);
  if (!detail::TextFitsRegistry(n)) return false;
  code = units.result;
  if (code != reg::kErrorSuccess) return false;
  if (units.size != 2 * n || units.type != reg::kRegBinary) return false;
  std::vector<char16_t> buffer(static_cast<std::size_t>(n) + 1, u'\0');
  std::memcpy(buffer.data(), units.data.data(), units.data.size());
  text = tqstring(buffer.data());  // up to the first zero unit
  return true;
}

// --- the typed triples -------------------------------------------------------

template <class T>
void tqWinRegParamStorage::Write(const tqstring& name, const T& value) {
  if constexpr (std::is_same_v<T, tqstring>) {
    WriteText(name, value);
  } else {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    if constexpr (std::is_same_v<T, bool>) {
      bytes[0] = value ? 1 : 0;
    } else {
      std::memcpy(bytes, &value, sizeof(T));
    }
    WriteScalar(name, bytes, sizeof(T));
  }
}

template <class T>
T tqWinRegParamStorage::Read(const tqstring& name) {
  if constexpr (std::is_same_v<T, tqstring>) {
    tqstring text;
    std::int32_t code = 0;
    if (!QueryText(name, text, code))
      Fail(tqParamStorageException::ReadError, u"Couldn't read string parameter:", name, code);
    return text;
  } else {
    OpenKey();
    unsigned char bytes[sizeof(T)];
    const char16_t* prefix = nullptr;
    std::int32_t code = 0;
    if (!QueryScalar(name, bytes, sizeof(T), prefix, code))
      Fail(tqParamStorageException::ReadError, prefix, name, code);
    return FromStoredBytes<T>(bytes);
  }
}

template <class T>
T tqWinRegParamStorage::ReadOr(const tqstring& name, const T& defaultValue) {
  if constexpr (std::is_same_v<T, tqstring>) {
    tqstring text;
    std::int32_t code = 0;
    return QueryText(name, text, code) ? text : defaultValue;
  } else {
    // A key that cannot be opened counts as holding no value, so OpenError becomes the default
    // here.
    try {
      OpenKey();
    } catch (const tqParamStorageException&) {
      return defaultValue;
    }
    unsigned char bytes[sizeof(T)];
    const char16_t* prefix = nullptr;
    std::int32_t code = 0;
    if (!QueryScalar(name, bytes, sizeof(T), prefix, code)) return defaultValue;
    return FromStoredBytes<T>(bytes);
  }
}

// The template bodies live in this source, while the overrides that call them come from the
// header; without these instantiations, other sources that need them would fail to link.
#define TQ_PARAM_INSTANTIATE_(T, A, S)                                     \
  template void tqWinRegParamStorage::Write<T>(const tqstring&, const T&); \
  template T tqWinRegParamStorage::Read<T>(const tqstring&);               \
  template T tqWinRegParamStorage::ReadOr<T>(const tqstring&, const T&);
TQ_PARAM_VALUE_TYPES(TQ_PARAM_INSTANTIATE_)
#undef TQ_PARAM_INSTANTIATE_

// --- sections, binary values -----------------------------------------------

tqParamList tqWinRegParamStorage::EnumerateSections() {
  tqParamList out;
  for (std::uint32_t i = 0;; ++i) {
    char16_t name[256];
    const std::int32_t rc = reg::RegEnumKey(key, i, name, 256);
    if (rc == reg::kErrorNoMoreItems) break;
    // A failing key fails at every index: end with an error, not a loop.
    if (rc != reg::kErrorSuccess)
      Fail(tqParamStorageException::ReadError, u"Couldn't enumerate registry key:", KeyPath(), rc);
    out.emplace_back(tqstring(name), tqstring());
  }
  return out;
}

tqParamList tqWinRegParamStorage::EnumerateParams() {
  tqParamList out;
  std::vector<char16_t> name(16384);
  for (std::uint32_t i = 0;; ++i) {
    // Set anew each round: the call replaces the capacity with the name's length, and a short name
    // would leave too little room for the next.
    std::uint32_t length = 16384;
    const std::int32_t rc = reg::RegEnumValue(key, i, name.data(), &length);
    if (rc == reg::kErrorNoMoreItems) break;
    if (rc != reg::kErrorSuccess)
      Fail(tqParamStorageException::ReadError, u"Couldn't enumerate registry key:", KeyPath(), rc);
    out.emplace_back(tqstring(name.data(), length), tqstring());
  }
  return out;
}

void tqWinRegParamStorage::DeleteSection(const tqstring& name) {
  const std::int32_t rc = reg::RegDeleteKey(key, name.view());
  if (rc != reg::kErrorSuccess)
    throw tqParamStorageException(tqParamStorageException::DeleteError, SystemText(rc));
}

void tqWinRegParamStorage::DeleteParam(const tqstring& name) {
  const std::int32_t rc = reg::RegDeleteValue(key, name.view());
  if (rc != reg::kErrorSuccess)
    throw tqParamStorageException(tqParamStorageException::DeleteError, SystemText(rc));
}

std::uint32_t tqWinRegParamStorage::ReadBinaryParam(const tqstring& name, unsigned char*& buffer) {
  // Size and bytes in one query: a writer between two queries would make the
  // second find more bytes than the first announced.
  reg::RegValueQuery value;
  value.name = name.view();
  std::int32_t rc = reg::RegQueryValues(key, &value, 1);
  if (rc == reg::kErrorSuccess) rc = value.result;
  if (rc != reg::kErrorSuccess)
    Fail(tqParamStorageException::ReadError, u"Couldn't read binary parameter:", name, rc);
  if (value.type != reg::kRegBinary)
    Fail(tqParamStorageException::ReadError, u"Parameter type/length mismatch:", name, 0);
  // The caller gets the buffer only with the bytes in it.
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[value.size]);
  std::memcpy(bytes.get(), value.data.data(), value.size);
  buffer = bytes.release();
  return value.size;
}

void tqWinRegParamStorage::WriteBinaryParam(const tqstring& name, const unsigned char* data,
                                            std::uint32_t count) {
  OpenKey();
  const std::int32_t rc = reg::RegSetValue(key, name.view(), reg::kRegBinary, data, count);
  if (rc != reg::kErrorSuccess)
    Fail(tqParamStorageException::WriteError, u"Couldn't write binary parameter:", name, rc);
}

bool tqWinRegParamStorage::GetStorageFlag() { return false; }

}  // namespace misc
