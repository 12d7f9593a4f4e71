/*
 * Reads and changes environment variables: the UTF-16 forms convert to bytes, and reads and writes
 * then pass through the Native forms, which take the lock. The mutex is not recursive, so no code
 * holding it may call them.
 */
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
    // The C functions stop at a NUL, so a zero unit would silently cut the text short.
    if (text[i] == 0 || !AppendEscapedUtf8(out, text, i)) return false;
  }
  return true;
}

// In the environment '=' ends the name, so a name holding one could not be told from its value.
bool ValidName(const std::string& name) { return !name.empty() && name.find('=') == std::string::npos; }

}  // namespace

bool ReadNativeEnvironment(const char* name, std::string& value) {
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  const char* v = ::getenv(name);
  if (v == nullptr) return false;
  // Copied under the lock, since a later setenv may invalidate the pointer.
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
  value = DecodeEscapedUtf8(v, false);
  return true;
}

bool WriteEnvironment(std::u16string_view name, std::u16string_view value) {
  std::string n, v;
  // Both texts are converted before anything is set, so a bad value leaves the old variable in
  // place.
  if (!ToEnvironmentBytes(name, n) || !ToEnvironmentBytes(value, v)) return false;
  return WriteNativeEnvironment(n.c_str(), v.c_str());
}

bool RemoveEnvironment(std::u16string_view name) {
  std::string n;
  if (!ToEnvironmentBytes(name, n) || !ValidName(n)) return false;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  // unsetenv also succeeds when the variable does not exist.
  return ::unsetenv(n.c_str()) == 0;
}

}  // namespace tq::platform
