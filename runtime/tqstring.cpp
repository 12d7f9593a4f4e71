/*
 * Implements a UTF-16 string on top of one std::u16string, adding position, count and length
 * checks in front of the standard calls. Overloads for the different argument types mostly forward
 * to one that checks and does the work, so a change to a rule belongs there. Narrow text takes two
 * routes: byte strings are converted through the platform's code page, while single chars and the
 * std::string append are widened by value. Case mapping goes through the global locale, and stream
 * output through UTF-8.
 */
#include "runtime/tqstring.h"

#include <locale>
#include <ostream>
#include <stdexcept>

#include "platform/codepage.h"
#include "platform/utf8.h"

namespace misc {
namespace {

using size_type = tqstring::size_type;

// A position equal to the size is accepted as the end, so inserting there appends and a substring
// from there is empty. Callers run this before Clamp, which relies on it.
void CheckPos(size_type pos, size_type size) {
  if (pos > size) throw std::out_of_range("invalid string position");
}

// Compares by subtraction, because current + added could wrap around. With max 100 and current 90,
// adding 10 passes and 11 throws. current must not exceed max.
void CheckGrowth(size_type current, size_type added, size_type max) {
  if (added > max - current) throw std::length_error("string too long");
}

// Needs pos <= size, or size - pos wraps. For size 5 and pos 3, a count of npos becomes 2 and a
// count of 1 stays 1.
size_type Clamp(size_type pos, size_type count, size_type size) {
  return count > size - pos ? size - pos : count;
}

// char_traits::compare promises a sign and no particular value; this reduces it to the -1, 0 or 1
// that compare returns.
int Sign(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

// The common length decides first, then the shorter text sorts lower: "ab" against "abc" is equal
// over 2 units and gives -1. The order is by unit, not by code point, so a surrogate pair sorts
// below U+FF01.
int CompareUnits(const char16_t* a, size_type na, const char16_t* b, size_type nb) {
  const size_type n = na < nb ? na : nb;
  const int r = std::char_traits<char16_t>::compare(a, b, n);
  if (r != 0) return Sign(r);
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

// A char taken as a signed byte, converted by integer conversion.
char16_t Widen(char c) { return static_cast<char16_t>(static_cast<signed char>(c)); }

// Null or empty input never reaches the platform call. The count goes along explicitly, unlike the
// -1 that from_ansi passes for terminated text.
std::u16string AnsiBytes(const char* bytes, size_type count) {
  if (bytes == nullptr || count == 0) return std::u16string();
  return tq::platform::AnsiToWide(bytes, static_cast<std::ptrdiff_t>(count));
}

// Lets a tqstring argument end where a C string would: the units a, b, NUL, c count as 2.
size_type NulLength(const std::u16string& s) {
  const size_type n = s.find(u'\0');
  return n == std::u16string::npos ? s.size() : n;
}

}  // namespace

// The largest size_type value, equal to std::u16string::npos, so search results pass through
// unchanged. It is a constant initialization, so static objects elsewhere can use it during their
// own construction.
const tqstring::size_type tqstring::npos = static_cast<size_type>(-1);

// A count of npos takes the rest of s from pos on.
tqstring::tqstring(const std::u16string& s, size_type pos, size_type count) {
  CheckPos(pos, s.size());
  text.assign(s, pos, Clamp(pos, count, s.size()));
}
tqstring::tqstring(const char16_t* s) : text(s) {}
tqstring::tqstring(const char16_t* s, size_type count) : text(s, count) {}
tqstring::tqstring(size_type count, char16_t c) {
  CheckGrowth(0, count, text.max_size());
  text.assign(count, c);
}
// The char is widened by value: byte 0xE9 becomes unit 0xFFE9, whereas the constructors from byte
// strings go through the code page.
tqstring::tqstring(size_type count, char c) : tqstring(count, Widen(c)) {}
// A null pointer gives an empty string, since from_ansi tests for it. The text is moved out of the
// temporary.
tqstring::tqstring(const char* s) : text(from_ansi(s, -1).text) {}
// Counts beyond the range of int go to the code page whole, not truncated.
tqstring::tqstring(const char* s, size_type count) : text(AnsiBytes(s, count)) {}
tqstring::tqstring(const std::string& s) : text(AnsiBytes(s.data(), s.size())) {}
tqstring::~tqstring() = default;

tqstring& tqstring::operator=(const tqstring& other) {
  if (this != &other) text = other.text;
  return *this;
}
tqstring& tqstring::operator=(tqstring&& other) noexcept {
  // Without this test a self-move would end in the clear below and lose the text.
  if (this != &other) {
    text = std::move(other.text);
    // The standard leaves a moved-from string unspecified; clearing makes it reliably empty.
    other.text.clear();
  }
  return *this;
}
tqstring& tqstring::operator=(const std::u16string& s) {
  // wstr() hands out the member itself, so s can be this string's own text.
  if (&text != &s) text = s;
  return *this;
}
tqstring& tqstring::operator=(std::u16string&& s) noexcept {
  if (&text != &s) {
    text = std::move(s);
    s.clear();
  }
  return *this;
}
tqstring& tqstring::operator=(const char16_t* s) {
  text = s;
  return *this;
}
tqstring& tqstring::operator=(char16_t c) {
  text.assign(1, c);
  return *this;
}
tqstring& tqstring::operator=(char c) {
  text.assign(1, Widen(c));
  return *this;
}
tqstring& tqstring::operator=(const char* s) {
  // Converting into a temporary first keeps the old text if the conversion throws. Null gives an
  // empty string.
  tqstring tmp(s);
  text = std::move(tmp.text);
  return *this;
}

tqstring::operator std::string() const { return to_ansi(*this); }

tqstring::reference tqstring::at(size_type pos) {
  // Stricter than CheckPos: a position equal to the size names no unit and throws as well.
  if (pos >= text.size()) throw std::out_of_range("invalid string position");
  return text[pos];
}
tqstring::const_reference tqstring::at(size_type pos) const {
  if (pos >= text.size()) throw std::out_of_range("invalid string position");
  return text[pos];
}

void tqstring::reserve(size_type n) {
  if (n > text.max_size()) throw std::length_error("string too long");
  text.reserve(n);
}
// The added units are NULs and count towards the size.
void tqstring::resize(size_type n) { resize(n, char16_t(0)); }
void tqstring::resize(size_type n, char16_t c) {
  if (n > text.max_size()) throw std::length_error("string too long");
  text.resize(n, c);
}
void tqstring::resize(size_type n, char c) { resize(n, Widen(c)); }

tqstring& tqstring::append(const tqstring& s) { return append(s.text); }
tqstring& tqstring::append(const std::u16string& s) {
  CheckGrowth(text.size(), s.size(), text.max_size());
  text.append(s);
  return *this;
}
tqstring& tqstring::append(const tqstring& s, size_type pos, size_type count) {
  return append(s.text, pos, count);
}
// The growth check must come after the clamp. The default count is npos, which would fail it even
// when s has a single unit.
tqstring& tqstring::append(const std::u16string& s, size_type pos, size_type count) {
  CheckPos(pos, s.size());
  count = Clamp(pos, count, s.size());
  CheckGrowth(text.size(), count, text.max_size());
  text.append(s, pos, count);
  return *this;
}
tqstring& tqstring::append(const char16_t* s) { return append(s, traits_type::length(s)); }
tqstring& tqstring::append(const char16_t* s, size_type count) {
  CheckGrowth(text.size(), count, text.max_size());
  text.append(s, count);
  return *this;
}
tqstring& tqstring::append(size_type count, char16_t c) {
  CheckGrowth(text.size(), count, text.max_size());
  text.append(count, c);
  return *this;
}
tqstring& tqstring::append(const std::string& s, size_type pos, size_type count) {
  CheckPos(pos, s.size());
  count = Clamp(pos, count, s.size());
  CheckGrowth(text.size(), count, text.max_size());
  // One reservation covers the loop, so the push_back calls need no further allocation.
  text.reserve(text.size() + count);
  for (size_type i = 0; i < count; ++i) text.push_back(Widen(s[pos + i]));
  return *this;
}

tqstring& tqstring::assign(const tqstring& s) { return *this = s; }
tqstring& tqstring::assign(const std::u16string& s) { return *this = s; }
tqstring& tqstring::assign(const tqstring& s, size_type pos, size_type count) {
  return assign(s.text, pos, count);
}
tqstring& tqstring::assign(const std::u16string& s, size_type pos, size_type count) {
  CheckPos(pos, s.size());
  // The part is built aside and swapped in, so s may be this string's own text: "abcde" with pos 1
  // and count 3 becomes "bcd". If the allocation throws, the old text stays.
  std::u16string tmp(s, pos, Clamp(pos, count, s.size()));
  text.swap(tmp);
  return *this;
}
tqstring& tqstring::assign(const char16_t* s) {
  text.assign(s);
  return *this;
}
tqstring& tqstring::assign(const char16_t* s, size_type count) {
  text.assign(s, count);
  return *this;
}
tqstring& tqstring::assign(size_type count, char16_t c) {
  CheckGrowth(0, count, text.max_size());
  text.assign(count, c);
  return *this;
}

tqstring& tqstring::insert(size_type pos, const tqstring& s) { return insert(pos, s.text); }
tqstring& tqstring::insert(size_type pos, const std::u16string& s) { return insert(pos, s.data(), s.size()); }
tqstring& tqstring::insert(size_type pos, const tqstring& s, size_type spos, size_type count) {
  return insert(pos, s.text, spos, count);
}
// pos refers to this string and spos to s, so each is checked against its own size. Inserting
// "xyz" from spos 1 at position 3 of "abc" clamps the count to 2 and gives "abcyz".
tqstring& tqstring::insert(size_type pos, const std::u16string& s, size_type spos, size_type count) {
  CheckPos(pos, text.size());
  CheckPos(spos, s.size());
  count = Clamp(spos, count, s.size());
  CheckGrowth(text.size(), count, text.max_size());
  text.insert(pos, s, spos, count);
  return *this;
}
tqstring& tqstring::insert(size_type pos, const char16_t* s) {
  return insert(pos, s, traits_type::length(s));
}
tqstring& tqstring::insert(size_type pos, const char16_t* s, size_type count) {
  CheckPos(pos, text.size());
  CheckGrowth(text.size(), count, text.max_size());
  text.insert(pos, s, count);
  return *this;
}
tqstring& tqstring::insert(size_type pos, size_type count, char16_t c) {
  CheckPos(pos, text.size());
  CheckGrowth(text.size(), count, text.max_size());
  text.insert(pos, count, c);
  return *this;
}

// At pos equal to the size nothing is erased; with a count of npos the whole tail goes.
tqstring& tqstring::erase(size_type pos, size_type count) {
  CheckPos(pos, text.size());
  text.erase(pos, Clamp(pos, count, text.size()));
  return *this;
}

tqstring& tqstring::replace(size_type pos, size_type count, const tqstring& s) {
  return replace(pos, count, s.text.data(), s.text.size());
}
tqstring& tqstring::replace(size_type pos, size_type count, const std::u16string& s) {
  return replace(pos, count, s.data(), s.size());
}
tqstring& tqstring::replace(size_type pos, size_type count, const tqstring& s, size_type spos,
                            size_type scount) {
  return replace(pos, count, s.text, spos, scount);
}
tqstring& tqstring::replace(size_type pos, size_type count, const std::u16string& s, size_type spos,
                            size_type scount) {
  // Must precede the pointer arithmetic below, which is valid only for spos up to the size.
  CheckPos(spos, s.size());
  return replace(pos, count, s.data() + spos, Clamp(spos, scount, s.size()));
}
tqstring& tqstring::replace(size_type pos, size_type count, const char16_t* s) {
  return replace(pos, count, s, traits_type::length(s));
}
// The other pointer and string forms end here; the fill form below follows the same steps.
tqstring& tqstring::replace(size_type pos, size_type count, const char16_t* s, size_type scount) {
  CheckPos(pos, text.size());
  count = Clamp(pos, count, text.size());
  // The replaced units leave, so room is measured without them. In a text of 10 units, pos 8 and
  // count 5 clamp to 2, and growth starts from 8.
  CheckGrowth(text.size() - count, scount, text.max_size());
  text.replace(pos, count, s, scount);
  return *this;
}
tqstring& tqstring::replace(size_type pos, size_type count, size_type n, char16_t c) {
  CheckPos(pos, text.size());
  count = Clamp(pos, count, text.size());
  CheckGrowth(text.size() - count, n, text.max_size());
  text.replace(pos, count, n, c);
  return *this;
}
// The iterator forms share the positional checks.
tqstring& tqstring::replace(const_iterator first, const_iterator last, const tqstring& s) {
  // Both iterators must belong to this string, first not after last, because their distances
  // become the position and count.
  return replace(first - text.cbegin(), last - first, s.text.data(), s.text.size());
}
tqstring& tqstring::replace(const_iterator first, const_iterator last, const std::u16string& s) {
  return replace(first - text.cbegin(), last - first, s.data(), s.size());
}
tqstring& tqstring::replace(const_iterator first, const_iterator last, const char16_t* s) {
  return replace(first - text.cbegin(), last - first, s, traits_type::length(s));
}
tqstring& tqstring::replace(const_iterator first, const_iterator last, const char16_t* s, size_type n) {
  return replace(first - text.cbegin(), last - first, s, n);
}
tqstring& tqstring::replace(const_iterator first, const_iterator last, size_type n, char16_t c) {
  return replace(first - text.cbegin(), last - first, n, c);
}

// The iterator is not checked and must point into this string. The result points at the first
// inserted unit, or at the given place for a count of 0. A reallocation invalidates the iterators
// held before.
tqstring::iterator tqstring::insert(const_iterator it, size_type count, char16_t c) {
  CheckGrowth(text.size(), count, text.max_size());
  return text.insert(it, count, c);
}

void tqstring::push_back(char16_t c) {
  CheckGrowth(text.size(), 1, text.max_size());
  text.push_back(c);
}

// Writes no terminator. dest needs room for the smaller of count and size() - pos, and the number
// of units written is returned.
tqstring::size_type tqstring::copy(char16_t* dest, size_type count, size_type pos) const {
  CheckPos(pos, text.size());
  return text.copy(dest, count, pos);
}

int tqstring::compare(const tqstring& s) const noexcept {
  return CompareUnits(text.data(), text.size(), s.text.data(), s.text.size());
}
int tqstring::compare(const std::u16string& s) const noexcept {
  return CompareUnits(text.data(), text.size(), s.data(), s.size());
}
// The pointer's text ends at its first NUL while this string counts in full, so the units a, NUL,
// b compare greater than u"a".
int tqstring::compare(const char16_t* s) const {
  return CompareUnits(text.data(), text.size(), s, traits_type::length(s));
}
int tqstring::compare(size_type pos, size_type count, const tqstring& s) const {
  return compare(pos, count, s.text.data(), s.text.size());
}
int tqstring::compare(size_type pos, size_type count, const std::u16string& s) const {
  return compare(pos, count, s.data(), s.size());
}
int tqstring::compare(size_type pos, size_type count, const tqstring& s, size_type spos,
                      size_type scount) const {
  return compare(pos, count, s.text, spos, scount);
}
// Each range is checked and clamped on its own. For "abcd", compare(1, 2, "xbc", 1) sets "bc"
// against "bc" and gives 0.
int tqstring::compare(size_type pos, size_type count, const std::u16string& s, size_type spos,
                      size_type scount) const {
  CheckPos(pos, text.size());
  CheckPos(spos, s.size());
  return CompareUnits(text.data() + pos, Clamp(pos, count, text.size()), s.data() + spos,
                      Clamp(spos, scount, s.size()));
}
int tqstring::compare(size_type pos, size_type count, const char16_t* s) const {
  return compare(pos, count, s, traits_type::length(s));
}
int tqstring::compare(size_type pos, size_type count, const char16_t* s, size_type n) const {
  CheckPos(pos, text.size());
  return CompareUnits(text.data() + pos, Clamp(pos, count, text.size()), s, n);
}

// At pos equal to the size the result is empty, not an error.
tqstring tqstring::substr(size_type pos, size_type count) const {
  CheckPos(pos, text.size());
  return tqstring(text.substr(pos, Clamp(pos, count, text.size())));
}

bool tqstring::StartsWith(const tqstring& prefix) const {
  const size_type n = NulLength(prefix.text);
  // The length test comes first, so the comparison cannot read past the end of this text.
  return n <= text.size() && traits_type::compare(text.data(), prefix.text.data(), n) == 0;
}
bool tqstring::StartsWith(const char16_t* prefix) const {
  const size_type n = traits_type::length(prefix);
  return n <= text.size() && traits_type::compare(text.data(), prefix, n) == 0;
}
bool tqstring::EndsWith(const tqstring& suffix) const {
  const size_type n = NulLength(suffix.text);
  // n <= size() also keeps the offset from wrapping. "report.txt" has 10 units and ".txt" 4, so
  // the comparison starts at unit 6.
  return n <= text.size() && traits_type::compare(text.data() + text.size() - n, suffix.text.data(), n) == 0;
}
bool tqstring::EndsWith(const char16_t* suffix) const {
  const size_type n = traits_type::length(suffix);
  return n <= text.size() && traits_type::compare(text.data() + text.size() - n, suffix, n) == 0;
}

// Works on a copy, so both operands stay as they are and append supplies the length check.
tqstring operator+(const tqstring& a, const tqstring& b) {
  tqstring r(a);
  r.append(b);
  return r;
}
tqstring operator+(const tqstring& a, const char16_t* b) {
  tqstring r(a);
  r.append(b);
  return r;
}
tqstring operator+(const char16_t* a, const tqstring& b) {
  tqstring r(a);
  r.append(b);
  return r;
}
tqstring operator+(const tqstring& a, char16_t b) {
  tqstring r(a);
  r.push_back(b);
  return r;
}

namespace {
// Platform wide characters hold one UTF-16 unit each; the global locale's
// ctype<wchar_t> decides the mapping, unit by unit.
template <bool kUpper>
void MapCase(tqstring& s) {
  // One unit goes in and one comes out, so a mapping that changes the length, such as sharp s to
  // SS, cannot happen here. The halves of a surrogate pair are looked up separately.
  for (auto& unit : s) {
    // A copy of the global locale as it is now. It must stay alive while the facet reference is in
    // use.
    const std::locale loc;
    const auto& facet = std::use_facet<std::ctype<wchar_t>>(loc);
    const wchar_t w = static_cast<wchar_t>(unit);
    const wchar_t m = kUpper ? facet.toupper(w) : facet.tolower(w);
    // A mapping outside the 16-bit range cannot be held by one unit.
    if (static_cast<unsigned long>(m) <= 0xFFFF) unit = static_cast<char16_t>(m);
  }
}
}  // namespace

void ToLower(tqstring& s) { MapCase<false>(s); }
void ToUpper(tqstring& s) { MapCase<true>(s); }

// Any negative count means NUL-terminated, not just -1. The null and zero tests come first, so
// neither reaches the platform.
tqstring from_ansi(const char* bytes, int count) {
  if (bytes == nullptr || count == 0) return tqstring();
  if (count < 0) return tqstring(tq::platform::AnsiToWide(bytes, -1));
  return tqstring(AnsiBytes(bytes, static_cast<size_type>(count)));
}

std::string to_ansi(const tqstring& s) { return tq::platform::WideToAnsi(s.data(), s.size()); }

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// tqstring. Quotes inside the text are not escaped.
void PrintTo(const tqstring& s, std::ostream* os) {
  *os << '"' << tq::platform::Utf16ToUtf8Lossy(s.view()) << '"';
}

std::ostream& operator<<(std::ostream& os, const tqstring& s) {
  return os << tq::platform::Utf16ToUtf8Lossy(s.view());
}

}  // namespace misc
