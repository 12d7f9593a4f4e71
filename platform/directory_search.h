// Listing one folder by a wildcard pattern, as the file finder asks of it.
//
// Callers may rely on:
//  - SearchDirectory lists the entries of `folder` (the current folder when
//    empty) whose names match `pattern`, sorted by their UTF-16 units;
//    "." and ".." are never listed; names come as FromNativeName gives them
//    (a backslash in a name is U+DC5C, so it never reads as a delimiter);
//  - the folder itself is never reached through a symbolic link (its last
//    component; delimiters at its end are ignored): a link fails (ELOOP);
//  - each entry's kind is what it is itself: a link, FIFO, socket or device
//    is never reported as a folder;
//  - the answer is 0 when the folder could be read, whether or not anything
//    matched, else an errno value; a read that fails part way answers the
//    error with the entries read until then;
//  - MatchSearchPattern: `*` matches any run of units (dots and leading dots
//    included), `?` exactly one; ASCII letters match either case; a pattern
//    ending in ".*" also matches a name without a dot, so "*.*" matches
//    every name. No other character is special.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/link_status.h"

namespace tq::platform {

struct DirectoryEntry {
  std::u16string name;
  EntryKind kind = EntryKind::Other;
};

int SearchDirectory(std::u16string_view folder, std::u16string_view pattern,
                    std::vector<DirectoryEntry>& entries);
bool MatchSearchPattern(std::u16string_view name, std::u16string_view pattern);

}  // namespace tq::platform
