/*
 * Opens a descriptor first, asks fstat what was really opened, and only then wraps it in a stdio
 * stream. A failure on the way closes the descriptor and sets errno last, since close may
 * overwrite it.
 */
#include "platform/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_calls.h"
#include "platform/native_path.h"

namespace tq::platform {

std::FILE* OpenNativeRegularFile(const std::string& native, const char* mode) {
  if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
    errno = EINVAL;
    return nullptr;
  }
  const bool plus = std::strchr(mode, '+') != nullptr;
  // O_NONBLOCK keeps the open from waiting for the other end of a FIFO; it is cleared again before
  // the stream is built.
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (mode[0]) {
    case 'r':
      flags |= plus ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      // O_TRUNC is left out because the target's kind is still unknown here; ftruncate empties it
      // after the checks.
      flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT;
      break;
    default:
      flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
  }
  if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
  CountFileOpen();
  const int fd = ::open(native.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    err = ENXIO;
  } else if (mode[0] == 'w' && ::ftruncate(fd, 0) != 0) {
    err = errno;
  } else if (::fcntl(fd, F_SETFL, flags & ~(O_NONBLOCK | O_CREAT | O_EXCL | O_CLOEXEC)) != 0) {
    err = errno;
  }
  if (err == 0) {
    // Only the letter and '+' still matter, so "wb+" becomes "w+"; fdopen does not truncate for
    // 'w'.
    char fmode[4] = {mode[0], plus ? '+' : '\0', '\0', '\0'};
    if (std::FILE* f = ::fdopen(fd, fmode)) return f;
    err = errno;
  }
  ::close(fd);
  errno = err;
  return nullptr;
}

bool OpenNativeFileBuffer(std::filebuf& buffer, const std::string& native, std::ios_base::openmode mode) {
  CountFileOpen();
  return buffer.open(native, mode) != nullptr;
}

std::FILE* OpenRegularFile(std::u16string_view path, const char* mode) {
  std::string native;
  if (!ToNativePath(path, native)) {
    errno = EINVAL;
    return nullptr;
  }
  return OpenNativeRegularFile(native, mode);
}

}  // namespace tq::platform
