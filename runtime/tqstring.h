// misc::tqstring: the text type of every interface. UTF-16 code units, the
// whole interface of the standard wide string, plus narrow conversions in the
// ANSI code page and prefix/suffix tests.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

#include "runtime/export.h"

namespace misc {

// A value type whose whole content is one UTF-16 string. Units are stored without validation, so
// lone surrogates and embedded NULs can occur, and sizes and positions count units, not
// characters. The implicit constructors and conversions let it stand in for standard strings and
// literals in calls.
class TQ_API tqstring {
 public:
  using traits_type = std::char_traits<char16_t>;
  using value_type = char16_t;
  using allocator_type = std::u16string::allocator_type;
  using size_type = std::u16string::size_type;
  using difference_type = std::u16string::difference_type;
  using reference = char16_t&;
  using const_reference = const char16_t&;
  using pointer = char16_t*;
  using const_pointer = const char16_t*;
  using iterator = std::u16string::iterator;
  using const_iterator = std::u16string::const_iterator;
  using reverse_iterator = std::u16string::reverse_iterator;
  using const_reverse_iterator = std::u16string::const_reverse_iterator;

  // As a count it means up to the end, as a search result not found, and as the start of a
  // backward search the last unit.
  static const size_type npos;

  // Construction.
  tqstring() = default;
  // Copies just the text; the second member starts empty in each new object.
  tqstring(const tqstring& other) : text(other.text) {}
  // Clearing guarantees an empty source, which the standard's move alone does not promise.
  tqstring(tqstring&& other) noexcept : text(std::move(other.text)) { other.text.clear(); }
  tqstring(const std::u16string& s) : text(s) {}
  // Takes over the buffer but does not clear s, so the caller must not rely on its content
  // afterwards. The matching assignment does clear it.
  tqstring(std::u16string&& s) noexcept : text(std::move(s)) {}
  tqstring(const std::u16string& s, size_type pos, size_type count = npos);
  // Needs a non-null pointer to NUL-terminated text. The constructor from const char* differs in
  // that it accepts null.
  tqstring(const char16_t* s);
  // Takes exactly count units, NULs included.
  tqstring(const char16_t* s, size_type count);
  tqstring(size_type count, char16_t c);
  tqstring(size_type count, char c);
  tqstring(const char* s);
  tqstring(const char* s, size_type count);
  tqstring(const std::string& s);
  // The second template parameter removes this constructor for types that are not iterators, so a
  // pair of integers cannot land here. Elements convert to char16_t one by one; a range of chars
  // is not decoded through the code page.
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  tqstring(It first, It last) : text(first, last) {}
  // Braces prefer this constructor: tqstring{3, u'x'} holds the two units 3 and x, while
  // parentheses give three times x.
  tqstring(std::initializer_list<char16_t> il) : text(il) {}
  ~tqstring();

  // Assignment.
  tqstring& operator=(const tqstring& other);
  tqstring& operator=(tqstring&& other) noexcept;
  tqstring& operator=(const std::u16string& s);
  tqstring& operator=(std::u16string&& s) noexcept;
  tqstring& operator=(const char16_t* s);
  // The single-unit forms replace the whole text with one unit, even when that unit is NUL.
  tqstring& operator=(char16_t c);
  tqstring& operator=(char c);
  tqstring& operator=(const char* s);

  // Conversions out.
  operator std::u16string() const& { return text; }
  // On a temporary the buffer is handed over instead of copied.
  operator std::u16string() && { return std::move(text); }
  // Implicit and dependent on the ANSI code page, so the bytes can differ between systems for the
  // same text.
  operator std::string() const;
  // A borrowed view: changing or destroying the string invalidates it. Embedded NULs are part of
  // it.
  std::u16string_view view() const noexcept { return text; }
  // Refers to the member itself, not to a copy, and follows later changes.
  const std::u16string& wstr() const noexcept { return text; }

