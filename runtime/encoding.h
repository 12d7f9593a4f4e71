// Conversions between the Unicode encoding forms: UTF-8 in narrow strings,
// UTF-16 in std::u16string / misc::tqstring, UTF-32 in std::u32string.
//
// The core (detail::ConvertUtf) follows the classic reference conversion
// rules: strict or lenient, four result codes, cursors left where it stopped.
// The wrappers (detail::ConvertUtfString) size the output for the worst case,
// run the core leniently and answer whether every pass was clean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/export.h"
#include "runtime/tqstring.h"

namespace misc {

namespace detail {

enum ConversionResult {
  conversionOK = 0,     // all input converted
  sourceExhausted = 1,  // the input ends inside a multi-unit sequence
  targetExhausted = 2,  // no room for the next output character
  sourceIllegal = 3     // an ill-formed sequence or value
};

enum ConversionFlags { strictConversion = 0, lenientConversion = 1 };

// The core: one overload per pair of forms. Cursors are in-out; they never
// move outside [cursor, end).
TQ_API ConversionResult ConvertUtf(const char*& source, const char* sourceEnd, char16_t*& target,
                                   char16_t* targetEnd, ConversionFlags flags);
TQ_API ConversionResult ConvertUtf(const char*& source, const char* sourceEnd, char32_t*& target,
                                   char32_t* targetEnd, ConversionFlags flags);
TQ_API ConversionResult ConvertUtf(const char16_t*& source, const char16_t* sourceEnd, char*& target,
                                   char* targetEnd, ConversionFlags flags);
TQ_API ConversionResult ConvertUtf(const char16_t*& source, const char16_t* sourceEnd, char32_t*& target,
                                   char32_t* targetEnd, ConversionFlags flags);
TQ_API ConversionResult ConvertUtf(const char32_t*& source, const char32_t* sourceEnd, char*& target,
                                   char* targetEnd, ConversionFlags flags);
TQ_API ConversionResult ConvertUtf(const char32_t*& source, const char32_t* sourceEnd, char16_t*& target,
                                   char16_t* targetEnd, ConversionFlags flags);

// length 1 to 4 bytes starting at a lead byte; any other length is illegal.
TQ_API bool IsLegalUtf8(const unsigned char* source, int length);
// The length comes from the lead byte; false when it would run past end.
TQ_API bool IsLegalUtf8Sequence(const unsigned char* source, const unsigned char* sourceEnd);

// Wrappers: true when every core pass reported conversionOK. On false the
// output holds what was converted up to the stopping point unless noted.
TQ_API bool ConvertUtfString(const std::string& utf8, tqstring& out);
TQ_API bool ConvertUtfString(const std::string& utf8, std::u16string& out);
TQ_API bool ConvertUtfString(const std::string& utf8, std::u32string& out);
// On failure the output is emptied.
TQ_API bool ConvertUtfString(const char* utf8, std::size_t count, std::u32string& out);
// One character: out is the code point, or -1 when none was converted; more
// than one character answers false.
TQ_API bool ConvertUtfString(const char* utf8, std::size_t count, std::int32_t& out);
TQ_API bool ConvertUtfString(const std::u16string& utf16, std::u32string& out);
TQ_API bool ConvertUtfString(const std::u16string& utf16, std::string& out);
TQ_API bool ConvertUtfString(const tqstring& utf16, std::string& out);
TQ_API bool ConvertUtfString(const std::u32string& utf32, std::u16string& out);
TQ_API bool ConvertUtfString(const std::u32string& utf32, std::string& out);
// Single units and code points; out is meaningless when the answer is false.
TQ_API bool ConvertUtfString(char16_t unit, char32_t& out);
TQ_API bool ConvertUtfString(char16_t high, char16_t low, char32_t& out);
TQ_API bool ConvertUtfString(char16_t unit, std::string& out);
TQ_API bool ConvertUtfString(char16_t high, char16_t low, std::string& out);
TQ_API bool ConvertUtfString(char32_t codepoint, std::u16string& out);
TQ_API bool ConvertUtfString(char32_t codepoint, std::string& out);

}  // namespace detail

// Undecodable input: with throwOnFailure a misc::tqException (code 0), else
// the text decoded up to the first bad sequence.
TQ_API tqstring from_utf8(const std::string& utf8, bool throwOnFailure = false);
// Undecodable input throws a misc::tqException (code 0) quoting the bytes.
TQ_API tqstring from_utf8_strict(const std::string& utf8);
// A lone surrogate inside the text is written as its own three-byte form; a
// high surrogate as the very last unit is dropped.
TQ_API std::string to_utf8(const tqstring& text);

}  // namespace misc
