#include "platform/processor_load.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/system_info.h"

namespace tq::platform {

int IdleProcessors(int ownRunning) noexcept {
  const int processors = static_cast<int>(ProcessorCount());
  int running = 1;
  // The fourth field of the load file counts the threads running or ready
  // to run right now, system-wide ("3/456": three of 456), the caller's own
  // among them.
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n > 0) {
      text[n] = 0;
      const char* p = text;
      for (int field = 0; field < 3 && *p; ++field) {
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
      }
      char* end = nullptr;
      const long r = std::strtol(p, &end, 10);
      if (end != p && *end == '/' && r >= 1) running = static_cast<int>(r);
    }
  }
  // The caller's own threads are among the running (the count is of a
  // moment, so some may have gone to sleep since): the caller stays.
  if (ownRunning > 0) running = running - ownRunning > 1 ? running - ownRunning : 1;
  return running >= processors ? 0 : processors - running;
}

}  // namespace tq::platform
