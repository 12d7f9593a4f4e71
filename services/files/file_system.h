// misc::tqFileSystem: static queries and changes of files, folders and path
// texts. Everything takes the system's UTF-16 paths; ToNativePath is the one
// conversion at the call into the file system.
#pragma once

#include <cstdint>

#include "runtime/export.h"
#include "runtime/tqstring.h"

namespace misc {

class TQ_API tqFileSystem {
 public:
  static constexpr char16_t pathDelimiter = u'/';
  static constexpr char16_t wrongPathDelimiter = u'\\';

  tqFileSystem() = default;
  tqFileSystem(const tqFileSystem&) = default;
  tqFileSystem& operator=(const tqFileSystem&);
  tqFileSystem& operator=(tqFileSystem&&) noexcept;

  static char16_t GetPathDelimiter();
  static char16_t GetWrongPathDelimiter();

  // In place: lower-cased when asked, then every wrong delimiter becomes the
  // delimiter; the directory form also ends in a delimiter unless empty.
  static void NormalizePath(tqstring& text, bool lowerCase);
  static void NormalizeDirectoryPath(tqstring& text, bool lowerCase);

  static bool IsDirectory(const tqstring& path);
  // True for an existing regular file.
  static bool FileExists(const tqstring& path);
  static std::int64_t GetFileSize(const tqstring& path);
  // FileExists and GetFileSize in one status query: true and the size for a
  // regular file, false (size untouched) otherwise.
  static bool GetRegularFileSize(const tqstring& path, std::int64_t& size);
  static std::int64_t GetFileCreationTime(const tqstring& path);
  static std::int64_t GetFileAccessTime(const tqstring& path);
  static std::int64_t GetFileModificationTime(const tqstring& path);
  static bool IsAbsolutePath(const tqstring& path);
  static bool IsRelativePath(const tqstring& path);
  static bool IsFileUnlocked(const tqstring& path);
  static bool IsFileLocked(const tqstring& path);
  static bool IsFileReadable(const tqstring& path);
  static bool IsFileWritable(const tqstring& path);
  static bool CompareFiles(const tqstring& first, const tqstring& second);

  static tqstring Canonical(const tqstring& path, bool lowerCase = false);
  static tqstring CombinePaths(const tqstring& base, const tqstring& relative);
  static tqstring GetParentPath(const tqstring& path);
  static tqstring GetExecutablePath();
  static tqstring GetCurrentDirectory(bool lowerCase = false);
  static tqstring GetTempFolder(bool lowerCase = false);
  static tqstring MakeTempFileName(const tqstring& directory, const tqstring& extension,
                                   const tqstring& prefix);
  static tqstring GetTempFileName(const tqstring& extension);
  static tqstring GetTempFileName();
  static tqstring CreateTempFile(const tqstring& directory, const tqstring& extension,
                                 const tqstring& prefix);
  static tqstring CreateTempFile(const tqstring& extension);
  static tqstring CreateTempFile();

  static bool DeleteFile(const tqstring& path);
  static bool CopyFile(const tqstring& from, const tqstring& to, bool failIfExists);
  static bool MoveFile(const tqstring& from, const tqstring& to, bool failIfExists);
  // Never replaces an existing target.
  static bool RenameFile(const tqstring& from, const tqstring& to);
  static bool CreateDirectories(const tqstring& path, bool lowerCase = false);

  // Directory trees (directory_tree.cpp). A symbolic link is never followed:
  // a root that is a link is no directory, a link inside is removed or
  // copied as a link. Both answer true on success and stop at the first
  // failure.
  static bool DeleteDirectory(const tqstring& path);
  // Refuses, before it changes anything, an empty target, a source or target
  // that is no real folder, two folders of which one holds the other, an
  // existing target with failIfExists, and a source that cannot be read
  // whole. A missing source gives an empty target. Names keep their case.
  static bool CopyDirectory(const tqstring& from, const tqstring& to, bool failIfExists);
};

namespace detail {
// Either delimiter ends a path part: names may arrive with the wrong one.
inline bool IsPathDelimiter(char16_t c) {
  return c == tqFileSystem::pathDelimiter || c == tqFileSystem::wrongPathDelimiter;
}
}  // namespace detail

}  // namespace misc
