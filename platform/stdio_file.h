// 64-bit positions and single-owner byte access on a C FILE*.
//
// Callers may rely on:
//  - SeekFile (whence SEEK_SET, SEEK_CUR or SEEK_END) answers true on
//    success; TellFile answers the byte position, or -1;
//  - GetByte / PutByte are getc / putc without the stream lock: only for a
//    FILE* that one thread uses at a time.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tq::platform {

inline bool SeekFile(std::FILE* f, std::int64_t offset, int whence) {
  return ::fseeko(f, offset, whence) == 0;
}
inline std::int64_t TellFile(std::FILE* f) { return static_cast<std::int64_t>(::ftello(f)); }
inline int GetByte(std::FILE* f) { return getc_unlocked(f); }
inline int PutByte(int c, std::FILE* f) { return putc_unlocked(c, f); }

}  // namespace tq::platform
