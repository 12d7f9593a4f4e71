/*
 * Splits a path into directory, name and extension and joins them again. Parsing and the setters
 * for the parts normalise what they change under the lowerCase flag, which leaves a non-empty
 * directory ending in a delimiter, so GetFullPath can simply append the file name. The dot between
 * name and extension is not stored; GetFileName puts it back. Changing the flag affects later
 * edits, not the text already held.
 */
#include "services/files/file_name.h"

#include <algorithm>

#include "services/files/file_system.h"

namespace misc {
namespace {

void DropLeadingDot(tqstring& s) {
  if (!s.empty() && s[0] == u'.') s.erase(0, 1);
}

}  // namespace

tqFileName::tqFileName() : lowerCase(false) {}

tqFileName::tqFileName(const tqstring& path, bool lowerCase_) : lowerCase(lowerCase_) { Parse(path); }

tqFileName::tqFileName(const tqstring& directory_, const tqstring& name_, const tqstring& extension_,
                       bool lowerCase_)
    : directory(directory_), name(name_), extension(extension_), lowerCase(lowerCase_) {
  tqFileSystem::NormalizeDirectoryPath(directory, lowerCase);
  tqFileSystem::NormalizePath(name, lowerCase);
  tqFileSystem::NormalizePath(extension, lowerCase);
  // Lets callers pass "stl" or ".stl"; a dot kept here would turn up twice in GetFileName, as in
  // "part..stl".
  DropLeadingDot(extension);
}

tqFileName::tqFileName(const tqFileName& other) = default;
tqFileName& tqFileName::operator=(const tqFileName& other) = default;
tqFileName::~tqFileName() = default;

tqFileName& tqFileName::operator=(const tqstring& path) {
  Parse(path);
  return *this;
}

// The flag counts too: two objects with the same path text are unequal when only one of them
// lower-cases.
bool tqFileName::operator==(const tqFileName& other) const {
  return directory == other.directory && name == other.name && extension == other.extension &&
         lowerCase == other.lowerCase;
}

bool tqFileName::operator!=(const tqFileName& other) const { return !(*this == other); }

// Writes only the parts it finds, which shows when an object is reused: one that holds "a/x.stl"
// and is assigned "b" becomes "a/b.stl".
void tqFileName::Parse(const tqstring& s) {
  const tqstring::size_type n = s.size();
  const char16_t delimiter = tqFileSystem::GetPathDelimiter();
  // A bare drive such as "C:" is a directory although no delimiter ends it.
  if (n == 2 && s[1] == u':') {
    directory = s;
  } else if (n == 0 || s[n - 1] == delimiter) {
    directory = s;
  } else {
    const auto slash = s.rfind(delimiter);
    const auto wrong = s.rfind(tqFileSystem::GetWrongPathDelimiter());
    tqstring::size_type d = tqstring::npos;
    if (slash != tqstring::npos) d = slash;
    // The later of the two delimiters wins, so "a/b\c.stl" splits into "a/b" and "c.stl".
    if (wrong != tqstring::npos && (d == tqstring::npos || wrong > d)) d = wrong;
    const auto p = s.rfind(u'.');
    if (d != tqstring::npos) {
      // The root stays a directory: "/part.stl" lies in "/".
      directory = s.substr(0, d == 0 ? 1 : d);
      // A dot counts only after the last delimiter: "v1.2/part" has the name "part" and supplies
      // no extension, while "a/part.tar.gz" gives "part.tar" and "gz".
      if (p != tqstring::npos && p > d) {
        name = s.substr(d + 1, p - d - 1);
        extension = s.substr(p + 1);
      } else {
        name = s.substr(d + 1);
      }
    } else if (p != tqstring::npos) {
      name = s.substr(0, p);
      extension = s.substr(p + 1);
    } else {
      name = s;
    }
  }
  tqFileSystem::NormalizeDirectoryPath(directory, lowerCase);
  tqFileSystem::NormalizePath(name, lowerCase);
  tqFileSystem::NormalizePath(extension, lowerCase);
}

tqstring tqFileName::GetFileName() const {
  tqstring result = name;
  // With an empty extension no dot is written, so "a." parses to the name "a" and comes back as
  // "a".
  if (!extension.empty()) {
    result += u'.';
    result += extension;
  }
  return result;
}

tqstring tqFileName::GetFullPath() const { return directory + GetFileName(); }

void tqFileName::SetDirectory(const tqstring& text) {
  directory = text;
  tqFileSystem::NormalizeDirectoryPath(directory, lowerCase);
}

void tqFileName::SetRelativeDirectory(const tqstring& text) {
  // Either delimiter counts: relative parts often come in Windows spelling.
  if (!text.empty() && detail::IsPathDelimiter(text[0])) {
    // A directory that is not empty already ends in a delimiter, so the leading one is skipped:
    // "a/" with "/b" gives "a/b", then "a/b/" once normalised.
    directory.append(text, 1);
  } else {
    directory += text;
  }
  tqFileSystem::NormalizeDirectoryPath(directory, lowerCase);
}

void tqFileName::PrependDirectory(const tqstring& text) {
  tqstring result = text;
  tqFileSystem::NormalizeDirectoryPath(result, lowerCase);
  // Testing for one delimiter is enough here, as the stored directory has already been normalised.
  if (!directory.empty() && directory[0] == tqFileSystem::GetPathDelimiter()) {
    result.append(directory, 1);
  } else {
    result += directory;
  }
  tqFileSystem::NormalizeDirectoryPath(result, lowerCase);
  directory.swap(result);
}

void tqFileName::SetName(const tqstring& text) {
  name += text;
  tqFileSystem::NormalizePath(name, lowerCase);
}

void tqFileName::ReplaceName(const tqstring& text) {
  name = text;
  tqFileSystem::NormalizePath(name, lowerCase);
}

void tqFileName::PrependName(const tqstring& text) {
  name = text + name;
  tqFileSystem::NormalizePath(name, lowerCase);
}

void tqFileName::SetExtension(const tqstring& text) {
  extension = text;
  tqFileSystem::NormalizePath(extension, lowerCase);
  DropLeadingDot(extension);
}

void tqFileName::AssignExtension(const tqstring& text) {
  // A dot in the text is kept, so "stl" with ".bak" becomes "stl.bak" and the file "part.stl.bak".
  extension += text;
  tqFileSystem::NormalizePath(extension, lowerCase);
}

void tqFileName::PrependExtension(const tqstring& text) {
  tqstring front = text;
  // Only a leading dot goes, and none is put between the two: "tar." before "gz" gives "tar.gz",
  // but ".tar" gives "targz".
  DropLeadingDot(front);
  extension = front + extension;
  tqFileSystem::NormalizePath(extension, lowerCase);
}

// Replaces both parts, unlike Parse: text without a dot clears the extension. Delimiters are not
// looked for, so the directory stays as it is.
void tqFileName::SetNameAndExtension(const tqstring& text) {
  const auto p = text.rfind(u'.');
  if (p == tqstring::npos) {
    name = text;
    extension.clear();
  } else {
    name = text.substr(0, p);
    extension = text.substr(p + 1);
  }
  tqFileSystem::NormalizePath(name, lowerCase);
  tqFileSystem::NormalizePath(extension, lowerCase);
}

bool tqFileName::RemoveDirectoryPrefix(const tqstring& prefix) {
  tqstring normalized = prefix;
  tqFileSystem::NormalizeDirectoryPath(normalized, lowerCase);
  // The delimiter at the end of the normalised prefix makes only whole folder names match: "a/b"
  // is not a prefix of "a/bc/".
  if (directory.size() < normalized.size() || directory.compare(0, normalized.size(), normalized) != 0) {
    return false;
  }
  directory.erase(0, std::min(prefix.size(), directory.size()));
  return true;
}

}  // namespace misc
