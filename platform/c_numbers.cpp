#include "platform/c_numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <limits>

namespace tq::platform {
namespace {

// One "C" locale for the process, created on first use and kept to the end.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

template <class T, class F>
std::size_t Parse(const char* text, T& value, bool* outOfRange, F convert) {
  char* end = nullptr;
  // The library sets errno only on failure, so it must be 0 beforehand to tell ERANGE from an old
  // value; the caller's errno is put back afterwards.
  const int saved = errno;
  errno = 0;
  const T v = convert(text, &end, CLocale());
  const bool range = errno == ERANGE;
  errno = saved;
  // Without a number the end pointer stays at the start, even behind whitespace: " 12mm" gives 3,
  // a lone space 0.
  if (end == text) return 0;
  value = v;
  if (outOfRange) *outOfRange = range;
  return static_cast<std::size_t>(end - text);
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char Lower(char c) { return static_cast<char>(c | 0x20); }

// The scan collects its field by rules of its own and converts it with
// strto*. Both read the same number, but for three shapes, told here from
// the start of the text and what strto* read of it, so that the common text
// costs one strto* call and nothing more:
//  - "inf" and then an 'i': the scan takes the 'i' as the start of
//    "infinity" and fails where the word stops short ("infin");
//  - "0x" with no hexadecimal digit after it: strto* reads the "0", the scan
//    takes the "0x" and fails unless a '.' comes next ("0x." is 0);
//  - "nan": the scan stops there, so a "(...)" and its payload go unread.
template <class T, class F>
bool ScanFloating(const char* text, T& value, F convert) {
  char* end = nullptr;
  const int saved = errno;
  const T v = convert(text, &end, CLocale());
  errno = saved;
  if (end == text) return false;
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  const std::size_t read = static_cast<std::size_t>(end - p);
  if (Lower(*p) == 'i') {
    if (read == 3 && Lower(p[3]) == 'i') return false;
  } else if (Lower(*p) == 'n') {
    value = std::copysign(std::numeric_limits<T>::quiet_NaN(), v);
    return true;
  } else if (read == 1 && *p == '0' && Lower(p[1]) == 'x' && p[2] != '.') {
    return false;
  }
  value = v;
  return true;
}

}  // namespace

std::size_t ParseCInt64(const char* text, int base, std::int64_t& value, bool& outOfRange) {
  // Cleared here because Parse leaves it alone when there is no number.
  outOfRange = false;
  return Parse<std::int64_t>(text, value, &outOfRange, [base](const char* s, char** e, locale_t l) {
    return static_cast<std::int64_t>(strtoll_l(s, e, base, l));
  });
}

std::size_t ParseCUInt64(const char* text, int base, std::uint64_t& value, bool& outOfRange) {
  outOfRange = false;
  return Parse<std::uint64_t>(text, value, &outOfRange, [base](const char* s, char** e, locale_t l) {
    return static_cast<std::uint64_t>(strtoull_l(s, e, base, l));
  });
}

bool ScanCFloat(const char* text, float& value) {
  return ScanFloating<float>(text, value,
                             [](const char* s, char** e, locale_t l) { return strtof_l(s, e, l); });
}

bool ScanCDouble(const char* text, double& value) {
  return ScanFloating<double>(text, value,
                              [](const char* s, char** e, locale_t l) { return strtod_l(s, e, l); });
}

}  // namespace tq::platform
