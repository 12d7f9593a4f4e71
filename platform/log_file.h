// Opening the log file for one appended line.
//
// The log file often lies in a shared temporary folder under a predictable
// name, so nobody else may redirect our lines or hang the process there.
//
// Callers may rely on OpenLogFileForAppend:
//  - opens with O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK |
//    O_CLOEXEC and mode 0600: a symbolic link is never followed and a FIFO
//    never blocks the open;
//  - keeps the file only when fstat shows a regular file and, where its
//    folder is world-writable and sticky, one owned by the effective user;
//  - answers a binary FILE* positioned at the end and the file's size
//    before the write, or null (errno set) on any failure;
//  - the path goes through ToNativePath; a name it refuses fails (EINVAL).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tq::platform {

std::FILE* OpenLogFileForAppend(std::u16string_view path, std::int64_t& sizeBefore);

namespace detail {

// The rule above on the two fstat / stat results.
bool IsSafeLogTarget(unsigned fileMode, unsigned fileOwner, unsigned folderMode, unsigned effectiveUser);

}  // namespace detail
}  // namespace tq::platform
