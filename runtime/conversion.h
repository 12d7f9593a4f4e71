// Numbers and the other string types to misc::tqstring and back, fixed-point
// and byte-size output, and printf-like formatting of string arguments.
//
// The plain forms never depend on the process's locale: output is the C
// library's "%d" / "%.*f" text in the classic locale, input is read as the C
// library's scan in the classic locale (leading whitespace skipped, text
// after the number ignored). The named-locale forms use a platform locale
// name ("C", "de_DE.UTF-8", ...); an unknown name throws std::runtime_error.
//
// Failures throw tqmiscException: 2576 (value to text), 2579 (text to value),
// 8006 (the number does not fit the target; the target is left unchanged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/export.h"
#include "runtime/tqstring.h"

namespace misc {

// ---- Value to text --------------------------------------------------------

// A char prints as its code ("65" for 'A'); use from_char for the character.
TQ_API tqstring from_value(const char& value);
TQ_API tqstring from_value(const std::int16_t& value);
TQ_API tqstring from_value(const std::uint16_t& value);
TQ_API tqstring from_value(const std::int32_t& value);
TQ_API tqstring from_value(const std::uint32_t& value);
TQ_API tqstring from_value(const std::int64_t& value);
TQ_API tqstring from_value(const std::uint64_t& value);
inline tqstring from_value(const long long& value) { return from_value(static_cast<std::int64_t>(value)); }
inline tqstring from_value(const unsigned long long& value) {
  return from_value(static_cast<std::uint64_t>(value));
}

// Fixed notation with precision decimals (0: six), trailing zeros kept.
// Text longer than 1023 characters throws 2576.
TQ_API tqstring from_value(const float& value, std::uint16_t precision = 0);
TQ_API tqstring from_value(const double& value, std::uint16_t precision = 0);
// As above, but a failure gives "0.0"; trim then applies TrimTrailingZeros.
TQ_API tqstring from_value(const float& value, std::uint16_t precision, bool trim);
TQ_API tqstring from_value(const double& value, std::uint16_t precision, bool trim);

// Narrow text is in the ANSI code page.
TQ_API tqstring from_value(const std::string& text);
TQ_API tqstring from_value(const char* text);
TQ_API tqstring from_value(const std::u16string& text);
TQ_API tqstring from_value(const char16_t* text);
// A negative count means up to the first NUL.
TQ_API tqstring from_value(const char16_t* text, int count);
// The byte widened as a signed 8-bit value (0xE9 becomes U+FFE9).
TQ_API tqstring from_char(char c);
TQ_API tqstring from_char(char16_t c);

// precision > 0: fixed notation, then trailing zeros and a dangling '.' cut.
// precision 0: six decimals, untrimmed.
TQ_API tqstring from_value_trimmed(const double& value, std::uint16_t precision);
// Zero-filled on the left up to width; never truncated.
TQ_API tqstring from_value_padded(std::uint32_t value, std::size_t width);
// "0x" and eight lower-case digits; zero gives ten '0's.
TQ_API tqstring from_hex_value(std::uint32_t value);
// Two decimals and " Bytes", " KB", " MB" or " GB".
TQ_API tqstring format_byte_size(std::uint64_t bytes);

// Trailing '0's are cut, then a '.' left last; only a text holding a '.' is
// touched, so "100" stays "100".
TQ_API void TrimTrailingZeros(tqstring& text);
// The same rule in a buffer of length units: the cut is marked by a NUL.
// Answers the number of trailing '0's it walked over (length when all are).
TQ_API std::size_t TrimTrailingZeros(char16_t* buffer, std::size_t length);

// The fixed-point precision that shows where a and b differ: 2 plus the
// position of the first fractional decimal digit at which |a| and |b|
// differ; 2 when their integer parts differ or they cannot be told apart
// (equal, NaN, infinite). At most 2 + 17.
TQ_API std::uint16_t DistinguishingPrecision(double a, double b);

// Named-locale forms: the stream flags under mask are set, the locale's
// numeric output facet writes the value.
TQ_API tqstring from_value(std::int32_t value, const tqstring& locale, std::ios_base::fmtflags flags = {},
                           std::ios_base::fmtflags mask = {});
TQ_API tqstring from_value(std::uint32_t value, const tqstring& locale, std::ios_base::fmtflags flags = {},
                           std::ios_base::fmtflags mask = {});
TQ_API tqstring from_value(std::uint64_t value, const tqstring& locale, std::ios_base::fmtflags flags = {},
                           std::ios_base::fmtflags mask = {});
TQ_API tqstring from_value(bool value, const tqstring& locale, std::ios_base::fmtflags flags = {},
                           std::ios_base::fmtflags mask = {});
TQ_API tqstring from_value(double value, const tqstring& locale, std::streamsize precision = 6,
                           std::ios_base::fmtflags flags = {}, std::ios_base::fmtflags mask = {});
TQ_API tqstring from_value(long double value, const tqstring& locale, std::streamsize precision = 6,
                           std::ios_base::fmtflags flags = {}, std::ios_base::fmtflags mask = {});

// ---- Text to value --------------------------------------------------------

// The first unit of the text, whitespace included, in the ANSI code page.
TQ_API void to_value(const tqstring& text, char& target);
TQ_API void to_value(const tqstring& text, std::int16_t& target);
// A negative text wraps as in C and is then out of range.
TQ_API void to_value(const tqstring& text, std::uint16_t& target);
TQ_API void to_value(const tqstring& text, std::int32_t& target);
// A negative text wraps as in C: "-1" gives 0xFFFFFFFF.
TQ_API void to_value(const tqstring& text, std::uint32_t& target);
TQ_API void to_value(const tqstring& text, std::int64_t& target);
TQ_API void to_value(const tqstring& text, std::uint64_t& target);
// Rounded once, directly to float.
TQ_API void to_value(const tqstring& text, float& target);
TQ_API void to_value(const tqstring& text, double& target);
inline void to_value(const tqstring& text, long long& target) {
  std::int64_t v;
  to_value(text, v);
  target = v;
}
inline void to_value(const tqstring& text, unsigned long long& target) {
  std::uint64_t v;
  to_value(text, v);
  target = v;
}
template <class T>
T to_value(const tqstring& text) {
  T v{};
  to_value(text, v);
  return v;
}

// Hexadecimal, with or without a 0x / 0X prefix: reads what from_hex_value writes.
TQ_API void to_hex_value(const tqstring& text, std::uint32_t& target);

// Named-locale forms: the locale's numeric input facet reads from the first
// unit on (no whitespace skipping). A bool is read as 0 / 1 and, failing
// that, as the locale's names for true and false.
TQ_API void to_value(const tqstring& text, std::int32_t& target, const tqstring& locale);
TQ_API void to_value(const tqstring& text, std::uint32_t& target, const tqstring& locale);
TQ_API void to_value(const tqstring& text, double& target, const tqstring& locale);
TQ_API void to_value(const tqstring& text, long double& target, const tqstring& locale);
TQ_API void to_value(const tqstring& text, bool& target, const tqstring& locale);

// ---- Other string types -----------------------------------------------------

// A negative count means up to the first NUL.
TQ_API std::string to_narrow(const tqstring& text);
TQ_API std::string to_narrow(const char16_t* text, int count);
TQ_API std::string to_narrow(char16_t c);
TQ_API std::string to_narrow_utf8(const tqstring& text);
TQ_API std::u16string to_wide(const tqstring& text);
TQ_API std::u16string to_wide(const char* text, int count);
TQ_API std::u16string to_wide(const char16_t* text, int count);

// ---- Formatting -------------------------------------------------------------

namespace detail {

TQ_API tqstring FormatStrings(std::u16string_view format, const std::u16string_view* args, std::size_t count);
TQ_API tqstring FormatNarrowStrings(std::string_view format, const std::string_view* args, std::size_t count);

template <class T>
struct NotAString : std::false_type {};

// Exact string types only: a conversion here would build a temporary that
// dies before the text is read.
template <class T>
std::u16string_view FormatArg(const T& s) {
  if constexpr (std::is_same_v<T, tqstring>) {
    return s.view();
  } else if constexpr (std::is_same_v<T, std::u16string> || std::is_same_v<T, std::u16string_view>) {
    return s;
  } else if constexpr (std::is_convertible_v<const T&, const char16_t*> && !std::is_null_pointer_v<T>) {
    return static_cast<const char16_t*>(s);
  } else {
    static_assert(NotAString<T>::value, "misc::format takes wide string arguments only");
    return {};
  }
}

template <class T>
std::string_view NarrowFormatArg(const T& s) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return s;
  } else if constexpr (std::is_convertible_v<const T&, const char*> && !std::is_null_pointer_v<T>) {
    return static_cast<const char*>(s);
  } else {
    static_assert(NotAString<T>::value, "misc::format takes narrow string arguments only");
    return {};
  }
}

}  // namespace detail

// Boost.Format over string arguments only ("%1%", "%s", widths in UTF-16
// units). Arguments are bound in order until every placeholder has one;
// further arguments are ignored. Too few arguments throw boost::io::too_few_args,
// a malformed format boost::io::bad_format_string, and an argument for a
// format without placeholders boost::io::too_many_args. A width or precision
// above 4096 is malformed too; an argument number beyond the arguments passed
// is too few arguments, as Boost has it.
template <class... Args>
tqstring format(const char16_t* format, const Args&... args) {
  const std::u16string_view views[sizeof...(Args) + 1] = {detail::FormatArg(args)...};
  return detail::FormatStrings(format, views, sizeof...(Args));
}
template <class... Args>
tqstring format(const tqstring& format, const Args&... args) {
  const std::u16string_view views[sizeof...(Args) + 1] = {detail::FormatArg(args)...};
  return detail::FormatStrings(format.view(), views, sizeof...(Args));
}
// The narrow form: the format and every argument are ANSI text.
template <class... Args>
tqstring format(const char* format, const Args&... args) {
  const std::string_view views[sizeof...(Args) + 1] = {detail::NarrowFormatArg(args)...};
  return detail::FormatNarrowStrings(format, views, sizeof...(Args));
}

}  // namespace misc
