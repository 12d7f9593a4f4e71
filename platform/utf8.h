// UTF-8 and UTF-16 steps shared by the platform's text conversions, and
// UTF-8 output of UTF-16 text for diagnostics and standard output.
//
// Callers may rely on:
//  - DecodeUtf8At accepts only well-formed UTF-8: shortest form, no
//    surrogate, nothing above U+10FFFF, no sequence cut by the end;
//  - SurrogatePairAt answers 0 unless text[i] and text[i + 1] are a high and
//    a low surrogate;
//  - Utf16ToUtf8Lossy: valid surrogate pairs become one 4-byte sequence, a
//    lone surrogate becomes "?"; nothing fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tq::platform {

// codepoint below U+110000.
void AppendUtf8(std::string& out, char32_t codepoint);
// One unit, or a surrogate pair above U+FFFF; codepoint below U+110000.
void AppendUtf16(std::u16string& out, char32_t codepoint);
// The length (1 to 4) of the valid UTF-8 sequence at s[i] with its code
// point in cp, or 0 when none starts there; i < s.size().
std::size_t DecodeUtf8At(std::string_view s, std::size_t i, char32_t& cp);
// The code point of the surrogate pair starting at text[i], or 0.
char32_t SurrogatePairAt(std::u16string_view text, std::size_t i);
// Bytes from the system as UTF-16: each byte that is not part of valid UTF-8
// (and with escapeBackslash each '\') becomes U+DC00 + byte, so the bytes
// can be given back exactly.
std::u16string DecodeEscapedUtf8(std::string_view bytes, bool escapeBackslash);
// The inverse step at text[i]: a surrogate pair or a unit as UTF-8, and
// U+DC00 + b (b >= 0x80) as the raw byte b; false for any other lone
// surrogate. i ends on the last unit used.
bool AppendEscapedUtf8(std::string& out, std::u16string_view text, std::size_t& i);

std::string Utf16ToUtf8Lossy(std::u16string_view text);

}  // namespace tq::platform
