/*
 * Checks path handling and file operations against real files, folders, links and FIFOs. Size and
 * time queries report failure by throwing, while copy, move, rename, delete and compare answer
 * with false, so both outcomes are tested. Temporary names contain the time, so those tests repeat
 * until two calls fall within one millisecond or bracket the name between two clock readings.
 * Tests that change the working folder or the environment put them back, since the whole process
 * shares them.
 */
#include "services/files/file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/exception.h"
#include "tests/services/file_test_support.h"

using misc::tqFileSystem;
using misc::tqstring;
using tqtest::U;

namespace {

class FileSystemTest : public tqtest::FileTest {
 protected:
  // Gives the permission bits along with the set-id and sticky bits, or 0 if the file cannot be
  // queried. It follows links.
  mode_t Mode(const std::string& name) const {
    struct stat st;
    return ::stat(Native(name).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
};

TEST_F(FileSystemTest, DelimitersAndNormalisation) {
  EXPECT_EQ(tqFileSystem::GetPathDelimiter(), u'/');
  EXPECT_EQ(tqFileSystem::GetWrongPathDelimiter(), u'\\');
  tqstring p = U("A\\b/C");
  tqFileSystem::NormalizePath(p, false);
  EXPECT_EQ(p, U("A/b/C"));
  tqFileSystem::NormalizeDirectoryPath(p, true);
  EXPECT_EQ(p, U("a/b/c/"));
  tqstring empty;
  // An empty path gets no slash, which would otherwise make it the root folder.
  tqFileSystem::NormalizeDirectoryPath(empty, false);
  EXPECT_EQ(empty, U(""));
}

TEST_F(FileSystemTest, QueriesAnswerForRegularFiles) {
  WriteBytes("empty", "");
  ASSERT_EQ(::mkdir(Native("sub").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(Native("fifo").c_str(), 0600), 0);
  // The target is relative to the folder that holds the link, so it leads to the file made above.
  ASSERT_EQ(::symlink("empty", Native("link").c_str()), 0);
  EXPECT_TRUE(tqFileSystem::FileExists(Path("empty")));
  EXPECT_TRUE(tqFileSystem::FileExists(Path("link")));
  // "empty/below" uses a regular file as if it were a folder.
  for (const char* name : {"sub", "missing", "fifo", "empty/below"}) {
    EXPECT_FALSE(tqFileSystem::FileExists(Path(name))) << name;
    // Within this list only "sub" may be a directory.
    EXPECT_FALSE(tqFileSystem::IsDirectory(Path(name)) && std::string(name) != "sub") << name;
    EXPECT_TQ_THROW(tqFileSystem::GetFileSize(Path(name)), misc::tqException, 0,
                    u"misc::tqFileSystem::GetFileSize: failed to access file: " + Path(name));
  }
  EXPECT_TRUE(tqFileSystem::IsDirectory(Path("sub")));
  EXPECT_TRUE(tqFileSystem::IsDirectory(Path("sub\\")));
  EXPECT_FALSE(tqFileSystem::IsDirectory(U("")));
  EXPECT_EQ(tqFileSystem::GetFileSize(Path("empty")), 0);
  WriteBytes("big", "");
  ASSERT_EQ(::truncate(Native("big").c_str(), 5LL << 30), 0);
  // 5 GiB needs more than 32 bits; a size cut to its low 32 bits would read as 1 GiB.
  EXPECT_EQ(tqFileSystem::GetFileSize(Path("big")), 5LL << 30);
}

TEST_F(FileSystemTest, FileTimes) {
  WriteBytes("f", "x");
  struct stat st;
  ASSERT_EQ(::stat(Native("f").c_str(), &st), 0);
  EXPECT_EQ(tqFileSystem::GetFileModificationTime(Path("f")), st.st_mtime);
  EXPECT_EQ(tqFileSystem::GetFileAccessTime(Path("f")), st.st_atime);
  const std::int64_t created = tqFileSystem::GetFileCreationTime(Path("f"));
  EXPECT_GT(created, 0);
  // The creation time is checked by bounds only: later than 1970 and no later than the last write.
  EXPECT_LE(created, st.st_mtime);
  // The message is the system's own error text, without the path.
  EXPECT_TQ_THROW(tqFileSystem::GetFileModificationTime(Path("missing")), misc::tqException, 0,
                  "No such file or directory");
}

TEST_F(FileSystemTest, PathTexts) {
  // Only a leading '/' makes a path absolute; a leading backslash or a drive letter leaves it
  // relative. The empty path is neither, so one answer is not simply the opposite of the other.
  struct Case {
    const char* path;
    bool absolute;
    bool relative;
  } cases[] = {{"", false, false},
               {"/a", true, false},
               {"\\a", false, true},
               {"a/b", false, true},
               {"C:/x", false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(tqFileSystem::IsAbsolutePath(U(c.path)), c.absolute) << c.path;
    EXPECT_EQ(tqFileSystem::IsRelativePath(U(c.path)), c.relative) << c.path;
  }
  // The first part is normalised as a directory, while the second is appended exactly as given,
  // backslash included.
  EXPECT_EQ(tqFileSystem::CombinePaths(U("/base\\x"), U("sub\\file")), U("/base/x/sub\\file"));
  EXPECT_EQ(tqFileSystem::CombinePaths(U("/base/"), U("f")), U("/base/f"));
  // An absolute second part replaces the first.
  EXPECT_EQ(tqFileSystem::CombinePaths(U("/base"), U("/x")), U("/x"));
  EXPECT_EQ(tqFileSystem::CombinePaths(U(""), U("r")), U("r"));
  EXPECT_EQ(tqFileSystem::CombinePaths(U("b"), U("")), U("b"));
  EXPECT_EQ(tqFileSystem::GetParentPath(U("/a/b/c.txt")), U("/a/b"));
  // A path without '/' is returned unchanged, so a loop that climbs through parents must stop when
  // the text no longer changes, not when it becomes empty.
  EXPECT_EQ(tqFileSystem::GetParentPath(U("c.txt")), U("c.txt"));
  EXPECT_EQ(tqFileSystem::GetParentPath(U("a\\b")), U("a\\b"));
}

TEST_F(FileSystemTest, CanonicalResolvesLinksAndDots) {
  ASSERT_EQ(::mkdir(Native("Real").c_str(), 0700), 0);
  WriteBytes("Real/F.txt", "x");
  ASSERT_EQ(::symlink("Real", Native("alias").c_str()), 0);
  const tqstring real = tqFileSystem::Canonical(Path("Real"));
  // ".." is applied after the link is resolved: it leads from "Real" to the test folder, where
  // "alias" is found again.
  EXPECT_EQ(tqFileSystem::Canonical(Path("alias/./../alias")), real);
  EXPECT_EQ(real.back(), u'/');
  // A folder's canonical path ends in a slash, as checked above, and a file's does not, so the
  // name can be appended directly.
  EXPECT_EQ(tqFileSystem::Canonical(Path("alias/F.txt")), real + U("F.txt"));
  tqstring lower = real + U("F.txt");
  misc::ToLower(lower);
  EXPECT_EQ(tqFileSystem::Canonical(Path("alias/F.txt"), true), lower);
  EXPECT_TQ_THROW(tqFileSystem::Canonical(Path("nope")), misc::tqException, 0,
                  u"misc::tqFileSystem::Canonical: Path does not exist: \"" + Path("nope") + u"\"");
}

TEST_F(FileSystemTest, ProcessFolders) {
  const tqstring cwd = tqFileSystem::GetCurrentDirectory();
  EXPECT_EQ(cwd.back(), u'/');
  EXPECT_TRUE(tqFileSystem::IsDirectory(cwd));
  EXPECT_TRUE(tqFileSystem::FileExists(tqFileSystem::GetExecutablePath()));
  const char* old = std::getenv("TMPDIR");
  // The value is copied at once because setenv can invalidate the pointer from getenv. Afterwards
  // "old" only tells whether the variable was set.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", (dir + "/T").c_str(), 1);
  // Folder "T" is not created here, so the setting is used without asking whether it exists; its
  // case is kept and a slash is added.
  EXPECT_EQ(tqFileSystem::GetTempFolder(), Path("T/"));
  ::unsetenv("TMPDIR");
  EXPECT_EQ(tqFileSystem::GetTempFolder(), U("/tmp/"));
  // A variable that was unset has to be unset again, not set to an empty text.
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST_F(FileSystemTest, TempNamesKeepTheFolderCaseAndCount) {
  ASSERT_EQ(::mkdir(Native("Mixed").c_str(), 0700), 0);
  const tqstring folder = Path("Mixed");
  const tqstring a = tqFileSystem::MakeTempFileName(folder, U("stl"), U("pre"));
  EXPECT_TRUE(a.StartsWith(folder + U("/pre"))) << a;
  EXPECT_TRUE(a.EndsWith(U(".stl")));
  EXPECT_FALSE(a.EndsWith(U("..stl")));
  // The extension may come with or without its dot and yields exactly one; an empty extension
  // yields none.
  EXPECT_TRUE(tqFileSystem::MakeTempFileName(folder, U(".stl"), U("")).EndsWith(U(".stl")));
  EXPECT_FALSE(tqFileSystem::MakeTempFileName(folder, U(""), U("")).EndsWith(U(".")));
  // Once a name exists the counter follows it: base0.ext (when asked within
  // the same millisecond; a later millisecond makes a fresh base).
  bool counted = false;
  for (int i = 0; i < 100 && !counted; ++i) {
    // CreateTempFile leaves a file behind, so the next call finds that name taken.
    const tqstring first = tqFileSystem::CreateTempFile(folder, U("stl"), U("c"));
    const tqstring second = tqFileSystem::MakeTempFileName(folder, U("stl"), U("c"));
    EXPECT_NE(first, second);
    EXPECT_FALSE(tqFileSystem::FileExists(second));
    // The last four characters, ".stl", are cut off and "0.stl" is added: the counter goes
    // directly after the base.
    counted = second == first.substr(0, first.size() - 4) + U("0.stl");
  }
  EXPECT_TRUE(counted);
}

// The name holds the local milliseconds since 1400-01-01, the process id, the
// thread id and the OpenMP thread number.
TEST_F(FileSystemTest, TempNamesCarryTimeAndProcess) {
  // The same clock as the names: time() reads the coarse clock, which can
  // still show the last second when the precise one has passed into the next.
  const auto localMs = [] {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const time_t t = ts.tv_sec;
    struct tm local;
    ::localtime_r(&t, &local);
    // 570 years of 365 days are 208050, plus 138 leap days in the Gregorian calendar (143 years
    // divisible by four, less 1400, 1500, 1700, 1800 and 1900), which makes 208188.
    constexpr std::int64_t kDays1400To1970 = 208188;
    // tm_gmtoff holds the seconds to add to UTC to get local time, which is what the names use.
    return (std::int64_t{t} + local.tm_gmtoff + kDays1400To1970 * 86400) * 1000 +
           ts.tv_nsec / 1000000;
  };
  const std::int64_t before = localMs();
  const tqstring name = tqFileSystem::MakeTempFileName(Dir(), U("stl"), U("pre"));
  // The added millisecond makes this an exclusive upper limit, so a name made in the same
  // millisecond still passes.
  const std::int64_t after = localMs() + 1;
  const std::string text = misc::to_ansi(name);
  // Searching from the end skips a folder that also happens to start with "pre".
  const std::size_t start = text.rfind("/pre");
  ASSERT_NE(start, std::string::npos) << text;
  std::size_t end = 0;
  // Parsing starts after the four characters of "/pre" and stops at the first underscore; "end"
  // receives the number of digits read.
  const std::int64_t ms = std::stoll(text.substr(start + 4), &end);
  EXPECT_GE(ms, before) << text;
  EXPECT_LT(ms, after) << text;
  const std::string rest = text.substr(start + 4 + end);
  const std::string pid = "_" + std::to_string(::getpid()) + "_";
  EXPECT_EQ(rest.compare(0, pid.size(), pid), 0) << text;
  // The test runs outside a parallel region, where the OpenMP thread number is 0. The thread id in
  // front of it is not checked.
  EXPECT_EQ(rest.substr(rest.size() - 6), "_0.stl") << text;
}

TEST_F(FileSystemTest, TempFilesArePrivateAndNew) {
  const tqstring a = tqFileSystem::CreateTempFile(Dir(), U("tmp"), U("t"));
  const tqstring b = tqFileSystem::CreateTempFile(Dir(), U("tmp"), U("t"));
  EXPECT_NE(a, b);
  for (const tqstring& name : {a, b}) {
    EXPECT_TRUE(tqFileSystem::FileExists(name));
    EXPECT_EQ(tqFileSystem::GetFileSize(name), 0);
    struct stat st;
    std::string native(misc::to_ansi(name));
    // lstat looks at the entry itself, so a link standing in for the file would not pass
    // unnoticed.
    ASSERT_EQ(::lstat(native.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST_F(FileSystemTest, TempFilesNeverFollowAPlantedLink) {
  // A dangling link at the next name must neither be opened nor have its
  // target created: the name moves on to the counter.
  bool sameMillisecond = false;
  for (int i = 0; i < 100 && !sameMillisecond; ++i) {
    // A fresh folder per round, so only the planted link is in the way.
    const std::string round = "round" + std::to_string(i);
    ASSERT_EQ(::mkdir(Native(round).c_str(), 0700), 0);
    const tqstring folder = Path(round);
    const tqstring planned = tqFileSystem::MakeTempFileName(folder, U("tmp"), U("p"));
    const std::string native(misc::to_ansi(planned));
    ASSERT_EQ(::symlink(Native("target").c_str(), native.c_str()), 0);
    // The link's target does not exist, so a test that follows links would take this name for
    // free. The entry itself must count as taken.
    EXPECT_NE(tqFileSystem::MakeTempFileName(folder, U("tmp"), U("p")), planned);
    const tqstring made = tqFileSystem::CreateTempFile(folder, U("tmp"), U("p"));
    EXPECT_NE(made, planned);
    EXPECT_FALSE(tqFileSystem::FileExists(Path("target")));
    // Only when the name is the planned base plus "0" did the call really meet the planted link;
    // in a later millisecond the names differ anyway.
    sameMillisecond = made == planned.substr(0, planned.size() - 4) + U("0.tmp");
  }
  // At least one round must have met the link, or the checks above would prove nothing.
  EXPECT_TRUE(sameMillisecond);
}

TEST_F(FileSystemTest, DeleteCopyMoveRename) {
  WriteBytes("a", "alpha");
  WriteBytes("b", "beta");
  ASSERT_EQ(::mkdir(Native("sub").c_str(), 0700), 0);
  // True as the last argument means that an existing target is refused; here "c" is new, so the
  // copy succeeds.
  EXPECT_TRUE(tqFileSystem::CopyFile(Path("a"), Path("c"), true));
  EXPECT_EQ(ReadBytes("c"), "alpha");
  EXPECT_FALSE(tqFileSystem::CopyFile(Path("b"), Path("c"), true));
  EXPECT_EQ(ReadBytes("c"), "alpha");
  // With false the existing target is overwritten.
  EXPECT_TRUE(tqFileSystem::CopyFile(Path("b"), Path("c"), false));
  EXPECT_EQ(ReadBytes("c"), "beta");
  EXPECT_FALSE(tqFileSystem::CopyFile(Path("sub"), Path("d"), false));
  EXPECT_FALSE(tqFileSystem::CopyFile(Path("missing"), Path("d"), false));
  ASSERT_EQ(::mkfifo(Native("fifo").c_str(), 0600), 0);
  // A FIFO is refused as source and as target; opening one could block until another process opens
  // its other end.
  EXPECT_FALSE(tqFileSystem::CopyFile(Path("a"), Path("fifo"), false));
  EXPECT_FALSE(tqFileSystem::CopyFile(Path("fifo"), Path("d"), false));

  // Onto itself, directly or through a second name: nothing is lost.
  ASSERT_EQ(::link(Native("a").c_str(), Native("hard").c_str()), 0);
  // Three different texts lead to one file, so comparing paths is not enough to notice it. Opening
  // the target for writing would empty the source before it was read.
  for (const char* target : {"a", "./a", "hard"}) {
    EXPECT_FALSE(tqFileSystem::CopyFile(Path("a"), Path(target), false)) << target;
    EXPECT_FALSE(tqFileSystem::MoveFile(Path("a"), Path(target), false)) << target;
    EXPECT_EQ(ReadBytes("a"), "alpha") << target;
  }

  EXPECT_TRUE(tqFileSystem::MoveFile(Path("c"), Path("sub/m"), false));
  EXPECT_FALSE(tqFileSystem::FileExists(Path("c")));
  EXPECT_EQ(ReadBytes("sub/m"), "beta");

  // Renaming onto an existing file is refused, although the POSIX rename call would replace it.
  EXPECT_FALSE(tqFileSystem::RenameFile(Path("a"), Path("b")));
  EXPECT_EQ(ReadBytes("a"), "alpha");
  EXPECT_EQ(ReadBytes("b"), "beta");
  EXPECT_TRUE(tqFileSystem::RenameFile(Path("a"), Path("renamed")));
  EXPECT_EQ(ReadBytes("renamed"), "alpha");

  EXPECT_TRUE(tqFileSystem::DeleteFile(Path("renamed")));
  EXPECT_FALSE(tqFileSystem::DeleteFile(Path("renamed")));
  // Folders are left alone, even when a file is what the caller meant to delete.
  EXPECT_FALSE(tqFileSystem::DeleteFile(Path("sub")));
  EXPECT_TRUE(tqFileSystem::IsDirectory(Path("sub")));
}

TEST_F(FileSystemTest, CreateDirectories) {
  // Missing parents are created along the way and both separators are accepted.
  EXPECT_TRUE(tqFileSystem::CreateDirectories(Path("x/y\\z"), false));
  EXPECT_TRUE(tqFileSystem::IsDirectory(Path("x/y/z")));
  EXPECT_EQ(Mode("x/y/z"), 0700u);
  // A tree that already exists counts as success, but a regular file anywhere in the path does
  // not.
  EXPECT_TRUE(tqFileSystem::CreateDirectories(Path("x/y/z/"), false));
  WriteBytes("file", "");
  EXPECT_FALSE(tqFileSystem::CreateDirectories(Path("file"), false));
  EXPECT_FALSE(tqFileSystem::CreateDirectories(Path("file/sub"), false));
  // A relative path: every component, the first included.
  const std::string saved = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  // The result is stored and checked only after the old working folder is restored, because Path()
  // and later tests should not depend on the change.
  const bool created = tqFileSystem::CreateDirectories(U("rel/one"), false);
  ASSERT_EQ(::chdir(saved.c_str()), 0);
  EXPECT_TRUE(created);
  EXPECT_TRUE(tqFileSystem::IsDirectory(Path("rel/one")));
}

TEST_F(FileSystemTest, CompareFilesByBytes) {
  WriteBytes("e1", "");
  WriteBytes("e2", "");
  WriteBytes("t1",
             "a\x1A"
             "x");
  WriteBytes("t2",
             "a\x1A"
             "y");
  WriteBytes("t3",
             "a\x1A"
             "x");
  WriteBytes("crlf", "a\r\n");
  WriteBytes("lf2", "a\n\n");
  // Two empty files are equal, whereas a missing file makes the comparison false instead of
  // throwing.
  EXPECT_TRUE(tqFileSystem::CompareFiles(Path("e1"), Path("e2")));
  EXPECT_TRUE(tqFileSystem::CompareFiles(Path("t1"), Path("t3")));
  // The files differ only after byte 1A, which some text modes treat as the end of the file, so
  // the comparison must read them as binary.
  EXPECT_FALSE(tqFileSystem::CompareFiles(Path("t1"), Path("t2")));
  // Both files are three bytes long, so their sizes cannot tell them apart; only the second byte
  // differs.
  EXPECT_FALSE(tqFileSystem::CompareFiles(Path("crlf"), Path("lf2")));
  EXPECT_FALSE(tqFileSystem::CompareFiles(Path("t1"), Path("missing")));
  const std::string big(200000, 'q');
  WriteBytes("big1", big);
  // Just the last of 200000 bytes differs, so a comparison that stops early would call the files
  // equal.
  WriteBytes("big2", big.substr(0, 199999) + "r");
  EXPECT_FALSE(tqFileSystem::CompareFiles(Path("big1"), Path("big2")));
  EXPECT_TRUE(tqFileSystem::CompareFiles(Path("big1"), Path("big1")));
}

TEST_F(FileSystemTest, ReadableWritableAndLocks) {
  WriteBytes("f", "text");
  ASSERT_EQ(::mkdir(Native("sub").c_str(), 0700), 0);
  EXPECT_TRUE(tqFileSystem::IsFileReadable(Path("f")));
  EXPECT_FALSE(tqFileSystem::IsFileReadable(Path("missing")));
  EXPECT_FALSE(tqFileSystem::IsFileReadable(Path("sub")));
  EXPECT_TRUE(tqFileSystem::IsFileWritable(Path("f")));
  // Testing for write access must not truncate the file.
  EXPECT_EQ(ReadBytes("f"), "text");
  EXPECT_FALSE(tqFileSystem::IsFileWritable(Path("missing")));
  EXPECT_FALSE(tqFileSystem::FileExists(Path("missing")));
  EXPECT_TRUE(tqFileSystem::IsFileUnlocked(Path("f")));
  // A missing file counts as unlocked, and asking does not create it.
  EXPECT_TRUE(tqFileSystem::IsFileUnlocked(Path("missing")));
  EXPECT_FALSE(tqFileSystem::FileExists(Path("missing")));
  // IsFileLocked does create a missing file, so it is no mere opposite of IsFileUnlocked. An
  // existing file keeps its bytes, as the last check shows.
  EXPECT_FALSE(tqFileSystem::IsFileLocked(Path("created")));
  EXPECT_TRUE(tqFileSystem::FileExists(Path("created")));
  EXPECT_FALSE(tqFileSystem::IsFileLocked(Path("f")));
  EXPECT_EQ(ReadBytes("f"), "text");
}

}  // namespace
