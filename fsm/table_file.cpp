/*
 * Opens table files into an owning handle; a narrow name is converted from ANSI and takes the
 * tqstring overload's path.
 */
#include "fsm/table_file.h"

#include "services/files/file_access.h"

namespace misc {
namespace detail {

FileHandle OpenTableFile(const tqstring& name, const char* mode) { return FileHandle(FileOpen(name, mode)); }

FileHandle OpenTableFile(const std::string& ansiName, const char* mode) {
  return OpenTableFile(from_ansi(ansiName.c_str(), -1), mode);
}

}  // namespace detail
}  // namespace misc
