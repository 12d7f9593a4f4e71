// Opening files by the system's path text as C file handles or narrow file
// streams, and the 32-bit size of a regular file. Nothing here throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ios>

#include "runtime/autopointer.h"
#include "runtime/export.h"
#include "runtime/tqstring.h"

namespace misc {

// Only regular files open; null on failure. Callers pass modes like "rb", "r".
TQ_API std::FILE* FileOpen(const tqstring& name, const char* mode);
// The narrow path is ANSI text.
TQ_API std::FILE* FileOpen(const char* name, const char* mode);
TQ_API std::FILE* FileOpen(const char16_t* name, const char16_t* mode);

// The low 32 bits of a regular file's size, or -1 (also for a size whose low
// 32 bits are all set; tqFileSystem::FileExists tells those apart).
TQ_API std::int32_t FileSize(const tqstring& name);
TQ_API std::int32_t FileSize(const char* name);
TQ_API std::int32_t FileSize(const char16_t* name);

TQ_API bool CanOpenFile(const tqstring& name);

// A stream that failed to open is returned in the fail state.
TQ_API tqAutoPointer<std::ifstream> OpenIFStream(const tqstring& name, std::ios_base::openmode mode);
TQ_API tqAutoPointer<std::ofstream> OpenOFStream(const tqstring& name, std::ios_base::openmode mode);
TQ_API tqAutoPointer<std::fstream> OpenFStream(const tqstring& name, std::ios_base::openmode mode);

}  // namespace misc
