// misc::format on a fuzzed format text and fuzzed arguments. Boost.Format's
// errors for bad formats and argument counts are its documented answers;
// anything else, and a result larger than the directives can make, is a
// finding.
//
// Input: one byte of choices (bits 0-2: the number of arguments; bit 3: the
// narrow form; bit 4: UTF-16 pairs, not one unit per byte), the format up to
// '\n', then one argument per line.
#include <algorithm>
#include <boost/format/exceptions.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runtime/conversion.h"

namespace {

template <class F, class A>
misc::tqstring Format(const F& format, const std::vector<A>& a) {
  switch (a.size()) {
    case 0:
      return misc::format(format);
    case 1:
      return misc::format(format, a[0]);
    case 2:
      return misc::format(format, a[0], a[1]);
    case 3:
      return misc::format(format, a[0], a[1], a[2]);
    case 4:
      return misc::format(format, a[0], a[1], a[2], a[3]);
    case 5:
      return misc::format(format, a[0], a[1], a[2], a[3], a[4]);
    case 6:
      return misc::format(format, a[0], a[1], a[2], a[3], a[4], a[5]);
    default:
      return misc::format(format, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tqfuzz::Input in(data, size);
  const std::uint8_t choice = in.Byte();
  const std::size_t count = choice & 7u;
  const bool narrow = (choice & 8) != 0;
  const bool wide = (choice & 0x10) != 0;
  const std::string formatBytes = in.Line();
  std::vector<std::string> argBytes;
  for (std::size_t i = 0; i < count; ++i) argBytes.push_back(in.Line());

  std::size_t longest = 0;
  misc::tqstring result;
  try {
    if (narrow) {
      std::string format = formatBytes;
      format.erase(std::find(format.begin(), format.end(), '\0'), format.end());
      for (std::string& a : argBytes) {
        a.erase(std::find(a.begin(), a.end(), '\0'), a.end());
        longest = std::max(longest, a.size());
      }
      result = Format(format.c_str(), argBytes);
    } else {
      std::vector<misc::tqstring> args;
      for (const std::string& a : argBytes) {
        args.push_back(tqfuzz::Units(a, wide));
        longest = std::max(longest, args.back().size());
      }
      result = Format(tqfuzz::Units(formatBytes, wide), args);
    }
  } catch (const boost::io::format_error&) {
    return 0;  // a bad format, too few or too many arguments
  }
  // Each directive gives at most its width (4096 at most) or its argument.
  const std::size_t bound = (formatBytes.size() + 1) * (4096 + longest);
  tqfuzz::Check(result.size() <= bound, "a result longer than the format can make", std::to_string(result.size()));
  if (count == 0 && formatBytes.find('%') == std::string::npos && !narrow && !wide)
    tqfuzz::Check(result == tqfuzz::Units(formatBytes, false), "a format without directives changed");
  return 0;
}
