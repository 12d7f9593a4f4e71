// Status of a path (symbolic links followed).
//
// Callers may rely on:
//  - QueryFileStatus answers 0 and fills the record, or an errno value with
//    kind Missing (ENOENT, ENOTDIR, and EINVAL for a name ToNativePath refuses)
//    or Unknown (any other failure);
//  - EntryExists is true when the name itself exists as an entry of any kind
//    (a dangling symbolic link included; links are not followed);
//  - times are seconds since 1970-01-01 UTC; the creation time is the birth
//    time where the file system keeps one, else the modification time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tq::platform {

enum class FileKind { Missing, Unknown, Regular, Directory, Other };

struct FileStatus {
  FileKind kind = FileKind::Missing;
  std::int64_t size = 0;
  std::int64_t creationTime = 0;
  std::int64_t accessTime = 0;
  std::int64_t modificationTime = 0;
};

int QueryFileStatus(std::u16string_view path, FileStatus& status);
int QueryNativeFileStatus(const std::string& native, FileStatus& status);
bool EntryExists(std::u16string_view path);

}  // namespace tq::platform
