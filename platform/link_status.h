// What a path names itself, a symbolic link not followed.
//
// Callers may rely on:
//  - QueryLinkStatus answers 0 and fills the record, or an errno value with
//    kind Missing (ENOENT, ENOTDIR, and EINVAL for a name ToNativePath
//    refuses) or Unknown (any other failure);
//  - delimiters at the end of the path are ignored (except a lone "/"), so
//    "link/" is the link, not the folder it names;
//  - ownedByUs tells whether the entry belongs to the process's effective
//    user.
#pragma once

#include <string_view>

namespace tq::platform {

enum class EntryKind { Missing, Unknown, Directory, Regular, Link, Other };

struct LinkStatus {
  EntryKind kind = EntryKind::Missing;
  bool ownedByUs = false;
};

int QueryLinkStatus(std::u16string_view path, LinkStatus& status);

}  // namespace tq::platform
