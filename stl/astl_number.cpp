#include "stl/astl_number.h"

#include <charconv>
#include <string>
#include <system_error>

namespace cadcam {
namespace detail {

template <class T>
void ConvertSTLNumber(const std::vector<char>& text, std::istringstream& stream, T& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  T fast{};
  const std::from_chars_result r = std::from_chars(begin, end, fast, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == end && begin != end) {
    value = fast;
    return;
  }
  stream.clear();
  stream.str(std::string(begin, end));
  stream >> value;
}

template void ConvertSTLNumber<float>(const std::vector<char>&, std::istringstream&, float&);
template void ConvertSTLNumber<double>(const std::vector<char>&, std::istringstream&, double&);

}  // namespace detail
}  // namespace cadcam
