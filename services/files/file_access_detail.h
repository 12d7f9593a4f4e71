// Opening a narrow file stream's buffer by the system's path text: shared by
// the stream openers and the stream classes that hold a stream of their own.
#pragma once

#include <fstream>
#include <ios>

#include "runtime/tqstring.h"

namespace misc::detail {

// Opens buffer on name with mode (taken as given). Only regular files open;
// on failure the stream gets failbit and errno tells why.
bool OpenNarrowFileStream(std::filebuf& buffer, std::ios& stream, const tqstring& name,
                          std::ios_base::openmode mode);

}  // namespace misc::detail
