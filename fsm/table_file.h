// Opening and closing the table files named by the library's callers.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "runtime/tqstring.h"

namespace misc {
namespace detail {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Null when the file does not open; the loaders and savers then do nothing.
FileHandle OpenTableFile(const tqstring& name, const char* mode);
// A narrow name is ANSI text, as every narrow text of the system.
FileHandle OpenTableFile(const std::string& ansiName, const char* mode);

}  // namespace detail
}  // namespace misc
