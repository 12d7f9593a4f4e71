/*
 * Classifies the entry with lstat after stripping trailing slashes, since a slash at the end would
 * make the system follow the link.
 */
#include "platform/link_status.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/native_path.h"

namespace tq::platform {

int QueryLinkStatus(std::u16string_view path, LinkStatus& status) {
  // A refused name returns with these defaults, so it reads as Missing and not owned by us.
  status = LinkStatus();
  std::string native;
  if (!ToNativePath(path, native)) return EINVAL;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) {
    const int err = errno;
    status.kind = (err == ENOENT || err == ENOTDIR) ? EntryKind::Missing : EntryKind::Unknown;
    return err;
  }
  if (S_ISDIR(st.st_mode)) {
    status.kind = EntryKind::Directory;
  } else if (S_ISREG(st.st_mode)) {
    status.kind = EntryKind::Regular;
  } else if (S_ISLNK(st.st_mode)) {
    status.kind = EntryKind::Link;
  } else {
    status.kind = EntryKind::Other;
  }
  // Filled in only on success; after a failure it stays false.
  status.ownedByUs = st.st_uid == ::geteuid();
  return 0;
}

}  // namespace tq::platform