  // Access.
  reference operator[](size_type pos) { return text[pos]; }
  // Not range-checked. Reading at size() gives the NUL terminator; anything beyond is undefined,
  // and at() is the checked form.
  const_reference operator[](size_type pos) const { return text[pos]; }
  reference at(size_type pos);
  const_reference at(size_type pos) const;
  // front and back need a non-empty string.
  reference front() { return text.front(); }
  const_reference front() const { return text.front(); }
  reference back() { return text.back(); }
  const_reference back() const { return text.back(); }
  // A reader that stops at NUL sees less than size() units when the text has one inside.
  const char16_t* c_str() const noexcept { return text.c_str(); }
  const char16_t* data() const noexcept { return text.data(); }
  // Writing through this pointer cannot change the size, and the terminator after the last unit
  // must stay NUL.
  char16_t* data() noexcept { return text.data(); }
  // Iterators follow the rules of std::u16string: an operation that reallocates invalidates them.
  iterator begin() noexcept { return text.begin(); }
  const_iterator begin() const noexcept { return text.begin(); }
  iterator end() noexcept { return text.end(); }
  const_iterator end() const noexcept { return text.end(); }
  const_iterator cbegin() const noexcept { return text.cbegin(); }
  const_iterator cend() const noexcept { return text.cend(); }
  reverse_iterator rbegin() noexcept { return text.rbegin(); }
  const_reverse_iterator rbegin() const noexcept { return text.rbegin(); }
  reverse_iterator rend() noexcept { return text.rend(); }
  const_reverse_iterator rend() const noexcept { return text.rend(); }

  // Size.
  size_type size() const noexcept { return text.size(); }
  // A character outside the basic plane counts as 2.
  size_type length() const noexcept { return text.length(); }
  bool empty() const noexcept { return text.empty(); }
  size_type capacity() const noexcept { return text.capacity(); }
  size_type max_size() const noexcept { return text.max_size(); }
  void reserve(size_type n = 0);
  void resize(size_type n);
  // Growing fills with c; shrinking cuts the tail and ignores c.
  void resize(size_type n, char16_t c);
  // Widens c as a signed byte, like the fill constructor for char.
  void resize(size_type n, char c);
  void clear() noexcept { text.clear(); }
  void shrink_to_fit() { text.shrink_to_fit(); }
  allocator_type get_allocator() const noexcept { return text.get_allocator(); }

  // Modification.
  tqstring& operator+=(const tqstring& s) { return append(s); }
  // A narrow literal matches the tqstring overload through its constructor, so += "abc" goes
  // through the code page.
  tqstring& operator+=(const std::u16string& s) { return append(s); }
  tqstring& operator+=(const char16_t* s) { return append(s); }
  tqstring& operator+=(char16_t c) {
    push_back(c);
    return *this;
  }

  tqstring& append(const tqstring& s);
  tqstring& append(const std::u16string& s);
  // pos and count select a part of s, not a place in this string.
  tqstring& append(const tqstring& s, size_type pos, size_type count = npos);
  tqstring& append(const std::u16string& s, size_type pos, size_type count = npos);
  tqstring& append(const char16_t* s);
  tqstring& append(const char16_t* s, size_type count);
  tqstring& append(size_type count, char16_t c);
  // Appends bytes widened one by one (no code-page conversion).
  tqstring& append(const std::string& s, size_type pos, size_type count);
  // The iterator test keeps append(3, 65) with the fill overload, which adds three units of value
  // 65. The range forms leave the length limit to std::u16string.
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  tqstring& append(It first, It last) {
    text.append(first, last);
    return *this;
  }

  tqstring& assign(const tqstring& s);
  // Leaves s empty, as move assignment does.
  tqstring& assign(tqstring&& s) noexcept { return *this = std::move(s); }
  tqstring& assign(const std::u16string& s);
  tqstring& assign(const tqstring& s, size_type pos, size_type count = npos);
  tqstring& assign(const std::u16string& s, size_type pos, size_type count = npos);
  tqstring& assign(const char16_t* s);
  tqstring& assign(const char16_t* s, size_type count);
  tqstring& assign(size_type count, char16_t c);
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  tqstring& assign(It first, It last) {
    text.assign(first, last);
    return *this;
  }

