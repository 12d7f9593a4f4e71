/*
 * Maps parameters to environment variables, one variable per name, with the three name parts as a
 * common prefix. Writing turns a value into text and sets the variable; reading fetches the text
 * and parses it back. The two conversions must stay matched type by type, or a stored value will
 * not read back. Listing, deleting and binary values are not supported and throw.
 */
#include "services/params/env_param_storage.h"

#include <boost/lexical_cast.hpp>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "platform/environment.h"
#include "runtime/conversion.h"
#include "runtime/exception.h"

namespace misc {
namespace {

// The text form written for each type. Characters are written and read as
// decimal numbers, so that a value written reads back the same.
template <class T>
tqstring TextOf(const T& value) {
  if constexpr (std::is_same_v<T, tqstring>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    // Boost.LexicalCast reads a bool from 1 or 0, not from the words true and false.
    return from_value(static_cast<std::int32_t>(value ? 1 : 0));
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    return from_value(value, 0);
  } else if constexpr (std::is_same_v<T, tqLong>) {
    return from_value(static_cast<std::int32_t>(value));
  } else if constexpr (std::is_same_v<T, tqULong>) {
    return from_value(static_cast<std::uint32_t>(value));
  } else if constexpr (std::is_same_v<T, char>) {
    return from_value(value);
  } else if constexpr (std::is_same_v<T, unsigned char>) {
    // Widened so that it is written as a number: 65 becomes "65" and not "A".
    return from_value(static_cast<std::uint16_t>(value));
  } else {
    return from_value(value);
  }
}

[[noreturn]] void BadCast(const std::type_info& target) {
  throw boost::bad_lexical_cast(typeid(tqstring), target);
}

// Boost.LexicalCast over the text's ANSI form; the failure names tqstring as
// the source and T as the target.
template <class T>
T Convert(const tqstring& text) {
  // The parsing below works on narrow characters; number texts lose nothing by this.
  const std::string narrow = to_ansi(text);
  // Both are enumerations, so the text is parsed into the underlying integer and then cast.
  if constexpr (std::is_same_v<T, tqLong> || std::is_same_v<T, tqULong>) {
    using U = std::underlying_type_t<T>;  // parsed as 32 bits
    U v;
    if (!boost::conversion::try_lexical_convert(narrow, v)) BadCast(typeid(T));
    return static_cast<T>(v);
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, unsigned char>) {
    using Wide = std::conditional_t<std::is_same_v<T, char>, short, unsigned short>;
    // Parsed directly as a character type, "7" would give the character '7' and "65" would fail.
    // The wider integer reads both as numbers.
    Wide v;
    // The range test is needed because the wider type accepts more than T holds: "300" parses as
    // unsigned short but is refused for unsigned char, whose maximum is 255. The parse is tested
    // first, so v is not read when it failed.
    if (!boost::conversion::try_lexical_convert(narrow, v) || v < Wide(std::numeric_limits<T>::min()) ||
        v > Wide(std::numeric_limits<T>::max())) {
      BadCast(typeid(T));
    }
    return static_cast<T>(v);
  } else {
    T v;
    if (!boost::conversion::try_lexical_convert(narrow, v)) BadCast(typeid(T));
    return v;
  }
}

// A variable's text as a value of T; a text stays as it is.
template <class T>
T FromText(const tqstring& text) {
  // Text skips the ANSI conversion, so characters outside the code page survive.
  if constexpr (std::is_same_v<T, tqstring>) {
    return text;
  } else {
    return Convert<T>(text);
  }
}

// Being noreturn, it lets the overrides below that have a result type end without a return
// statement.
[[noreturn]] void NotImplemented() { throw tqException(0, u"Not implemented"); }

}  // namespace

tqstring ReadEnvironmentVariable(const tqstring& name) {
  std::u16string value;
  // A variable that cannot be read gives an empty text, so callers cannot tell it from one that is
  // set but empty.
  if (!tq::platform::ReadEnvironment(name.view(), value)) return tqstring();
  return tqstring(std::move(value));
}

tqEnvParamStorage::tqEnvParamStorage(const tqstring& company, const tqstring& product,
                                     const tqstring& section)
    : tqParamStorageOver(company, product, section), prefix(company + u"_" + product + u"_" + section) {}

tqEnvParamStorage::~tqEnvParamStorage() = default;

template <class T>
void tqEnvParamStorage::Write(const tqstring& name, const T& value) {
  // A name or text with U+0000 would set another variable: refused.
  if (!tq::platform::WriteEnvironment(VariableName(name).view(), TextOf(value).view())) {
    throw tqException(0, u"misc::tqEnvParamStorage::WriteParam: Can't set the environment variable");
  }
}

template <class T>
T tqEnvParamStorage::Read(const tqstring& name) {
  // With no default to fall back on, a missing variable reads as an empty tqstring, but for a
  // number or bool the empty text fails to parse and throws bad_lexical_cast.
  return FromText<T>(ReadEnvironmentVariable(VariableName(name)));
}

template <class T>
T tqEnvParamStorage::ReadOr(const tqstring& name, const T& defaultValue) {
  const tqstring text = ReadEnvironmentVariable(VariableName(name));
  // The default covers a missing or empty variable only. Text that is present but malformed still
  // throws, so a mistyped number does not silently become the default.
  if (text.empty()) return defaultValue;
  return FromText<T>(text);
}

// The member templates are defined in this source file, so code elsewhere can link to them only
// for the types instantiated here. The list macro passes three arguments, of which this use needs
// just the type.
#define TQ_PARAM_INSTANTIATE_(T, A, S)                                  \
  template void tqEnvParamStorage::Write<T>(const tqstring&, const T&); \
  template T tqEnvParamStorage::Read<T>(const tqstring&);               \
  template T tqEnvParamStorage::ReadOr<T>(const tqstring&, const T&);
TQ_PARAM_VALUE_TYPES(TQ_PARAM_INSTANTIATE_)
#undef TQ_PARAM_INSTANTIATE_

tqParamList tqEnvParamStorage::EnumerateSections() { NotImplemented(); }
tqParamList tqEnvParamStorage::EnumerateParams() { NotImplemented(); }
void tqEnvParamStorage::DeleteSection(const tqstring&) { NotImplemented(); }
void tqEnvParamStorage::DeleteParam(const tqstring&) { NotImplemented(); }
// Throws before touching the pointer, so the caller's buffer pointer keeps its value.
std::uint32_t tqEnvParamStorage::ReadBinaryParam(const tqstring&, unsigned char*&) { NotImplemented(); }
void tqEnvParamStorage::WriteBinaryParam(const tqstring&, const unsigned char*, std::uint32_t) {
  NotImplemented();
}
bool tqEnvParamStorage::GetStorageFlag() { return false; }

}  // namespace misc
