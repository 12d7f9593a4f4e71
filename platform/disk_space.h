// Free space of the file system that holds a path.
//
// Callers may rely on:
//  - FreeDiskBytes answers 0 and the bytes an unprivileged caller may still
//    use there (statvfs: available blocks times the fragment size, 64-bit),
//    or an errno value (EINVAL for a name ToNativePath refuses).
#pragma once

#include <cstdint>
#include <string_view>

namespace tq::platform {

int FreeDiskBytes(std::u16string_view path, std::uint64_t& bytes);

}  // namespace tq::platform