  tqstring& insert(size_type pos, const tqstring& s);
  tqstring& insert(size_type pos, const std::u16string& s);
  tqstring& insert(size_type pos, const tqstring& s, size_type spos, size_type count = npos);
  tqstring& insert(size_type pos, const std::u16string& s, size_type spos, size_type count = npos);
  tqstring& insert(size_type pos, const char16_t* s);
  tqstring& insert(size_type pos, const char16_t* s, size_type count);
  tqstring& insert(size_type pos, size_type count, char16_t c);
  // Returns the position of the new unit, which stays usable after a reallocation; the iterator
  // passed in may not.
  iterator insert(const_iterator it, char16_t c) { return insert(it, 1, c); }
  iterator insert(const_iterator it, size_type count, char16_t c);
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  iterator insert(const_iterator it, It first, It last) {
    return text.insert(it, first, last);
  }

  // Without arguments this empties the string.
  tqstring& erase(size_type pos = 0, size_type count = npos);
  // The result points at the unit after the erased one, so a loop that erases continues from it.
  // The iterator must not be end().
  iterator erase(const_iterator it) { return text.erase(it); }
  iterator erase(const_iterator first, const_iterator last) { return text.erase(first, last); }

  // The removed and inserted lengths are independent: replacing 2 units at 1 in "abcd" with "xyz"
  // gives "axyzd".
  tqstring& replace(size_type pos, size_type count, const tqstring& s);
  tqstring& replace(size_type pos, size_type count, const std::u16string& s);
  tqstring& replace(size_type pos, size_type count, const tqstring& s, size_type spos,
                    size_type scount = npos);
  tqstring& replace(size_type pos, size_type count, const std::u16string& s, size_type spos,
                    size_type scount = npos);
  tqstring& replace(size_type pos, size_type count, const char16_t* s);
  tqstring& replace(size_type pos, size_type count, const char16_t* s, size_type scount);
  // count units go out and n copies of c come in: replace(1, 2, 3, u'x') turns "abcd" into
  // "axxxd".
  tqstring& replace(size_type pos, size_type count, size_type n, char16_t c);
  tqstring& replace(const_iterator first, const_iterator last, const tqstring& s);
  tqstring& replace(const_iterator first, const_iterator last, const std::u16string& s);
  tqstring& replace(const_iterator first, const_iterator last, const char16_t* s);
  tqstring& replace(const_iterator first, const_iterator last, const char16_t* s, size_type n);
  tqstring& replace(const_iterator first, const_iterator last, size_type n, char16_t c);

  void push_back(char16_t c);
  // Needs a non-empty string.
  void pop_back() { text.pop_back(); }
  // Exchanging the text is enough, because the other member is empty on both sides.
  void swap(tqstring& other) noexcept { text.swap(other.text); }
  // Trades content with a standard string without copying units.
  void swap(std::u16string& other) noexcept { text.swap(other); }

  size_type copy(char16_t* dest, size_type count, size_type pos = 0) const;

