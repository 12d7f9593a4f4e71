/*
 * Finds the temporary folder and creates empty files, converting between UTF-16 paths and native
 * byte names.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/environment.h"
#include "platform/native_path.h"

namespace tq::platform {

std::u16string TempFolder() {
  std::string dir;
  if (!ReadNativeEnvironment("TMPDIR", dir) || dir.empty()) dir = "/tmp";
  return FromNativeName(dir);
}

int CreateExclusiveFile(std::u16string_view path) {
  std::string native;
  if (!ToNativePath(path, native)) return EINVAL;
  // O_EXCL makes the existence check and the creation one atomic step, so of two concurrent
  // callers only one gets 0.
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace tq::platform
