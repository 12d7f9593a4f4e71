/*
 * Sorts what the system says about a path into a small record, counting the queries on the way.
 * The UTF-16 form converts the name and hands over to the native one; the existence test uses
 * lstat on its own.
 */
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_calls.h"
#include "platform/native_path.h"

namespace tq::platform {

int QueryNativeFileStatus(const std::string& native, FileStatus& status) {
  // Resetting first means a failed query leaves no values of an earlier one behind.
  status = FileStatus();
  CountFileStatusQuery();
  struct statx sx;
  if (::statx(AT_FDCWD, native.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    const int err = errno;
    status.kind = (err == ENOENT || err == ENOTDIR) ? FileKind::Missing : FileKind::Unknown;
    return err;
  }
  if (S_ISREG(sx.stx_mode)) {
    status.kind = FileKind::Regular;
  } else if (S_ISDIR(sx.stx_mode)) {
    status.kind = FileKind::Directory;
  } else {
    status.kind = FileKind::Other;
  }
  status.size = static_cast<std::int64_t>(sx.stx_size);
  status.accessTime = sx.stx_atime.tv_sec;
  status.modificationTime = sx.stx_mtime.tv_sec;
  // stx_mask tells which fields were really filled in, so the birth time is used only when its bit
  // is set.
  status.creationTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  return 0;
}

int QueryFileStatus(std::u16string_view path, FileStatus& status) {
  std::string native;
  if (!ToNativePath(path, native)) {
    status = FileStatus();
    return EINVAL;
  }
  return QueryNativeFileStatus(native, status);
}

bool EntryExists(std::u16string_view path) {
  std::string native;
  struct stat st;
  CountFileStatusQuery();
  return ToNativePath(path, native) && ::lstat(native.c_str(), &st) == 0;
}

}  // namespace tq::platform