  // Search: a miss answers npos.
  size_type find(const tqstring& s, size_type pos = 0) const noexcept { return text.find(s.text, pos); }
  // pos is the first index at which a match may start. An empty s is found at pos itself while pos
  // <= size(), so "abc" gives 3 for pos 3 and npos for pos 4.
  size_type find(const std::u16string& s, size_type pos = 0) const noexcept { return text.find(s, pos); }
  // The start position comes before the length n. Exactly n units of s are searched for, NULs
  // included.
  size_type find(const char16_t* s, size_type pos, size_type n) const { return text.find(s, pos, n); }
  size_type find(const char16_t* s, size_type pos = 0) const { return text.find(s, pos); }
  size_type find(char16_t c, size_type pos = 0) const noexcept { return text.find(c, pos); }
  // pos is the last index at which a match may start, not where it ends: in "abcabc", searching
  // for "abc" from 2 gives 0, and from npos 3.
  size_type rfind(const tqstring& s, size_type pos = npos) const noexcept { return text.rfind(s.text, pos); }
  size_type rfind(const std::u16string& s, size_type pos = npos) const noexcept { return text.rfind(s, pos); }
  size_type rfind(const char16_t* s, size_type pos, size_type n) const { return text.rfind(s, pos, n); }
  size_type rfind(const char16_t* s, size_type pos = npos) const { return text.rfind(s, pos); }
  size_type rfind(char16_t c, size_type pos = npos) const noexcept { return text.rfind(c, pos); }
// Generates the same five overloads for each set search. defpos is the default start: 0 for the
// forward searches, npos for the backward ones.
#define TQSTRING_SEARCH(name, defpos)                                                                  \
  size_type name(const tqstring& s, size_type pos = defpos) const noexcept {                           \
    return text.name(s.text, pos);                                                                     \
  }                                                                                                    \
  size_type name(const std::u16string& s, size_type pos = defpos) const noexcept {                     \
    return text.name(s, pos);                                                                          \
  }                                                                                                    \
  size_type name(const char16_t* s, size_type pos, size_type n) const { return text.name(s, pos, n); } \
  size_type name(const char16_t* s, size_type pos = defpos) const { return text.name(s, pos); }        \
  size_type name(char16_t c, size_type pos = defpos) const noexcept { return text.name(c, pos); }
  // The argument is a set of units, not a sequence: "key=value" searched for the first of "=:"
  // gives 3. The not_of forms look for a unit outside the set, so find_last_not_of with a space
  // gives 1 for "ab" followed by blanks.
  TQSTRING_SEARCH(find_first_of, 0)
  TQSTRING_SEARCH(find_last_of, npos)
  TQSTRING_SEARCH(find_first_not_of, 0)
  TQSTRING_SEARCH(find_last_not_of, npos)
#undef TQSTRING_SEARCH

  // Comparison by unsigned 16-bit unit: -1, 0 or 1.
  int compare(const tqstring& s) const noexcept;
  int compare(const std::u16string& s) const noexcept;
  int compare(const char16_t* s) const;
  // pos and count cut a part out of this string; a count past the end is shortened, and a pos past
  // the end throws.
  int compare(size_type pos, size_type count, const tqstring& s) const;
  int compare(size_type pos, size_type count, const std::u16string& s) const;
  int compare(size_type pos, size_type count, const tqstring& s, size_type spos,
              size_type scount = npos) const;
  int compare(size_type pos, size_type count, const std::u16string& s, size_type spos,
              size_type scount = npos) const;
  int compare(size_type pos, size_type count, const char16_t* s) const;
  // n is taken as given, so s needs n readable units but no terminator.
  int compare(size_type pos, size_type count, const char16_t* s, size_type n) const;

  // Returns an independent copy; later changes to either string do not affect the other.
  tqstring substr(size_type pos = 0, size_type count = npos) const;

  // The argument counts up to its first NUL; an empty one always matches.
  bool StartsWith(const tqstring& prefix) const;
  // The pointer must not be null, and its NUL sets the length compared.
  bool StartsWith(const char16_t* prefix) const;
  bool EndsWith(const tqstring& suffix) const;
  bool EndsWith(const char16_t* suffix) const;

