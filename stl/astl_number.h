// cadcam::detail::ConvertSTLNumber: the value of an ASCII STL number text as
// the "C" locale's formatted stream extraction of a T gives it (0 and no
// error for a text it cannot read). Text that std::from_chars reads whole
// and in range takes that path, which rounds the same way; all else goes
// through the stream.
#pragma once

#include <sstream>
#include <vector>

namespace cadcam {
namespace detail {

// stream: imbued with the classic locale; its state and text are replaced.
template <class T>
void ConvertSTLNumber(const char* begin, const char* end, std::istringstream& stream, T& value);
template <class T>
void ConvertSTLNumber(const std::vector<char>& text, std::istringstream& stream, T& value) {
  ConvertSTLNumber(text.data(), text.data() + text.size(), stream, value);
}

extern template void ConvertSTLNumber<float>(const char*, const char*, std::istringstream&, float&);
extern template void ConvertSTLNumber<double>(const char*, const char*, std::istringstream&, double&);

}  // namespace detail
}  // namespace cadcam
