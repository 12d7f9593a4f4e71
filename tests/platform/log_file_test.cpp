/*
 * Opens log files for appending and checks which targets are accepted, what size is reported and
 * what ends up on disk. The size is the one before the new text, so a caller can tell a new file
 * from one with content. Links, FIFOs and folders are refused, as is another user's file in a
 * shared sticky folder; that ownership rule is tested once as a pure function and once on disk.
 */
#include "platform/log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/tq_test.h"

namespace {

using tq::platform::OpenLogFileForAppend;

// Widens byte by byte, which is right for the ASCII paths used here.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LogFile, AppendsToRegularFilesAndReportsTheSizeBefore) {
  const std::string path = tqtest::MakeTempDir("logfile") + "/a.txt";
  std::int64_t size = -1;
  std::FILE* f = OpenLogFileForAppend(Wide(path), size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(size, 0);
  std::fputs("one", f);
  std::fclose(f);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // A new log is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  f = OpenLogFileForAppend(Wide(path), size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(size, 3);
  std::fputs("two", f);
  std::fclose(f);
  EXPECT_EQ(Read(path), "onetwo");
}

TEST(LogFile, RefusesLinksFifosFoldersAndMissingFolders) {
  const std::string dir = tqtest::MakeTempDir("logfile");
  std::int64_t size = 0;
  const std::string target = dir + "/target.txt";
  std::ofstream(target) << "keep";
  ASSERT_EQ(symlink(target.c_str(), (dir + "/link.txt").c_str()), 0);
  EXPECT_EQ(OpenLogFileForAppend(Wide(dir + "/link.txt"), size), nullptr) << "symbolic link";
  // The text behind the link must be untouched, so the refusal may not come after a write.
  EXPECT_EQ(Read(target), "keep");

  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // A plain open for writing would wait here until a reader came and hang the test.
  EXPECT_EQ(OpenLogFileForAppend(Wide(fifo), size), nullptr) << "FIFO without a reader";
  // With O_NONBLOCK the reading end opens at once, without a writer.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Now an open for writing can succeed, so the refusal has to come from the kind of file.
  EXPECT_EQ(OpenLogFileForAppend(Wide(fifo), size), nullptr) << "FIFO with a reader";
  close(reader);

  EXPECT_EQ(OpenLogFileForAppend(Wide(dir), size), nullptr) << "folder";
  EXPECT_EQ(OpenLogFileForAppend(Wide(dir + "/no/such/x.txt"), size), nullptr) << "missing folder";
  EXPECT_EQ(OpenLogFileForAppend(u"", size), nullptr) << "empty name";
  EXPECT_EQ(OpenLogFileForAppend(std::u16string(u"a\xD800"), size), nullptr) << "lone surrogate";
}

TEST(LogFile, OwnershipRuleInSharedFolders) {
  using tq::platform::detail::IsSafeLogTarget;
  // The arguments are the file's mode and owner, then the folder's mode and our user id. Mode
  // 01777 is sticky and writable by all, as /tmp is; the owner counts only when both hold, so 0777
  // without the sticky bit lets another user's file pass.
  const unsigned reg = S_IFREG | 0600;
  const unsigned shared = S_IFDIR | 01777;
  const unsigned privateDir = S_IFDIR | 0755;
  EXPECT_TRUE(IsSafeLogTarget(reg, 1000, shared, 1000)) << "ours in /tmp";
  EXPECT_FALSE(IsSafeLogTarget(reg, 1001, shared, 1000)) << "another user's in /tmp";
  EXPECT_TRUE(IsSafeLogTarget(reg, 1001, privateDir, 1000)) << "another user's in a private folder";
  EXPECT_TRUE(IsSafeLogTarget(reg, 1001, S_IFDIR | 0777, 1000)) << "world-writable, not sticky";
  EXPECT_FALSE(IsSafeLogTarget(S_IFIFO | 0666, 1000, privateDir, 1000)) << "FIFO";
}

TEST(LogFile, AnotherUsersFileInAStickyFolderReceivesNothing) {
  // Giving a file to another user with chown takes root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a file of another user";
  const std::string dir = tqtest::MakeTempDir("logfile-sticky");
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  const std::string planted = dir + "/tqlog.txt";
  std::ofstream(planted) << "theirs";
  ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
  ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  std::int64_t size = 0;
  EXPECT_EQ(OpenLogFileForAppend(Wide(planted), size), nullptr);
  // The file is open to all by its mode 0666, so EPERM comes from the owner check and not from the
  // permissions.
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(Read(planted), "theirs");

  // Dropping the sticky bit and the write access of others lifts the owner check for the same
  // file.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  std::FILE* f = OpenLogFileForAppend(Wide(planted), size);
  EXPECT_NE(f, nullptr) << "the owner check applies to shared sticky folders only";
  if (f != nullptr) std::fclose(f);
}

}  // namespace
