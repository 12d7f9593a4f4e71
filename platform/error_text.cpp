/*
 * Gives the system's message for an errno value, one unit per byte, and an empty text for 0.
 */
#include "platform/error_text.h"

#include <string.h>

namespace tq::platform {

std::u16string ErrorText(int err) {
  if (err == 0) return std::u16string();
  char buf[512];
  // This form may return a string of its own and leave buf unused, so only the returned pointer is
  // read.
  const char* text = ::strerror_r(err, buf, sizeof buf);
  std::u16string out;
  for (const char* p = text; *p != '\0'; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace tq::platform
