// The two tree operations of misc::tqFileSystem, over the file finder.
#include <algorithm>
#include <filesystem>
#include <list>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_ops.h"
#include "platform/link_status.h"
#include "platform/native_path.h"
#include "services/files/file_finder.h"
#include "services/files/file_system.h"

namespace misc {
namespace {

using tq::platform::EntryKind;

EntryKind KindOf(const tqstring& path) {
  tq::platform::LinkStatus status;
  tq::platform::QueryLinkStatus(path.empty() ? std::u16string_view(u".") : path.view(), status);
  return status.kind;
}

// Empties and removes a folder: the files the finder listed, then its
// folders deepest first (in name order a folder precedes everything below
// it), then the folder itself. A tree that could not be listed whole is left
// as it is.
bool RemoveTree(const tqstring& path) {
  tqFileFinder finder(path);
  finder.FindFiles(true, 1);
  if (finder.SearchFailed()) return false;
  for (const tqstring& file : finder.GetFiles()) {
    if (tq::platform::RemoveFile(file.view()) != 0) return false;
  }
  const std::list<tqstring>& directories = finder.GetDirectories();
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
    if (tq::platform::RemoveDirectory(it->view()) != 0) return false;
  }
  return tq::platform::RemoveDirectory(path.view()) == 0;
}

// The components of the canonical form of a path, links and dots resolved;
// where the path does not exist yet, as far as it does.
bool CanonicalComponents(const tqstring& path, std::vector<std::string>& components) {
  std::string native;
  if (!tq::platform::ToNativePath(path.view(), native)) return false;
  if (native.empty()) native = ".";
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(native, ec);
  if (ec) return false;
  components.clear();
  const std::string& text = canonical.native();
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = std::min(text.find('/', begin), text.size());
    if (end > begin) components.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return true;
}

bool StartsWith(const std::vector<std::string>& text, const std::vector<std::string>& prefix) {
  return prefix.size() <= text.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

bool Overlap(const tqstring& a, const tqstring& b) {
  std::vector<std::string> ca, cb;
  if (!CanonicalComponents(a, ca) || !CanonicalComponents(b, cb)) return true;
  return StartsWith(ca, cb) || StartsWith(cb, ca);
}

bool CopyEntry(const tqstring& from, const tqstring& to) {
  switch (KindOf(from)) {
    case EntryKind::Regular:
      return tqFileSystem::CopyFile(from, to, false);
    case EntryKind::Link:
      return tq::platform::CopySymbolicLink(from.view(), to.view()) == 0;
    default:
      // A FIFO, socket or device is never opened; nor is what vanished.
      return false;
  }
}

}  // namespace

bool tqFileSystem::DeleteDirectory(const tqstring& path) {
  if (path.empty() || KindOf(path) != EntryKind::Directory) return false;
  return RemoveTree(path);
}

bool tqFileSystem::CopyDirectory(const tqstring& from, const tqstring& to, bool failIfExists) {
  if (to.empty()) return false;
  const EntryKind source = KindOf(from);
  const EntryKind target = KindOf(to);
  if (source != EntryKind::Missing && source != EntryKind::Directory) return false;
  if (target != EntryKind::Missing && target != EntryKind::Directory) return false;
  if (Overlap(from, to)) return false;
  if (target == EntryKind::Directory && failIfExists) return false;

  tqFileFinder finder(from);
  if (source == EntryKind::Directory) {
    finder.FindFiles(true, 1);
    if (finder.SearchFailed()) return false;
  }
  if (target == EntryKind::Directory && !RemoveTree(to)) return false;
  if (!CreateDirectories(to, false)) return false;

  // Each path maps to its target by text: a name is never parsed into name
  // and extension on the way, so "a." and "a" stay two names.
  const tqstring& sourcePrefix = finder.GetRootDirectory();
  tqstring targetPrefix = to;
  NormalizeDirectoryPath(targetPrefix, false);
  const auto mapped = [&](const tqstring& path) { return targetPrefix + path.substr(sourcePrefix.size()); };
  for (const tqstring& directory : finder.GetDirectories()) {
    if (!CreateDirectories(mapped(directory), false)) return false;
  }
  for (const tqstring& file : finder.GetFiles()) {
    if (!CopyEntry(file, mapped(file))) return false;
  }
  return true;
}

}  // namespace misc
