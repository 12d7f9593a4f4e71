/*
 * Parses numbers with the C library's locale-taking functions: each public function gives Parse a
 * lambda for its type, and Parse turns the end pointer into a byte count.
 */
#include "platform/c_numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>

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

// Overflow is not reported: "1e50" gives infinity and the count 4.
std::size_t ParseCFloat(const char* text, float& value) {
  return Parse<float>(text, value, nullptr,
                      [](const char* s, char** e, locale_t l) { return strtof_l(s, e, l); });
}

std::size_t ParseCDouble(const char* text, double& value) {
  return Parse<double>(text, value, nullptr,
                       [](const char* s, char** e, locale_t l) { return strtod_l(s, e, l); });
}

}  // namespace tq::platform
