/*
 * Lists a folder by pattern: SearchDirectory reads the entries, drops names that
 * MatchSearchPattern refuses, and only then asks KindOf, which may cost a system call per entry.
 * What is left is sorted, also after a read error.
 */
#include "platform/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/native_path.h"

namespace tq::platform {
namespace {

// Folds only A to Z, so matching does not depend on the locale.
char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Greedy match that backtracks to the last star: linear space, at most
// name x pattern steps.
bool Wildcard(std::u16string_view name, std::u16string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      // The star starts with an empty run; starP and starN remember where to resume if that proves
      // too short.
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      // The last star takes one more unit and the pattern behind it is tried again: for "aab"
      // against "*ab", b fails on the second a, the star takes the first a, and "ab" then matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // A remainder other than stars means the name ended too early, as "a" does for "a?".
  return p == pattern.size();
}

EntryKind KindOf(DIR* dir, const dirent* e) {
  // File systems that do not fill in d_type give DT_UNKNOWN, and only those entries need the
  // fstatat below.
  switch (e->d_type) {
    case DT_DIR:
      return EntryKind::Directory;
    case DT_REG:
      return EntryKind::Regular;
    case DT_LNK:
      return EntryKind::Link;
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::Other;
  }
  struct stat st;
  if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Unknown kinds are never descended.
    return errno == ENOENT ? EntryKind::Missing : EntryKind::Other;
  }
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  if (S_ISREG(st.st_mode)) return EntryKind::Regular;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  return EntryKind::Other;
}

// Closes the stream on every return of SearchDirectory; closedir closes the descriptor beneath it
// as well.
struct DirCloser {
  DIR* dir;
  ~DirCloser() {
    if (dir) ::closedir(dir);
  }
};

}  // namespace

bool MatchSearchPattern(std::u16string_view name, std::u16string_view pattern) {
  if (Wildcard(name, pattern)) return true;
  constexpr std::u16string_view anyExtension = u".*";
  // "README" fails "*.*" for want of a dot, then matches the "*" left without the ending. A name
  // with a dot gets no second try, so "a.b" does not match "a.b.*".
  return pattern.size() >= anyExtension.size() &&
         pattern.substr(pattern.size() - anyExtension.size()) == anyExtension &&
         name.find(u'.') == std::u16string_view::npos &&
         Wildcard(name, pattern.substr(0, pattern.size() - anyExtension.size()));
}

int SearchDirectory(std::u16string_view folder, std::u16string_view pattern,
                    std::vector<DirectoryEntry>& entries) {
  entries.clear();
  std::string native;
  if (!ToNativePath(folder, native)) return EINVAL;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) native = ".";
  // O_NOFOLLOW stops only at a link in the last component, and a slash behind it would have the
  // link resolved, hence the trimming above.
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  DirCloser closer{::fdopendir(fd)};
  if (closer.dir == nullptr) {
    // Saved first, because close may change errno. The descriptor is closed by hand, as the closer
    // holds no stream.
    const int err = errno;
    ::close(fd);
    return err;
  }
  int result = 0;
  for (;;) {
    // readdir gives null both at the end and on an error; only errno tells them apart, and calls
    // in the previous round may have set it.
    errno = 0;
    const dirent* e = ::readdir(closer.dir);
    if (e == nullptr) {
      result = errno;
      break;
    }
    const std::string_view raw(e->d_name);
    if (raw == "." || raw == "..") continue;
    DirectoryEntry entry;
    entry.name = FromNativeName(raw);
    if (!MatchSearchPattern(entry.name, pattern)) continue;
    entry.kind = KindOf(closer.dir, e);
    // Gone between the read and the look: not part of the folder any more.
    if (entry.kind == EntryKind::Missing) continue;
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return result;
}

}  // namespace tq::platform
