// Opening regular files by the system's UTF-16 path text.
//
// Callers may rely on:
//  - the path goes through ToNativePath; a name it refuses fails with EINVAL;
//  - only regular files open: a directory (EISDIR) or a FIFO, socket or
//    device (ENXIO) fails as a missing file would, and never blocks the open;
//  - mode is a C stdio mode ("r", "wb", "a+", "r+b", ...); 'b' and 't' change
//    nothing (text-mode translation, where wanted, is the caller's); "w"
//    truncates only after the target proved to be a regular file;
//  - created files get mode 0666 less the umask; descriptors are close-on-exec;
//  - failure answers null with errno set.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace tq::platform {

std::FILE* OpenRegularFile(std::u16string_view path, const char* mode);
std::FILE* OpenNativeRegularFile(const std::string& native, const char* mode);
// A standard file buffer on a native path; the caller has made sure it names
// a regular file, since this open may block on a FIFO.
bool OpenNativeFileBuffer(std::filebuf& buffer, const std::string& native, std::ios_base::openmode mode);

}  // namespace tq::platform
