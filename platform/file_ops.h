// Deleting, copying, renaming files and making folders by UTF-16 path text.
//
// Callers may rely on (each answers 0 or an errno value; a name ToNativePath
// refuses answers EINVAL):
//  - RemoveFile removes a non-directory entry (a symbolic link itself, never
//    its target); a directory fails;
//  - CopyRegularFile copies the bytes of a regular file: with failIfExists an
//    existing target fails (EEXIST), else a regular target is replaced; a
//    target that is the source itself (same file, hard links included) or
//    not a regular file fails before any byte of it changes;
//  - RenameNoReplace never replaces an existing target (EEXIST), also on
//    file systems without RENAME_NOREPLACE (a hard link and unlink there);
//  - MakeDirectory creates one folder with the given mode (less the umask);
//  - RemoveDirectory removes one empty folder; a symbolic link, even to a
//    folder, fails (ENOTDIR) and is left alone;
//  - CopySymbolicLink makes `to` a new link with the text of the link `from`
//    (never its target's bytes); an existing `to` fails (EEXIST), a `from`
//    that is no link fails (EINVAL).
#pragma once

#include <string_view>

namespace tq::platform {

int RemoveFile(std::u16string_view path);
int CopyRegularFile(std::u16string_view from, std::u16string_view to, bool failIfExists);
int RenameNoReplace(std::u16string_view from, std::u16string_view to);
int MakeDirectory(std::u16string_view path, unsigned mode = 0700);
int RemoveDirectory(std::u16string_view path);
int CopySymbolicLink(std::u16string_view from, std::u16string_view to);

}  // namespace tq::platform
