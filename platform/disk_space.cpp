/*
 * Asks statvfs for the space, zeroing bytes first so that a failure leaves no old figure.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <string>

#include "platform/native_path.h"

namespace tq::platform {

int FreeDiskBytes(std::u16string_view path, std::uint64_t& bytes) {
  bytes = 0;
  std::string native;
  if (!ToNativePath(path, native)) return EINVAL;
  struct statvfs vfs;
  if (::statvfs(native.c_str(), &vfs) != 0) return errno;
  // Widened before multiplying, so that a 32-bit product cannot wrap.
  bytes = static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
  return 0;
}

}  // namespace tq::platform
