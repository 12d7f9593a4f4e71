/*
 * Searches a folder, and on request its whole subtree, for files that match wildcard patterns.
 * SearchPattern does the search for one pattern and CollectOwnFiles runs it for the full list;
 * FindFiles repeats this with a temporary finder for each subfolder that a separate scan has
 * listed. Results and the failure flag build up in the object until Clear, so a second search
 * without it lists the same files again.
 */
#include "services/files/file_finder.h"

#include <map>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "platform/directory_search.h"
#include "platform/wide_stdout.h"
#include "runtime/exception.h"
#include "services/files/file_name.h"
#include "services/files/file_system.h"

namespace misc {
namespace {

bool IsValidSortMode(int sortMode) { return sortMode >= 1 && sortMode <= 3; }

// The order of one sort or merge. Sizes are read once per path for its
// duration (a list sort compares each entry many times); creation times are
// read on every comparison.
class FileOrder {
 public:
  explicit FileOrder(int mode) : mode(mode) {}

  bool Less(const tqstring& a, const tqstring& b) {
    switch (mode) {
      case 2:
        return Size(a) < Size(b);
      case 3:
        return tqFileSystem::GetFileCreationTime(a) < tqFileSystem::GetFileCreationTime(b);
      default:
        // Only mode 1 gets here, because SortFiles and MergeFiles reject unknown modes before they
        // build a FileOrder.
        return a < b;
    }
  }

 private:
  std::int64_t Size(const tqstring& path) {
    auto it = sizes.find(path);
    if (it == sizes.end()) it = sizes.emplace(path, tqFileSystem::GetFileSize(path)).first;
    return it->second;
  }

