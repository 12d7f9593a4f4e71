/*
 * Converts between UTF-8 and UTF-16 one code point at a time. The string conversions loop over the
 * single-step decoders and encoders. Bytes that do not decode are carried as lone low surrogates,
 * which valid UTF-8 never produces, so they stay distinguishable from real text.
 */
#include "platform/utf8.h"

namespace tq::platform {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
    out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

std::size_t DecodeUtf8At(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    // C0 and C1 could only start overlong forms, and F5 upward would exceed U+10FFFF, so neither
    // is accepted as a lead byte.
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone cannot rule out everything: E0 80 80 decodes to 0, below min, and ED A0 80
  // to the surrogate D800. cp has been overwritten even when 0 is returned.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

char32_t SurrogatePairAt(std::u16string_view text, std::size_t i) {
  // 0 is unambiguous as "no pair", since a real pair gives at least 0x10000.
  if (i + 1 >= text.size()) return 0;
  const char16_t high = text[i];
  const char16_t low = text[i + 1];
  if (high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return 0;
  return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}

std::u16string DecodeEscapedUtf8(std::string_view bytes, bool escapeBackslash) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8At(bytes, i, cp);
    if (len == 0 || (escapeBackslash && cp == U'\\')) {
      // Only one byte is consumed, so decoding resumes at the very next one: FF 41 becomes U+DCFF,
      // then 'A'.
      out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
      ++i;
      continue;
    }
    AppendUtf16(out, cp);
    i += len;
  }
  return out;
}

bool AppendEscapedUtf8(std::string& out, std::u16string_view text, std::size_t& i) {
  const char16_t u = text[i];
  // Pairs are tested first, because a low surrogate in DC80..DCFF after a high one is ordinary
  // text and no escaped byte.
  if (const char32_t cp = SurrogatePairAt(text, i)) {
    AppendUtf8(out, cp);
    // Skips just the second unit; the caller's loop still advances past the last one used.
    ++i;
  } else if (u >= 0xDC80 && u <= 0xDCFF) {
    out.push_back(static_cast<char>(u - 0xDC00));
  } else if (u >= 0xD800 && u <= 0xDFFF) {
    return false;
  } else {
    AppendUtf8(out, u);
  }
  return true;
}

std::string Utf16ToUtf8Lossy(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (const char32_t cp = SurrogatePairAt(text, i)) {
      AppendUtf8(out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back('?');
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace tq::platform
