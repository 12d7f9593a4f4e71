// UTF-8 output of UTF-16 text for diagnostics and standard output.
//
// Callers may rely on: valid surrogate pairs become one 4-byte sequence, a
// lone surrogate becomes "?"; nothing fails.
#pragma once

#include <string>
#include <string_view>

namespace tq::platform {

void AppendUtf8(std::string& out, char32_t codepoint);
std::string Utf16ToUtf8Lossy(std::u16string_view text);

}  // namespace tq::platform
