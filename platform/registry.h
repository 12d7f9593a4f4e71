// The registry of our own: the Windows registry's model as far as the
// parameter store uses it, kept in files.
//
// Callers may rely on:
//  - two hives, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each one UTF-8 text
//    file under the registry root ($TQ_REGISTRY_ROOT when set, else
//    ${XDG_CONFIG_HOME:-$HOME/.config}/tqreg; folder 0700, files 0600); file
//    names never come from key or value names;
//  - keys are created with their missing parents; key and value names compare
//    ASCII-case-insensitively and keep the case they were created with;
//    subkeys enumerate in name order, values in the order they were created;
//  - every call returns a Windows error number (kErrorSuccess on success) and
//    RegErrorText gives the system's text for it;
//  - every read sees one whole version of the hive file (RegQueryValues reads
//    several values from one); a change re-reads the file under an
//    in-process mutex and an exclusive lock on a lock file beside it and
//    renames a new file into place, so concurrent writers, in this process or
//    others, lose nothing; a writer that dies midway leaves the earlier
//    version and at most its temporary file (<hive file>.tmp.<pid>.<n>), which
//    the next change removes once no process has that id;
//  - a hive file that does not parse answers kErrorBadDb and is never
//    rewritten; a hive or lock file that is not a regular file (a FIFO or
//    device planted there) answers kErrorRegistryIoFailed, and no call waits
//    on it;
//  - a handle opened with read access only refuses every change with
//    kErrorAccessDenied; a handle whose key was deleted answers
//    kErrorKeyDeleted; a handle that is not open answers kErrorInvalidHandle;
//  - names with an embedded U+0000 are refused with kErrorInvalidParameter
//    (they would otherwise name another key or value).
//
// The file: a first line "TQREG 1", then per key a line [Software\TQ\...]
// followed by its values, one per line: "Name"=hex:08,00,00,00 (REG_BINARY),
// dword:0000000A, qword:..., sz:"text" (REG_SZ of whole units) or
// hex(N):... for any other type. In names and texts a control character,
// '%', '"' and a lone surrogate are written %XXXX (the unit in hex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tq::platform {

// An open key, or one of the two predefined hive keys.
enum class RegKey : std::uint64_t { Null = 0 };
inline constexpr RegKey kHkeyCurrentUser = RegKey{0x80000001u};
inline constexpr RegKey kHkeyLocalMachine = RegKey{0x80000002u};

inline constexpr std::uint32_t kKeyRead = 0x20019u;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003Fu;

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegQword = 11;

inline constexpr std::int32_t kErrorSuccess = 0;
inline constexpr std::int32_t kErrorFileNotFound = 2;
inline constexpr std::int32_t kErrorPathNotFound = 3;
inline constexpr std::int32_t kErrorAccessDenied = 5;
inline constexpr std::int32_t kErrorInvalidHandle = 6;
inline constexpr std::int32_t kErrorInvalidParameter = 87;
inline constexpr std::int32_t kErrorMoreData = 234;
inline constexpr std::int32_t kErrorNoMoreItems = 259;
inline constexpr std::int32_t kErrorBadDb = 1009;
inline constexpr std::int32_t kErrorRegistryIoFailed = 1016;
inline constexpr std::int32_t kErrorKeyDeleted = 1018;

// Opens parent\subkey, creating it and its missing parents; *result is Null
// on failure. access is kKeyRead or kKeyAllAccess (any other mask without the
// write bits is read-only).
std::int32_t RegCreateKey(RegKey parent, std::u16string_view subkey, std::uint32_t access, RegKey* result);
std::int32_t RegCloseKey(RegKey key);

std::int32_t RegSetValue(RegKey key, std::u16string_view name, std::uint32_t type, const void* data,
                         std::uint32_t size);

// One value for RegSetValues.
struct RegValueData {
  std::u16string_view name;
  std::uint32_t type;
  const void* data;
  std::uint32_t size;
};
// Sets count values of one key in one change of the hive, in the given order
// (a name given twice keeps the later data): every reader, also after the
// writer died, sees all of them or none. Each value is checked as RegSetValue
// checks it before anything is written.
std::int32_t RegSetValues(RegKey key, const RegValueData* values, std::size_t count);
// *size in: the buffer's size in bytes; out: the value's size. data null asks
// for the size only; a buffer too small answers kErrorMoreData. type may be
// null.
std::int32_t RegQueryValue(RegKey key, std::u16string_view name, std::uint32_t* type, void* data,
                           std::uint32_t* size);
// One value for RegQueryValues. In: name, and capacity, the most bytes the
// caller takes. Out: result (kErrorSuccess, kErrorFileNotFound, or
// kErrorMoreData for a value of more than capacity bytes); for a value found
// its type and size, and its bytes in data when they fit.
struct RegValueQuery {
  std::u16string_view name;
  std::uint32_t capacity = 0xFFFFFFFFu;
  std::int32_t result = kErrorFileNotFound;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  std::string data;
};
// Queries count values of one key, all from one version of the hive, as
// RegSetValues writes them in one change: values read together never come
// from two versions. Answers kErrorInvalidParameter for a name RegQueryValue refuses,
// the handle's or the hive's error (the values then untouched), or
// kErrorSuccess with each value's outcome in its result.
std::int32_t RegQueryValues(RegKey key, RegValueQuery* values, std::size_t count);
// capacity counts UTF-16 units including the terminating zero.
std::int32_t RegEnumKey(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t capacity);
// *length in: capacity in units including the terminating zero; out: the
// name's length without it.
std::int32_t RegEnumValue(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t* length);
std::int32_t RegDeleteValue(RegKey key, std::u16string_view name);
// Deletes the subkey of key; a subkey that has subkeys of its own is refused
// with kErrorAccessDenied.
std::int32_t RegDeleteKey(RegKey key, std::u16string_view subkey);

// The system's message text for an error number, with its line break at the
// end ("\r\n"), or empty for a number it has no text for.
std::u16string RegErrorText(std::int32_t code);

}  // namespace tq::platform
