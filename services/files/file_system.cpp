/*
 * Answers questions about files and folders, composes path texts and temporary names, and creates,
 * copies, moves and removes entries through the platform layer. Paths stay UTF-16 up to the
 * platform calls; a native narrow form is built here only where std::filesystem takes the path.
 * The status queries share one shape: fill a FileStatus, then judge the error code and the kind.
 * FileExists turns a failed query into false, while IsDirectory can throw, and that exception
 * passes through the operations built on it, such as CreateDirectories and the search for a
 * temporary name. No state is kept between calls.
 */
#include "services/files/file_system.h"

#include <omp.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/error_text.h"
#include "platform/file_open.h"
#include "platform/file_ops.h"
#include "platform/file_status.h"
#include "platform/local_time.h"
#include "platform/native_path.h"
#include "platform/process_info.h"
#include "platform/temp_file.h"
#include "runtime/conversion.h"
#include "runtime/exception.h"
#include "services/streams/wide_fstream.h"

namespace misc {
namespace {

[[noreturn]] void ThrowFailure(const tqstring& message) { throw tqException(0, message); }

// Status queries that fail for another reason than a missing path surface
// as the standard file-system error, as the status query itself would.
[[noreturn]] void ThrowStatusError(const char* what, const tqstring& path, int err) {
  std::string native;
  tq::platform::ToNativePath(path.view(), native);
  throw std::filesystem::filesystem_error(what, std::filesystem::path(native),
                                          std::error_code(err, std::generic_category()));
}

// Throws only when the query fails and the kind is Unknown. A failure with another kind is
// returned like a success, so the caller decides by the kind alone.
tq::platform::FileStatus StatusOrThrow(const tqstring& path) {
  tq::platform::FileStatus st;
  const int err = tq::platform::QueryFileStatus(path.view(), st);
  if (err != 0 && st.kind == tq::platform::FileKind::Unknown) ThrowStatusError("status", path, err);
  return st;
}

// The member pointer selects the time to return, so the three public getters share one query and
// one error path. Unlike StatusOrThrow, any error throws, a missing path included, because there
// is no time to hand back.
std::int64_t FileTime(const tqstring& path, std::int64_t tq::platform::FileStatus::*field) {
  tq::platform::FileStatus st;
  const int err = tq::platform::QueryFileStatus(path.view(), st);
  if (err != 0) ThrowFailure(tqstring(tq::platform::ErrorText(err).substr(0, 500)));
  return st.*field;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end of the year: January and
  // February belong to the year before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. Integer division cuts toward zero, so a negative year is
  // shifted by 399 to round down: year -1 gives -400 / 400, era -1.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The month index runs from March = 0 to February = 11, and (153 * index + 2) / 5 is the number
  // of days before that month: April has index 1 and gives 155 / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant moves day 0 from 0000-03-01 to 1970-01-01. That date has era 4 and day of era
  // 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t MillisecondsSince1400() {
  // Negative, because 1400 lies before 1970; subtracting it below therefore gives a larger,
  // positive count.
  constexpr std::int64_t kEpoch1400 = DaysFromCivil(1400, 1, 1) * 86400;
  const tq::platform::LocalTimeStamp now = tq::platform::LocalNow();
  return (now.seconds - kEpoch1400) * 1000 + now.microseconds / 1000;
}

// Any entry takes a name, a dangling link included: whoever opens the name
// later must not be sent elsewhere through a link planted in advance.
bool NameTaken(const tqstring& name) {
  // FileExists follows the cheap path and cannot throw on a failed query, but IsDirectory can, and
  // its exception ends the caller's search for a name.
  return tqFileSystem::FileExists(name) || tqFileSystem::IsDirectory(name) ||
         tq::platform::EntryExists(name.view());
}

// The name before its counter and its extension: directory, prefix, time,
// process, thread and OpenMP thread.
void TempNameParts(const tqstring& directory, const tqstring& extension, const tqstring& prefix,
                   tqstring& base, tqstring& ext) {
  base = directory;
  // Linux names are case-sensitive: the folder keeps its case.
  tqFileSystem::NormalizePath(base, false);
  // An empty directory gets no delimiter, which would turn a name relative to the current
  // directory into one at the file-system root.
  if (!base.empty() && base.back() != tqFileSystem::GetPathDelimiter())
    base += tqFileSystem::GetPathDelimiter();
  ext.clear();
  if (!extension.empty()) {
    // The dot is optional for the caller: both "tmp" and ".tmp" give ".tmp", and an empty
    // extension adds nothing at all.
    if (extension[0] != u'.') ext = u".";
    ext += extension;
  }
  base += prefix;
  base += from_value(MillisecondsSince1400());
  base += u'_';
  base += from_value(tq::platform::ProcessId());
  base += u'_';
  base += from_value(tq::platform::ThreadId());
  base += u'_';
  base += from_value(static_cast<std::int32_t>(omp_get_thread_num()));
}

// The counter follows the OpenMP thread number without a separator: thread 0 with counter 3 ends
// in "_03" before the extension.
tqstring WithCounter(const tqstring& base, std::uint32_t n, const tqstring& ext) {
  return base + from_value(n) + ext;
}

// unique_ptr calls its deleter only for a non-null pointer, so a failed open held in a FilePtr
// never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// The class has no data members, so there is nothing to assign and returning the target is enough.
tqFileSystem& tqFileSystem::operator=(const tqFileSystem&) { return *this; }
tqFileSystem& tqFileSystem::operator=(tqFileSystem&&) noexcept { return *this; }

char16_t tqFileSystem::GetPathDelimiter() { return pathDelimiter; }
char16_t tqFileSystem::GetWrongPathDelimiter() { return wrongPathDelimiter; }

// Only case and delimiters change. Repeated delimiters and dot parts stay, so "A\b//C" in lower
// case becomes "a/b//c".
void tqFileSystem::NormalizePath(tqstring& text, bool lowerCase) {
  if (lowerCase) ToLower(text);
  for (char16_t& c : text) {
    if (c == wrongPathDelimiter) c = pathDelimiter;
  }
}

// The last character is tested after NormalizePath, so a trailing wrong delimiter already counts:
// "a\" becomes "a/" and not "a//".
void tqFileSystem::NormalizeDirectoryPath(tqstring& text, bool lowerCase) {
  NormalizePath(text, lowerCase);
  if (!text.empty() && text.back() != pathDelimiter) text += pathDelimiter;
}

// An empty path is answered without a query. A missing path or another kind of entry gives false,
// but a failure of unknown kind throws, which callers that promise a plain bool must allow for.
bool tqFileSystem::IsDirectory(const tqstring& path) {
  if (path.empty()) return false;
  return StatusOrThrow(path).kind == tq::platform::FileKind::Directory;
}

bool tqFileSystem::FileExists(const tqstring& path) {
  tq::platform::FileStatus st;
  return tq::platform::QueryFileStatus(path.view(), st) == 0 && st.kind == tq::platform::FileKind::Regular;
}

// Only regular files have a size here: a folder throws just like a missing path.
// GetRegularFileSize makes the same test without the exception.
std::int64_t tqFileSystem::GetFileSize(const tqstring& path) {
  tq::platform::FileStatus st;
  if (tq::platform::QueryFileStatus(path.view(), st) != 0 || st.kind != tq::platform::FileKind::Regular) {
    ThrowFailure(u"misc::tqFileSystem::GetFileSize: failed to access file: " + path);
  }
  return st.size;
}

bool tqFileSystem::GetRegularFileSize(const tqstring& path, std::int64_t& size) {
  tq::platform::FileStatus st;
  if (tq::platform::QueryFileStatus(path.view(), st) != 0 || st.kind != tq::platform::FileKind::Regular)
    return false;
  size = st.size;
  return true;
}

std::int64_t tqFileSystem::GetFileCreationTime(const tqstring& path) {
  return FileTime(path, &tq::platform::FileStatus::creationTime);
}

std::int64_t tqFileSystem::GetFileAccessTime(const tqstring& path) {
  return FileTime(path, &tq::platform::FileStatus::accessTime);
}

std::int64_t tqFileSystem::GetFileModificationTime(const tqstring& path) {
  return FileTime(path, &tq::platform::FileStatus::modificationTime);
}

bool tqFileSystem::IsAbsolutePath(const tqstring& path) { return !path.empty() && path[0] == pathDelimiter; }

bool tqFileSystem::IsRelativePath(const tqstring& path) { return !path.empty() && path[0] != pathDelimiter; }

// Linux has no share modes: an open never fails with a sharing violation,
// so only the side effects of the two tests remain.
bool tqFileSystem::IsFileUnlocked(const tqstring& path) {
  FilePtr f(tq::platform::OpenRegularFile(path.view(), "r"));
  return true;
}

bool tqFileSystem::IsFileLocked(const tqstring& path) {
  FilePtr f(tq::platform::OpenRegularFile(path.view(), "a"));
  return false;
}

// Decided by really opening the file; an exception on the way counts as not readable.
bool tqFileSystem::IsFileReadable(const tqstring& path) {
  try {
    tqIFStream in(path, std::ios_base::in);
    return in.good();
  } catch (...) {
    return false;
  }
}

bool tqFileSystem::IsFileWritable(const tqstring& path) {
  try {
    // Append mode creates a missing file in the standard streams, so existence is tested first.
    // The exception goes to the handler below and ends as false. Append also keeps the content
    // that plain output mode would truncate.
    if (!FileExists(path)) throw tqException(0, u"File does not exist: " + path);
    tqOFStream out(path, std::ios_base::out | std::ios_base::app, 0);
    return out.good();
  } catch (...) {
    return false;
  }
}

bool tqFileSystem::CompareFiles(const tqstring& first, const tqstring& second) {
  if (!FileExists(first) || !FileExists(second)) return false;
  try {
    // Different sizes settle the answer without reading. GetFileSize throws if a file vanished
    // after the FileExists test above, and the handler turns that into false.
    if (GetFileSize(first) != GetFileSize(second)) return false;
  } catch (const tqException&) {
    return false;
  }
  // Byte for byte: text-mode line reading would call files with different
  // line ends or bytes after a 0x1A equal.
  FilePtr a(tq::platform::OpenRegularFile(first.view(), "rb"));
  FilePtr b(tq::platform::OpenRegularFile(second.view(), "rb"));
  if (!a || !b) return false;
  std::array<char, 65536> bufA, bufB;
  for (;;) {
    const std::size_t na = std::fread(bufA.data(), 1, bufA.size(), a.get());
    const std::size_t nb = std::fread(bufB.data(), 1, bufB.size(), b.get());
    // The counts are compared first, since only the first na bytes of each buffer come from this
    // round.
    if (na != nb || std::char_traits<char>::compare(bufA.data(), bufB.data(), na) != 0) return false;
    // Equal short counts mean that both files ended or failed, and ferror tells which. Two equal
    // files of exactly 65536 bytes need a second round, which reads 0 and 0 bytes and then answers
    // true.
    if (na < bufA.size()) return std::ferror(a.get()) == 0 && std::ferror(b.get()) == 0;
  }
}

tqstring tqFileSystem::Canonical(const tqstring& path, bool lowerCase) {
  tq::platform::FileStatus st;
  std::string native;
  if (tq::platform::QueryFileStatus(path.view(), st) != 0 ||
      !tq::platform::ToNativePath(path.view(), native)) {
    ThrowFailure(u"misc::tqFileSystem::Canonical: Path does not exist: \"" + path + u"\"");
  }
  // Resolves links and dot parts into an absolute path. It throws filesystem_error by itself if
  // the path disappears after the query above.
  const std::filesystem::path canonical = std::filesystem::canonical(std::filesystem::path(native));
  tqstring result(tq::platform::FromNativeName(canonical.native()));
  // The kind was queried on the given path and decides the ending: a folder comes back with a
  // trailing delimiter, a file without.
  if (st.kind == tq::platform::FileKind::Directory) {
    NormalizeDirectoryPath(result, lowerCase);
  } else {
    NormalizePath(result, lowerCase);
  }
  return result;
}

// Only the base is normalized; the second part is appended as it stands. "a" and "b" give "a/b",
// "a" and "/b" give "/b", and an empty side returns the other unchanged.
tqstring tqFileSystem::CombinePaths(const tqstring& base, const tqstring& relative) {
  if (relative.empty()) return base;
  if (base.empty() || IsAbsolutePath(relative)) return relative;
  tqstring result = base;
  NormalizeDirectoryPath(result, false);
  return result + relative;
}

// Works on the text alone and cuts at the last delimiter. "a/b/c" gives "a/b", but so does "a/b/",
// because a trailing delimiter is the last one; a text without a delimiter comes back whole.
tqstring tqFileSystem::GetParentPath(const tqstring& path) {
  const auto p = path.rfind(pathDelimiter);
  return p == tqstring::npos ? path : path.substr(0, p);
}

tqstring tqFileSystem::GetExecutablePath() { return tqstring(tq::platform::ExecutablePath()); }

tqstring tqFileSystem::GetCurrentDirectory(bool lowerCase) {
  std::u16string dir;
  if (const int err = tq::platform::CurrentDirectory(dir)) {
    throw std::filesystem::filesystem_error("current_path", std::error_code(err, std::generic_category()));
  }
  tqstring result(std::move(dir));
  NormalizeDirectoryPath(result, lowerCase);
  return result;
}

tqstring tqFileSystem::GetTempFolder(bool lowerCase) {
  tqstring folder(tq::platform::TempFolder());
  // An empty folder must not go on to the temporary names, which would then land in the current
  // directory.
  if (folder.empty()) ThrowFailure(u"Cannot get temp folder");
  NormalizeDirectoryPath(folder, lowerCase);
  return folder;
}

// Tells a name that was free when tested and creates nothing, so another process may take it
// before the caller does. CreateTempFile reserves the name by creating the file.
tqstring tqFileSystem::MakeTempFileName(const tqstring& directory, const tqstring& extension,
                                        const tqstring& prefix) {
  tqstring base, ext;
  TempNameParts(directory, extension, prefix, base, ext);
  tqstring result = base + ext;
  for (std::uint32_t n = 0; NameTaken(result); ++n) result = WithCounter(base, n, ext);
  return result;
}

tqstring tqFileSystem::GetTempFileName(const tqstring& extension) {
  return MakeTempFileName(GetTempFolder(false), extension, tqstring());
}

tqstring tqFileSystem::GetTempFileName() { return GetTempFileName(tqstring()); }

tqstring tqFileSystem::CreateTempFile(const tqstring& directory, const tqstring& extension,
                                      const tqstring& prefix) {
  tqstring base, ext;
  TempNameParts(directory, extension, prefix, base, ext);
  // The first candidate has no counter; counters 0, 1, 2 and so on are appended only after a
  // collision.
  tqstring result = base + ext;
  // Exclusive creation: a name another process or user took in the meantime,
  // or planted as a link, moves on to the next counter instead of being opened.
  for (std::uint32_t n = 0;; ++n) {
    if (!NameTaken(result)) {
      const int err = tq::platform::CreateExclusiveFile(result.view());
      if (err != EEXIST) return result;
    }
    result = WithCounter(base, n, ext);
  }
}

tqstring tqFileSystem::CreateTempFile(const tqstring& extension) {
  return CreateTempFile(GetTempFolder(false), extension, tqstring());
}

tqstring tqFileSystem::CreateTempFile() { return CreateTempFile(tqstring()); }

bool tqFileSystem::DeleteFile(const tqstring& path) { return tq::platform::RemoveFile(path.view()) == 0; }

bool tqFileSystem::CopyFile(const tqstring& from, const tqstring& to, bool failIfExists) {
  return tq::platform::CopyRegularFile(from.view(), to.view(), failIfExists) == 0;
}

// The source is deleted only after the copy succeeded. If just the deletion fails, the answer is
// false although the target is already in place.
bool tqFileSystem::MoveFile(const tqstring& from, const tqstring& to, bool failIfExists) {
  return CopyFile(from, to, failIfExists) && DeleteFile(from);
}

bool tqFileSystem::RenameFile(const tqstring& from, const tqstring& to) {
  return tq::platform::RenameNoReplace(from.view(), to.view()) == 0;
}

// Moves one component per round from rest to built and creates each folder that is missing: "a/b"
// becomes "a/b/", then "a" and "a/b" are made in turn. Folders created before a failure stay
// behind.
bool tqFileSystem::CreateDirectories(const tqstring& path, bool lowerCase) {
  if (FileExists(path)) return false;
  tqstring rest = path;
  NormalizeDirectoryPath(rest, lowerCase);
  // An empty path is a failure, while a folder that already exists is a success.
  if (rest.empty() || IsDirectory(rest)) return !rest.empty();
  tqstring built;
  const tqstring longPrefix = u"//?/";
  bool rooted = false;
  // Tested after the normalization, so the prefix also matches when it was written with wrong
  // delimiters.
  if (rest.StartsWith(longPrefix)) {
    rest.erase(0, longPrefix.size());
    built = longPrefix;
    rooted = true;
  }
  if (rest.size() >= 2 && rest[0] == pathDelimiter && rest[1] == pathDelimiter) {
    rest.erase(0, 2);
    built += u"//";
    rooted = true;
  }
  // The first component is a root that exists (the file-system root of an
  // absolute path, a server after "//"); in a relative path it is a folder
  // like the others.
  if (rooted || rest[0] == pathDelimiter) {
    // For "/a/b/" the delimiter is at 0, so built becomes "/" and rest "a/b/". For "//server/a/"
    // built becomes "//server/" and rest "a/".
    const auto end = rest.find(pathDelimiter);
    built.append(rest, 0, end + 1);
    rest.erase(0, end + 1);
  }
  while (!rest.empty()) {
    // A non-empty rest ends in a delimiter, so the search succeeds. A doubled delimiter gives an
    // empty component, which merely tests the folder before it once more.
    const auto end = rest.find(pathDelimiter);
    built.append(rest, 0, end);
    if (!IsDirectory(built)) {
      const int err = tq::platform::MakeDirectory(built.view(), 0700);
      // Another creator may have won the race; an existing file is a failure.
      if (err != 0 && (err != EEXIST || !IsDirectory(built))) return false;
    }
    built += pathDelimiter;
    rest.erase(0, end + 1);
  }
  return true;
}

}  // namespace misc