  int mode;
  std::unordered_map<tqstring, std::int64_t> sizes;
};

}  // namespace

tqFileFinder::tqFileFinder() = default;

tqFileFinder::tqFileFinder(const tqstring& root_) { SetRootDirectory(root_); }

tqFileFinder::tqFileFinder(const tqstring& root_, const tqstring& pattern) {
  SetRootDirectory(root_);
  patterns.push_back(pattern);
}

tqFileFinder::~tqFileFinder() = default;

void tqFileFinder::SetRootDirectory(const tqstring& root_) {
  root = root_;
  // The delimiter this puts at the end lets SearchPattern and ScanInto append names directly to
  // the root.
  tqFileSystem::NormalizeDirectoryPath(root, false);
}

void tqFileFinder::AddPattern(const tqstring& pattern) { patterns.push_back(pattern); }

void tqFileFinder::Clear() {
  files.clear();
  directories.clear();
  searchFailed = false;
}

// The last component is the wildcard; a folder part before it is literal
// and stays in the paths found.
void tqFileFinder::SearchPattern(const tqstring& pattern) {
  tqstring::size_type split = pattern.size();
  while (split > 0 && !detail::IsPathDelimiter(pattern[split - 1])) --split;
  tqstring folder = pattern.substr(0, split);
  tqFileSystem::NormalizePath(folder, false);
  folder.insert(0, root);
  std::vector<tq::platform::DirectoryEntry> entries;
  if (tq::platform::SearchDirectory(folder.view(), pattern.view().substr(split), entries) != 0) {
    searchFailed = true;
  }
  for (const tq::platform::DirectoryEntry& entry : entries) {
    if (entry.kind != tq::platform::EntryKind::Directory) files.push_back(folder + tqstring(entry.name));
  }
}

void tqFileFinder::CollectOwnFiles() {
  // The default stays in the list: a pattern added after a first search joins "*" and does not
  // replace it.
  if (patterns.empty()) patterns.push_back(u"*");
  // Patterns are searched independently, so a file that matches both "*" and "a*" is listed twice.
  for (const tqstring& pattern : patterns) SearchPattern(pattern);
}

bool tqFileFinder::FindFiles(bool recursive, int sortMode) {
  CollectOwnFiles();
  // Also throws on an unknown mode before any subfolder is scanned; the root's own files have been
  // appended by then.
  SortFiles(sortMode);
  // A separate finder keeps the folders of this scan apart from those an earlier search left in
  // directories, which must not be searched again.
  tqFileFinder scanner(root);
  scanner.ScanDirectories(recursive);
  searchFailed = searchFailed || scanner.searchFailed;
  if (scanner.directories.empty()) return !files.empty();
  if (recursive) {
    // Each folder's files come sorted by name and are appended in folder
    // order; one stable sort then gives what merging them one by one into
    // the sorted list gives, without a pass over the list per folder.
    bool appended = false;
    for (const tqstring& directory : scanner.directories) {
      // Each of these searches one folder without recursion, since a recursive scan has already
      // listed the folders of every level.
      tqFileFinder sub(directory);
      sub.patterns = patterns;
      sub.CollectOwnFiles();
      searchFailed = searchFailed || sub.searchFailed;
      if (sub.files.empty()) continue;
      // By name whatever sortMode is: the later stable sort then leaves files of equal size or
      // time from one folder in name order.
      sub.SortFiles(1);
      files.splice(files.end(), sub.files);
      appended = true;
    }
    if (appended) SortFiles(sortMode);
  }
  // merge needs both lists sorted, and neither has to be: ScanDirectories appends in pre-order,
  // where "a/b" comes before "a-c" although '-' sorts before '/'.
  directories.sort();
  scanner.directories.sort();
  directories.merge(scanner.directories);
  return !files.empty();
}

bool tqFileFinder::ScanInto(const tqstring& folder, bool recursive) {
  std::vector<tq::platform::DirectoryEntry> entries;
  const bool readable = tq::platform::SearchDirectory(folder.view(), u"*", entries) == 0;
  if (!readable) searchFailed = true;
  for (const tq::platform::DirectoryEntry& entry : entries) {
    if (entry.kind != tq::platform::EntryKind::Directory) continue;
    tqstring path = folder + tqstring(entry.name);
    // Stored before the delimiter is added, so the listed path has none at the end while the
    // recursive call gets the one it needs to append names.
    directories.push_back(path);
    if (recursive) {
      path += tqFileSystem::GetPathDelimiter();
      // The result is dropped on purpose: an unreadable subfolder is recorded in searchFailed, and
      // the return value speaks for this folder alone.
      ScanInto(path, true);
    }
  }
  return readable;
}

bool tqFileFinder::ScanDirectories(bool recursive) {
  const bool readable = ScanInto(root, recursive);
  return readable && !directories.empty();
}

void tqFileFinder::SortFiles(int sortMode) {
  if (!IsValidSortMode(sortMode)) throw tqException(0, u"tqFileFinder::SortFiles -> Unknown sort mode");
  FileOrder order(sortMode);
  files.sort([&order](const tqstring& a, const tqstring& b) { return order.Less(a, b); });
}

void tqFileFinder::MergeFiles(std::list<tqstring>& list, int sortMode) {
  if (!IsValidSortMode(sortMode)) throw tqException(0, u"tqFileFinder::MergeFiles -> Unknown sort mode");
  if (&list == &files) return;
  FileOrder order(sortMode);
  files.merge(list, [&order](const tqstring& a, const tqstring& b) { return order.Less(a, b); });
}

// Splits file name and pattern at their last dot and compares the halves separately: "part.stl"
// fits "p*.stl" because "part" fits "p*" and "stl" equals "stl". A pattern without an extension,
// such as "p*", accepts only names without one; a bare "*" is the exception and accepts
// everything.
bool tqFileFinder::IsMatching(const tqstring& fileName) const {
  const tqFileName file(fileName, false);
  const tqstring& name = file.GetName();
  const tqstring& extension = file.GetExtension();
  for (const tqstring& pattern : patterns) {
    const tqFileName parts(pattern, false);
    const tqstring& patternName = parts.GetName();
    const tqstring& patternExtension = parts.GetExtension();
    bool match;
    if (patternName == u"*") {
      if (patternExtension.empty()) {
        match = true;
      } else if (patternExtension == u"*") {
        // "*.*" asks for an extension, so "README" fails here although "*" accepts it.
        match = !extension.empty();
      } else {
        match = MatchPattern(extension, patternExtension);
      }
    } else if (patternExtension == u"*") {
      match = MatchPattern(name, patternName) && !extension.empty();
    } else {
      match = MatchPattern(name, patternName) && MatchPattern(extension, patternExtension);
    }
    if (match) return true;
  }
  return false;
}

bool tqFileFinder::MatchPattern(const tqstring& text, const tqstring& pattern) {
  if (pattern == u"*") return true;
  const auto star = pattern.find(u'*');
  if (star == tqstring::npos) return text == pattern;
  const std::u16string_view head = pattern.view().substr(0, star);
  const std::u16string_view tail = pattern.view().substr(star + 1);
  const std::u16string_view t = text.view();
  // Head and tail may overlap in the text: ab*ba matches aba.
  return t.size() >= head.size() && t.size() >= tail.size() && t.substr(0, head.size()) == head &&
         t.substr(t.size() - tail.size()) == tail;
}

// The name is compared without its extension: "part" finds "part.stl", but "part.stl" does not.
// The search adds its results to the lists, and files already listed are tested too.
bool tqFileFinder::ContainsFile(const tqstring& name) {
  FindFiles(true, 1);
  for (const tqstring& path : files) {
    if (tqFileName(path, false).GetName() == name) return true;
  }
  return false;
}

void tqFileFinder::CheckDuplicates() const {
  std::map<tqstring, const tqstring*> firstByName;
  tqstring report;
  for (const tqstring& path : files) {
    tqstring::size_type start = path.size();
    while (start > 0 && !detail::IsPathDelimiter(path[start - 1])) --start;
    tqstring name = path.substr(start);
    ToLower(name);
    // Keeps the first path for each name, so later ones are all paired with it: a/x.stl, b/X.stl
    // and c/x.stl report b with a, then c with a. The stored pointers stay valid because the file
    // list does not change during the loop.
    const auto found = firstByName.emplace(std::move(name), &path);
    if (found.second) continue;
    report += path;
    report += u"\nAND\n";
    report += *found.first->second;
    report += u"\n##########\n";
  }
  if (report.empty()) return;
  tq::platform::WideOut() << L"Duplicates found. Listed in exactoutput.dat_ns." << std::endl;
  throw tqException(0, u"Duplicates found:\n" + report);
}

}  // namespace misc
