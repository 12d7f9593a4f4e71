/*
 * Opens the file first and judges it through the descriptor, so the check concerns the very file
 * that will be written. Only a file that passes is wrapped in a stream; on the other paths the
 * descriptor is closed and errno set afterwards.
 */
#include "platform/log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/native_path.h"

namespace tq::platform {

namespace detail {

bool IsSafeLogTarget(unsigned fileMode, unsigned fileOwner, unsigned folderMode, unsigned effectiveUser) {
  if (!S_ISREG(fileMode)) return false;
  // Anyone may create files in such a folder, so ownership decides there: under mode 01777 another
  // user's file is refused, under 0755 it is accepted.
  const bool sharedFolder = (folderMode & S_IWOTH) != 0 && (folderMode & S_ISVTX) != 0;
  return !sharedFolder || fileOwner == effectiveUser;
}

}  // namespace detail

std::FILE* OpenLogFileForAppend(std::u16string_view path, std::int64_t& sizeBefore) {
  sizeBefore = 0;
  std::string native;
  if (!ToNativePath(path, native) || native.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd =
      ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;

  struct stat file {};
  struct stat folder {};
  const std::string::size_type slash = native.rfind('/');
  // "log.txt" gives ".", "/log.txt" gives "/", and "/tmp/log.txt" gives "/tmp".
  const std::string folderName = slash == std::string::npos ? "."
                                 : slash == 0               ? "/"
                                                            : native.substr(0, slash);
  int error = 0;
  if (::fstat(fd, &file) != 0 || ::stat(folderName.c_str(), &folder) != 0) {
    error = errno;
  } else if (!detail::IsSafeLogTarget(file.st_mode, file.st_uid, folder.st_mode, ::geteuid())) {
    error = S_ISREG(file.st_mode) ? EPERM : ENXIO;
  }
  if (error != 0) {
    ::close(fd);
    errno = error;
    return nullptr;
  }
  // Regular files ignore O_NONBLOCK; clear it all the same.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  std::FILE* f = ::fdopen(fd, "ab");
  if (f == nullptr) {
    const int fdopenError = errno;
    ::close(fd);
    errno = fdopenError;
    return nullptr;
  }
  // This size comes from the fstat above, taken before the caller can write through the stream.
  sizeBefore = static_cast<std::int64_t>(file.st_size);
  return f;
}

}  // namespace tq::platform
