#include "platform/environment.h"

#include <stdlib.h>

#include <mutex>

#include "platform/utf8.h"

namespace tq::platform {
namespace {

std::mutex& EnvironmentMutex() {
  // Never destroyed: destructors of other static objects may still read the
  // environment at exit.
  static std::mutex* m = new std::mutex;
  return *m;
}

// UTF-16 to the environment's bytes; U+DC80+b is the raw byte b again.
bool ToEnvironmentBytes(std::u16string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u == 0) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      out.push_back(static_cast<char>(u - 0xDC00));
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    } else {
      AppendUtf8(out, u);
    }
  }
  return true;
}

std::size_t ValidUtf8Length(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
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
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::u16string FromEnvironmentBytes(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t len = ValidUtf8Length(bytes, i, cp);
    if (len == 0) {
      out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

bool ValidName(const std::string& name) { return !name.empty() && name.find('=') == std::string::npos; }

}  // namespace

bool ReadNativeEnvironment(const char* name, std::string& value) {
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  const char* v = ::getenv(name);
  if (v == nullptr) return false;
  value.assign(v);
  return true;
}

bool WriteNativeEnvironment(const char* name, const char* value) {
  const std::string n(name);
  if (!ValidName(n)) return false;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  return ::setenv(name, value, 1) == 0;
}

bool ReadEnvironment(std::u16string_view name, std::u16string& value) {
  std::string n;
  if (!ToEnvironmentBytes(name, n) || !ValidName(n)) return false;
  std::string v;
  if (!ReadNativeEnvironment(n.c_str(), v)) return false;
  value = FromEnvironmentBytes(v);
  return true;
}

bool WriteEnvironment(std::u16string_view name, std::u16string_view value) {
  std::string n, v;
  if (!ToEnvironmentBytes(name, n) || !ToEnvironmentBytes(value, v)) return false;
  return WriteNativeEnvironment(n.c_str(), v.c_str());
}

bool RemoveEnvironment(std::u16string_view name) {
  std::string n;
  if (!ToEnvironmentBytes(name, n) || !ValidName(n)) return false;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  return ::unsetenv(n.c_str()) == 0;
}

}  // namespace tq::platform
