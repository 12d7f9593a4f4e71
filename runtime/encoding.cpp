/*
 * Converts text between UTF-8, UTF-16 and UTF-32 in two layers. The ConvertUtf overloads walk a
 * source and a target cursor through caller-owned buffers, decoding one character at a time, and
 * write both cursors back so the caller sees how far they got. The ConvertUtfString wrappers size
 * an output for the worst case, run a lenient conversion and cut the output to what was written,
 * so a failure can still leave converted text behind. from_utf8, from_utf8_strict and to_utf8 sit
 * on top and decide whether a failure throws. No state is kept between calls.
 */
#include "runtime/encoding.h"

#include "runtime/exception.h"

namespace misc {
namespace detail {
namespace {

constexpr char32_t kSurHighStart = 0xD800;
constexpr char32_t kSurHighEnd = 0xDBFF;
constexpr char32_t kSurLowStart = 0xDC00;
constexpr char32_t kSurLowEnd = 0xDFFF;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxBmp = 0xFFFF;
constexpr char32_t kMaxLegal = 0x10FFFF;
// Each half of a surrogate pair carries ten bits of the code point, taken after kHalfBase is
// subtracted.
constexpr int kHalfShift = 10;
constexpr char32_t kHalfBase = 0x10000;
constexpr char32_t kHalfMask = 0x3FF;

// Trailing bytes per lead byte: 0 for 00-BF, 1 for C0-DF, 2 for E0-EF,
// 3 for F0-F7, 4 for F8-FB, 5 for FC-FF.
constexpr int TrailingBytes(unsigned char lead) {
  // The lead byte alone decides the length here. Leads that can never be legal (80-C1, F5-FF)
  // still get a count and are turned down later by IsLegalUtf8.
  return lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
}

// Subtracted after accumulating a sequence of 1 to 6 bytes (the marker bits).
constexpr char32_t kOffsetsFromUtf8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                          0x03C82080UL, 0xFA082080UL, 0x82082080UL};

// Lead-byte marks by sequence length.
constexpr unsigned char kFirstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

bool IsHighSurrogate(char32_t c) { return c >= kSurHighStart && c <= kSurHighEnd; }
bool IsLowSurrogate(char32_t c) { return c >= kSurLowStart && c <= kSurLowEnd; }
bool IsSurrogate(char32_t c) { return c >= kSurHighStart && c <= kSurLowEnd; }

// Reads one legal UTF-8 sequence of extra + 1 bytes (already checked).
char32_t Accumulate(const unsigned char*& s, int extra) {
  // The bytes are added with their marker bits still on, and the table entry takes all the markers
  // off in one subtraction. For E2 82 AC the sum is E2000 + 2080 + AC = E412C, and less E2080 that
  // is U+20AC. The cursor ends just past the sequence.
  char32_t ch = 0;
  for (int i = 0; i < extra; ++i) {
    ch += *s++;
    ch <<= 6;
  }
  ch += *s++;
  return ch - kOffsetsFromUtf8[extra];
}

// Counts on ch being below 0x110000; a larger value would also answer 4.
int Utf8Length(char32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

// Writes ch (below 0x110000) as n bytes; the room is checked by the caller.
void WriteUtf8(char32_t ch, int n, char*& target) {
  constexpr char32_t kByteMask = 0xBF;
  constexpr char32_t kByteMark = 0x80;
  // Filled from the last byte back, because the low six bits belong there. U+20AC with n = 3
  // writes AC, then 82, and the remaining 2 joins the mark E0 to make E2. For n = 1 the loop is
  // skipped and the mark is 0, so ASCII goes out unchanged.
  for (int i = n - 1; i > 0; --i) {
    target[i] = static_cast<char>((ch | kByteMark) & kByteMask);
    ch >>= 6;
  }
  target[0] = static_cast<char>(ch | kFirstByteMark[n]);
  target += n;
}

// Writes ch (above U+FFFF) as two units; the room is checked by the caller.
void WriteSurrogatePair(char32_t ch, char16_t*& target) {
  // U+1F600 leaves F600: the upper ten bits 3D give D83D and the lower ten bits 200 give DE00.
  const char32_t v = ch - kHalfBase;
  *target++ = static_cast<char16_t>((v >> kHalfShift) + kSurHighStart);
  *target++ = static_cast<char16_t>((v & kHalfMask) + kSurLowStart);
}

// Shared UTF-16 decoding step: combines a pair, reports a cut-off or
// (strict) an unpaired surrogate. Returns conversionOK with ch set otherwise.
ConversionResult ReadUtf16(const char16_t*& s, const char16_t* end, ConversionFlags flags, char32_t& ch) {
  // On failure the cursor is stepped back to the offending unit, so the caller can store it as the
  // stopping place. In lenient mode an unpaired surrogate is handed out in ch as it is, not
  // replaced.
  ch = *s++;
  if (IsHighSurrogate(ch)) {
    if (s < end) {
      const char32_t ch2 = *s;
      if (IsLowSurrogate(ch2)) {
        // The reverse of WriteSurrogatePair: D83D DE00 gives F400 + 200 + 10000 = U+1F600. The
        // largest pair gives exactly U+10FFFF.
        ch = ((ch - kSurHighStart) << kHalfShift) + (ch2 - kSurLowStart) + kHalfBase;
        ++s;
      } else if (flags == strictConversion) {
        --s;
        return sourceIllegal;
      }
    } else {
      // A high surrogate as the last unit is reported in lenient mode too, since its partner may
      // be in the next piece of input.
      --s;
      return sourceExhausted;
    }
  } else if (flags == strictConversion && IsLowSurrogate(ch)) {
    --s;
    return sourceIllegal;
  }
  return conversionOK;
}

}  // namespace

// The length must be the one the lead byte calls for; it is not compared with the lead here.
// Lengths 5 and 6, which TrailingBytes can produce, are refused at once.
bool IsLegalUtf8(const unsigned char* source, int length) {
  if (length < 1 || length > 4) return false;
  // Every continuation byte is 80-BF, the second one further bounded after
  // the leads that would give overlong forms, surrogates or values past 10FFFF.
  for (int i = 1; i < length; ++i) {
    if (source[i] < 0x80 || source[i] > 0xBF) return false;
  }
  const unsigned char lead = source[0];
  if (length >= 2) {
    const unsigned char a = source[1];
    switch (lead) {
      // E0 9F BF would be an overlong U+07FF.
      case 0xE0:
        if (a < 0xA0) return false;
        break;
      // ED A0 80 would be the surrogate U+D800.
      case 0xED:
        if (a > 0x9F) return false;
        break;
      // F0 8F BF BF would be an overlong U+FFFF.
      case 0xF0:
        if (a < 0x90) return false;
        break;
      // F4 90 80 80 would be U+110000, one past the last code point.
      case 0xF4:
        if (a > 0x8F) return false;
        break;
      default:
        break;
    }
  }
  // Turns down a continuation byte standing as a lead, and C0 and C1, which could only start
  // overlong forms of ASCII.
  if (lead >= 0x80 && lead < 0xC2) return false;
  if (lead > 0xF4) return false;
  return true;
}

// Reads the lead byte before looking at the length, so the range must hold at least one byte.
bool IsLegalUtf8Sequence(const unsigned char* source, const unsigned char* sourceEnd) {
  const int length = TrailingBytes(*source) + 1;
  if (length > sourceEnd - source) return false;
  return IsLegalUtf8(source, length);
}

namespace {

// Shared UTF-8 decoding step: one legal sequence into ch, or a cut-off or an
// ill-formed sequence reported with s left where it was.
ConversionResult ReadUtf8(const unsigned char*& s, const unsigned char* end, char32_t& ch) {
  const int extra = TrailingBytes(*s);
  // The length is tested before legality, so that IsLegalUtf8 never reads past the end. As a
  // result E2 41 at the end of the input counts as cut off, not as ill-formed, because E2 asks for
  // three bytes and only two are there.
  if (extra >= end - s) return sourceExhausted;
  if (!IsLegalUtf8(s, extra + 1)) return sourceIllegal;
  ch = Accumulate(s, extra);
  return conversionOK;
}

}  // namespace

// Ill-formed UTF-8 stops the conversion in lenient mode as well, because ReadUtf8 takes no flags.
// Units written before the stop remain valid, and sourceStart then points at the first byte not
// converted.
ConversionResult ConvertUtf(const char*& sourceStart, const char* sourceEnd, char16_t*& targetStart,
                            char16_t* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const auto* source = reinterpret_cast<const unsigned char*>(sourceStart);
  const auto* end = reinterpret_cast<const unsigned char*>(sourceEnd);
  char16_t* target = targetStart;
  while (source < end) {
    const unsigned char* const start = source;
    char32_t ch;
    if (const ConversionResult read = ReadUtf8(source, end, ch); read != conversionOK) {
      result = read;
      break;
    }
    // Room is checked only after decoding, so bad input is reported ahead of a full target. The
    // read has already moved the cursor, hence the return to start; otherwise a caller resuming
    // with a new buffer would lose this character.
    if (target >= targetEnd) {
      source = start;
      result = targetExhausted;
      break;
    }
    if (ch <= kMaxBmp) {
      if (IsSurrogate(ch)) {
        if (flags == strictConversion) {
          source = start;
          result = sourceIllegal;
          break;
        }
        *target++ = static_cast<char16_t>(kReplacement);
      } else {
        *target++ = static_cast<char16_t>(ch);
      }
    } else if (ch > kMaxLegal) {
      if (flags == strictConversion) {
        source = start;
        result = sourceIllegal;
        break;
      }
      *target++ = static_cast<char16_t>(kReplacement);
    } else {
      // A pair is written whole or not at all, so the output never ends in half a character for
      // lack of room.
      if (targetEnd - target < 2) {
        source = start;
        result = targetExhausted;
        break;
      }
      WriteSurrogatePair(ch, target);
    }
  }
  sourceStart = reinterpret_cast<const char*>(source);
  targetStart = target;
  return result;
}

// Follows the same steps as the UTF-16 target, but a character takes exactly one unit, so a single
// room check is enough.
ConversionResult ConvertUtf(const char*& sourceStart, const char* sourceEnd, char32_t*& targetStart,
                            char32_t* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const auto* source = reinterpret_cast<const unsigned char*>(sourceStart);
  const auto* end = reinterpret_cast<const unsigned char*>(sourceEnd);
  char32_t* target = targetStart;
  while (source < end) {
    const unsigned char* const start = source;
    char32_t ch;
    if (const ConversionResult read = ReadUtf8(source, end, ch); read != conversionOK) {
      result = read;
      break;
    }
    if (target >= targetEnd) {
      source = start;
      result = targetExhausted;
      break;
    }
    if (ch <= kMaxLegal) {
      if (IsSurrogate(ch)) {
        if (flags == strictConversion) {
          source = start;
          result = sourceIllegal;
          break;
        }
        *target++ = kReplacement;
      } else {
        *target++ = ch;
      }
    } else {
      result = sourceIllegal;
      *target++ = kReplacement;
    }
  }
  sourceStart = reinterpret_cast<const char*>(source);
  targetStart = target;
  return result;
}

// A surrogate that lenient mode lets through unpaired is written as three bytes, U+D800 as ED A0
// 80.
ConversionResult ConvertUtf(const char16_t*& sourceStart, const char16_t* sourceEnd, char*& targetStart,
                            char* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const char16_t* source = sourceStart;
  char* target = targetStart;
  while (source < sourceEnd) {
    const char16_t* const start = source;
    char32_t ch;
    result = ReadUtf16(source, sourceEnd, flags, ch);
    if (result != conversionOK) break;
    int n = 3;
    if (ch < 0x110000) {
      n = Utf8Length(ch);
    } else {
      ch = kReplacement;
    }
    // The full length is checked before the first byte is written, and the source goes back to the
    // start of the character, which may be two units.
    if (targetEnd - target < n) {
      source = start;
      result = targetExhausted;
      break;
    }
    WriteUtf8(ch, n, target);
  }
  sourceStart = source;
  targetStart = target;
  return result;
}

// Pairs become one unit; in lenient mode an unpaired surrogate is copied with its value unchanged.
ConversionResult ConvertUtf(const char16_t*& sourceStart, const char16_t* sourceEnd, char32_t*& targetStart,
                            char32_t* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const char16_t* source = sourceStart;
  char32_t* target = targetStart;
  while (source < sourceEnd) {
    const char16_t* const start = source;
    char32_t ch;
    result = ReadUtf16(source, sourceEnd, flags, ch);
    if (result != conversionOK) break;
    if (target >= targetEnd) {
      source = start;
      result = targetExhausted;
      break;
    }
    *target++ = ch;
  }
  sourceStart = source;
  targetStart = target;
  return result;
}

ConversionResult ConvertUtf(const char32_t*& sourceStart, const char32_t* sourceEnd, char*& targetStart,
                            char* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const char32_t* source = sourceStart;
  char* target = targetStart;
  while (source < sourceEnd) {
    char32_t ch = *source++;
    if (flags == strictConversion && IsSurrogate(ch)) {
      --source;
      result = sourceIllegal;
      break;
    }
    // Three bytes is the length of U+FFFD, which stands in for a value that is too large.
    int n = 3;
    if (ch <= kMaxLegal) {
      n = Utf8Length(ch);
    } else {
      ch = kReplacement;
      // The loop carries on after the replacement and the result stays sourceIllegal to the end,
      // unless the target fills up or strict mode stops at a surrogate. A caller can therefore get
      // the complete output together with a failure result.
      result = sourceIllegal;
    }
    if (targetEnd - target < n) {
      --source;
      result = targetExhausted;
      break;
    }
    WriteUtf8(ch, n, target);
  }
  sourceStart = source;
  targetStart = target;
  return result;
}

ConversionResult ConvertUtf(const char32_t*& sourceStart, const char32_t* sourceEnd, char16_t*& targetStart,
                            char16_t* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const char32_t* source = sourceStart;
  char16_t* target = targetStart;
  while (source < sourceEnd) {
    // Checked before reading, so the source needs no step back here; only the later check for a
    // second unit has to undo the read.
    if (target >= targetEnd) {
      result = targetExhausted;
      break;
    }
    const char32_t ch = *source++;
    if (ch <= kMaxBmp) {
      if (IsSurrogate(ch)) {
        if (flags == strictConversion) {
          --source;
          result = sourceIllegal;
          break;
        }
        *target++ = static_cast<char16_t>(kReplacement);
      } else {
        *target++ = static_cast<char16_t>(ch);
      }
    } else if (ch > kMaxLegal) {
      if (flags == strictConversion) {
        result = sourceIllegal;
      } else {
        *target++ = static_cast<char16_t>(kReplacement);
      }
    } else {
      if (targetEnd - target < 2) {
        --source;
        result = targetExhausted;
        break;
      }
      WriteSurrogatePair(ch, target);
    }
  }
  sourceStart = source;
  targetStart = target;
  return result;
}

// ---- Wrappers -----------------------------------------------------------

namespace {

// One lenient pass over [src, src + n) into out, resized to room units first
// and shrunk to what was produced.
template <class Src, class Out>
bool Pass(const Src* src, std::size_t n, Out& out, std::size_t room) {
  // The room must cover the worst case, or the pass ends with targetExhausted. The resize also
  // overwrites out before the source is read, so src must not point into out.
  out.resize(room);
  const Src* s = src;
  auto* t = out.data();
  const ConversionResult r = ConvertUtf(s, src + n, t, out.data() + room, lenientConversion);
  // Done on failure too: out then holds what was converted before the stop.
  out.resize(static_cast<std::size_t>(t - out.data()));
  return r == conversionOK;
}

}  // namespace

// Goes through UTF-32. The second pass runs even when the first fails, so "ab" followed by a byte
// FF answers false with "ab" in out. A code point needs at most two units, which sets the room for
// the second pass.
bool ConvertUtfString(const std::string& utf8, std::u16string& out) {
  std::u32string scratch;
  const bool first = Pass(utf8.data(), utf8.size(), scratch, utf8.size() + 1);
  const bool second = Pass(scratch.data(), scratch.size(), out, 2 * scratch.size() + 1);
  return first && second;
}

bool ConvertUtfString(const std::string& utf8, tqstring& out) {
  std::u16string scratch;
  const bool ok = ConvertUtfString(utf8, scratch);
  out = std::move(scratch);
  return ok;
}

// A sequence has at least one byte, so there are never more code points than bytes.
bool ConvertUtfString(const std::string& utf8, std::u32string& out) {
  return Pass(utf8.data(), utf8.size(), out, utf8.size() + 1);
}

// All or nothing, unlike the overload taking a std::string: on failure out is emptied, not left
// with the part that converted. A count of 0 succeeds with an empty out.
bool ConvertUtfString(const char* utf8, std::size_t count, std::u32string& out) {
  std::u32string scratch;
  if (!Pass(utf8, count, scratch, count)) {
    out.clear();
    return false;
  }
  out = std::move(scratch);
  return true;
}

// Room for one code point only. Text holding more than one answers false, yet out has the first:
// "ab" gives 0x61 and false. Empty text gives -1 and true, and an ill-formed start gives -1 and
// false.
bool ConvertUtfString(const char* utf8, std::size_t count, std::int32_t& out) {
  char32_t cp = 0;
  const char* s = utf8;
  char32_t* t = &cp;
  const ConversionResult r = ConvertUtf(s, utf8 + count, t, &cp + 1, lenientConversion);
  out = t == &cp ? -1 : static_cast<std::int32_t>(cp);
  return r == conversionOK;
}

bool ConvertUtfString(const std::u16string& utf16, std::u32string& out) {
  return Pass(utf16.data(), utf16.size(), out, utf16.size() + 1);
}

// Three bytes per unit is enough: a single unit needs at most three, and a pair needs four against
// the six reserved.
bool ConvertUtfString(const std::u16string& utf16, std::string& out) {
  return Pass(utf16.data(), utf16.size(), out, 3 * utf16.size() + 1);
}

bool ConvertUtfString(const tqstring& utf16, std::string& out) { return ConvertUtfString(utf16.wstr(), out); }

bool ConvertUtfString(const std::u32string& utf32, std::u16string& out) {
  return Pass(utf32.data(), utf32.size(), out, 2 * utf32.size() + 1);
}

bool ConvertUtfString(const std::u32string& utf32, std::string& out) {
  return Pass(utf32.data(), utf32.size(), out, 4 * utf32.size() + 1);
}

// A lone high surrogate answers false and leaves out untouched; a lone low surrogate is passed
// through and answers true.
bool ConvertUtfString(char16_t unit, char32_t& out) {
  const char16_t* s = &unit;
  char32_t* t = &out;
  return ConvertUtf(s, &unit + 1, t, &out + 1, lenientConversion) == conversionOK;
}

// True only when the two units form a pair. Otherwise the second finds no room or is itself a
// cut-off high surrogate, and out keeps the first unit's value.
bool ConvertUtfString(char16_t high, char16_t low, char32_t& out) {
  const char16_t units[2] = {high, low};
  const char16_t* s = units;
  char32_t* t = &out;
  return ConvertUtf(s, units + 2, t, &out + 1, lenientConversion) == conversionOK;
}

bool ConvertUtfString(char16_t unit, std::string& out) { return Pass(&unit, 1, out, 3); }

// Six bytes allow for two unpaired units of three bytes each, so 'A' and 'B' convert here to "AB",
// whereas the code point overload answers false for them.
bool ConvertUtfString(char16_t high, char16_t low, std::string& out) {
  const char16_t units[2] = {high, low};
  return Pass(units, 2, out, 6);
}

// A value above U+10FFFF becomes U+FFFD and answers true; the UTF-8 overload writes the same
// character but answers false.
bool ConvertUtfString(char32_t codepoint, std::u16string& out) {
  out.clear();
  return Pass(&codepoint, 1, out, 2);
}

bool ConvertUtfString(char32_t codepoint, std::string& out) {
  out.clear();
  return Pass(&codepoint, 1, out, 4);
}

}  // namespace detail

// With throwOnFailure false, ill-formed input gives the text up to the first bad sequence, with no
// sign that the rest was dropped.
tqstring from_utf8(const std::string& utf8, bool throwOnFailure) {
  tqstring out;
  if (!detail::ConvertUtfString(utf8, out) && throwOnFailure) {
    throw tqException(0,
                      tqstring(u"misc::from_utf8") + u": " +
                          tqstring("UTF8 -> tqstring conversioned failed (most likely cause: invalid "
                                   "UTF8 sequence)"),
                      nullptr);
  }
  return out;
}

// Runs the same lenient conversion as from_utf8, which already refuses ill-formed UTF-8; the
// difference is that a failure here always throws, with the input added to the message.
tqstring from_utf8_strict(const std::string& utf8) {
  tqstring out;
  if (!detail::ConvertUtfString(utf8, out)) {
    throw tqException(0, tqstring(std::string("Could not decode string as UTF8: ") + utf8), nullptr);
  }
  return out;
}

// The result is not looked at. The lenient pass can only stop at a high surrogate in last place,
// so that one unit is left out and everything before it is returned.
std::string to_utf8(const tqstring& text) {
  std::string out;
  detail::ConvertUtfString(text, out);
  return out;
}

}  // namespace misc
