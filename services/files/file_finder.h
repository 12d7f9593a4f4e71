// misc::tqFileFinder: the files under a root folder whose names match a list
// of wildcard patterns, optionally through every subfolder, and the
// subfolders themselves; the file list is kept sorted by name, size or
// creation time.
//
// Lists only grow: FindFiles and ScanDirectories append, Clear empties them.
// Symbolic links, FIFOs, sockets and devices are listed as files and never
// descended. A folder that could not be read adds nothing; SearchFailed tells
// that apart from a tree where nothing matched.
#pragma once

#include <list>

#include "runtime/tqstring.h"

namespace misc {

class tqFileFinder {
 public:
  tqFileFinder();
  explicit tqFileFinder(const tqstring& root);
  tqFileFinder(const tqstring& root, const tqstring& pattern);
  virtual ~tqFileFinder();

  // The root is kept as a directory path (delimiters normalised, one at the
  // end, case unchanged); empty means the current folder.
  void SetRootDirectory(const tqstring& root);
  const tqstring& GetRootDirectory() const { return root; }
  void AddPattern(const tqstring& pattern);

  std::list<tqstring>& GetFiles() { return files; }
  const std::list<tqstring>& GetFiles() const { return files; }
  // Full paths without a delimiter at the end.
  std::list<tqstring>& GetDirectories() { return directories; }
  const std::list<tqstring>& GetDirectories() const { return directories; }
  void Clear();

  // Appends every matching file (a pattern may name a folder below the root:
  // "sub/*.stl"), sorted by sortMode, and the subfolders, sorted by name.
  // True when the file list is not empty afterwards.
  bool FindFiles(bool recursive, int sortMode);
  // Appends the subfolders in pre-order; false when the root cannot be read
  // or the directory list is still empty.
  bool ScanDirectories(bool recursive);
  // Sort modes, ascending: 1 the full path by UTF-16 units, 2 the size,
  // 3 the creation time. Stable; another mode throws misc::tqException.
  void SortFiles(int sortMode);
  // Moves the entries of a list sorted the same way into the file list, in
  // order; equal keys keep this list's entries first. The list ends empty.
  void MergeFiles(std::list<tqstring>& list, int sortMode);

  // The finder's own test of a file name (its folder ignored) against the
  // patterns; exact and case-sensitive, unlike the folder search itself.
  virtual bool IsMatching(const tqstring& fileName) const;
  // "*" matches everything; a pattern without a star only itself; else the
  // text must begin with what precedes the first star and end with what
  // follows it (later stars are plain characters there).
  static bool MatchPattern(const tqstring& text, const tqstring& pattern);
  // Runs FindFiles(true, 1); true when a file has exactly this bare name.
  bool ContainsFile(const tqstring& name);
  // Files of equal name (compared lower-cased) in different folders: writes a
  // line to standard output and throws misc::tqException with the pairs.
  void CheckDuplicates() const;

  // Whether some folder of a search could not be read since the last Clear.
  bool SearchFailed() const { return searchFailed; }

 private:
  void SearchPattern(const tqstring& pattern);
  void CollectOwnFiles();
  bool ScanInto(const tqstring& folder, bool recursive);

  tqstring root;
  std::list<tqstring> patterns;
  std::list<tqstring> files;
  std::list<tqstring> directories;
  bool searchFailed = false;
};

}  // namespace misc
