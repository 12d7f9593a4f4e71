/*
 * Asks the Linux kernel for ids and paths; path bytes go through FromNativeName, so names that are
 * not UTF-8 survive.
 */
#include "platform/process_info.h"

#include <limits.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/native_path.h"

namespace tq::platform {

std::int32_t ProcessId() { return static_cast<std::int32_t>(::getpid()); }

std::uint32_t ThreadId() { return static_cast<std::uint32_t>(::gettid()); }

bool ProcessIsGone(std::int32_t pid) {
  // 0 and negative ids name process groups, never one process.
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

std::u16string ExecutablePath() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::u16string();
  // readlink writes no terminating zero, so n sets the length.
  return FromNativeName(std::string_view(buf.data(), static_cast<std::size_t>(n)));
}

int CurrentDirectory(std::u16string& path) {
  std::vector<char> buf(PATH_MAX + 1);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      path = FromNativeName(buf.data());
      return 0;
    }
    // ERANGE means the path did not fit, so the buffer doubles and getcwd runs again; other errors
    // end the loop.
    if (errno != ERANGE) return errno;
    buf.resize(buf.size() * 2);
  }
}

}  // namespace tq::platform