 private:
  // The sole content of the string; comparison, hashing and conversion read nothing else.
  std::u16string text;
  // Removing it would change the size of tqstring for code already built against the class.
  // Copies, moves and swaps leave it alone.
  std::string narrow;  // kept for layout; always empty
};

// Each + builds a new string; += extends the left one in place. A narrow literal on either side is
// converted by the tqstring constructor.
TQ_API tqstring operator+(const tqstring& a, const tqstring& b);
TQ_API tqstring operator+(const tqstring& a, const char16_t* b);
TQ_API tqstring operator+(const char16_t* a, const tqstring& b);
TQ_API tqstring operator+(const tqstring& a, char16_t b);

// Exact comparisons (by code unit).
inline bool operator==(const tqstring& a, const tqstring& b) noexcept { return a.view() == b.view(); }
inline bool operator!=(const tqstring& a, const tqstring& b) noexcept { return !(a == b); }
// char_traits<char16_t> compares units as unsigned values, so the result agrees with compare() <
// 0.
inline bool operator<(const tqstring& a, const tqstring& b) noexcept { return a.view() < b.view(); }
// This operator and the two after it derive from <, so a change of order is made in one place.
inline bool operator>(const tqstring& a, const tqstring& b) noexcept { return b < a; }
inline bool operator<=(const tqstring& a, const tqstring& b) noexcept { return !(b < a); }
inline bool operator>=(const tqstring& a, const tqstring& b) noexcept { return !(a < b); }
// Compares with the standard string directly, without copying it into a temporary tqstring.
inline bool operator==(const tqstring& a, const std::u16string& b) noexcept { return a.view() == b; }
inline bool operator==(const std::u16string& a, const tqstring& b) noexcept { return b == a; }
inline bool operator!=(const tqstring& a, const std::u16string& b) noexcept { return !(a == b); }
inline bool operator!=(const std::u16string& a, const tqstring& b) noexcept { return !(b == a); }
// The pointer must not be null. Its text ends at the first NUL, so a tqstring with units after a
// NUL never equals it.
inline bool operator==(const tqstring& a, const char16_t* b) { return a.view() == std::u16string_view(b); }
inline bool operator==(const char16_t* a, const tqstring& b) { return b == a; }
inline bool operator!=(const tqstring& a, const char16_t* b) { return !(a == b); }
inline bool operator!=(const char16_t* a, const tqstring& b) { return !(b == a); }
inline bool operator<(const tqstring& a, const std::u16string& b) noexcept { return a.view() < b; }
// Has to stand before the operators that call it with swapped operands. Declared later, those
// calls would pick the tqstring overload and build a temporary.
inline bool operator<(const std::u16string& a, const tqstring& b) noexcept { return a < b.view(); }
inline bool operator>(const tqstring& a, const std::u16string& b) noexcept { return b < a; }
inline bool operator>(const std::u16string& a, const tqstring& b) noexcept { return b < a; }
inline bool operator<=(const tqstring& a, const std::u16string& b) noexcept { return !(b < a); }
inline bool operator<=(const std::u16string& a, const tqstring& b) noexcept { return !(b < a); }
inline bool operator>=(const tqstring& a, const std::u16string& b) noexcept { return !(a < b); }
inline bool operator>=(const std::u16string& a, const tqstring& b) noexcept { return !(a < b); }
inline bool operator<(const tqstring& a, const char16_t* b) { return a.view() < std::u16string_view(b); }
// As above, declared ahead of the mirrored forms so that they compare through views.
inline bool operator<(const char16_t* a, const tqstring& b) { return std::u16string_view(a) < b.view(); }
inline bool operator>(const tqstring& a, const char16_t* b) { return b < a; }
inline bool operator>(const char16_t* a, const tqstring& b) { return b < a; }
inline bool operator<=(const tqstring& a, const char16_t* b) { return !(b < a); }
inline bool operator<=(const char16_t* a, const tqstring& b) { return !(b < a); }
inline bool operator>=(const tqstring& a, const char16_t* b) { return !(a < b); }
inline bool operator>=(const char16_t* a, const tqstring& b) { return !(a < b); }

// Changes s in place and keeps its length. The result depends on the global C++ locale at the time
// of the call.
TQ_API void ToLower(tqstring& s);
TQ_API void ToUpper(tqstring& s);

// count -1: up to and without the first NUL.
TQ_API tqstring from_ansi(const char* bytes, int count);
// Converts the full size, not just the part before a NUL.
TQ_API std::string to_ansi(const tqstring& s);

// GoogleTest and diagnostics print the text as UTF-8.
TQ_API void PrintTo(const tqstring& s, std::ostream* os);
// Unlike PrintTo, adds no quotation marks.
TQ_API std::ostream& operator<<(std::ostream& os, const tqstring& s);

}  // namespace misc

// Allows tqstring as a key in the unordered containers, together with operator==.
template <>
struct std::hash<misc::tqstring> {
  std::size_t operator()(const misc::tqstring& s) const noexcept {
    // Equal strings hash equally because == compares the same view. No copy is made, and the value
    // matches that of std::hash for a std::u16string with the same units.
    return std::hash<std::u16string_view>()(s.view());
  }
};
