/*
 * Walks UTF-16 names unit by unit and turns U+DC5C back into a backslash; other units go to
 * AppendEscapedUtf8. Where that refuses a unit, ToNativePath fails and ToNativeName writes '?'.
 */
#include "platform/native_path.h"

#include "platform/utf8.h"

namespace tq::platform {

bool ToNativePath(std::u16string_view path, std::string& native) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char16_t u = path[i];
    if (u == u'\\') {
      out.push_back('/');
    } else if (u == 0xDC5C) {
      out.push_back('\\');
    } else if (!AppendEscapedUtf8(out, path, i)) {
      return false;
    }
  }
  // Swapped in only after the whole path converted, so a failed call leaves native unchanged.
  native.swap(out);
  return true;
}

std::u16string FromNativeName(std::string_view name) { return DecodeEscapedUtf8(name, true); }

std::string ToNativeName(std::u16string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == 0xDC5C) {
      out.push_back('\\');
    } else if (!AppendEscapedUtf8(out, name, i)) {
      out.push_back('?');
    }
  }
  return out;
}

}  // namespace tq::platform
