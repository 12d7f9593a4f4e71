/*
 * Runs tqFileSystem::DeleteDirectory and CopyDirectory on real files under the fixture's folder,
 * then reads back what is left. Deleting must take links as links and stay inside the tree;
 * copying must keep names, bytes, links and empty folders. Refusals are checked by the false
 * result and by untouched files, since both calls can destroy data. The third argument of
 * CopyDirectory makes an existing target an error when true; when false, the target's old content
 * is replaced.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "services/files/file_system.h"
#include "tests/services/tree_test_support.h"
#include "tests/support/tq_test.h"

namespace {

using misc::tqFileSystem;

class Tree : public tqtest::TreeTest {
 protected:
  // src holds files at two levels, an empty folder, a dot file and a link.
  void MakeSource() {
    MakeDir("src");
    MakeDir("src/Sub");
    MakeDir("src/Sub/Deeper");
    MakeDir("src/empty");
    WriteBytes("src/top.txt", "top");
    WriteBytes("src/.dot", "dot");
    WriteBytes("src/Sub/Part.STL", "part");
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once. The control and line-end bytes would expose a copy that treats files as text.
    WriteBytes("src/Sub/Deeper/d.bin", std::string("\0\x1A\r\n", 4));
    Link("../outside.txt", "src/Sub/link");
  }
};

TEST_F(Tree, DeleteDirectoryRemovesLinksAsLinksAndSpecialFilesUnopened) {
  MakeDir("outside");
  WriteBytes("outside/keep.txt", "keep");
  WriteBytes("outside.txt", "keep");
  MakeSource();
  // Resolves from src to the real outside folder, so a deletion that followed it would take
  // keep.txt.
  Link("../outside", "src/dirlink");
  Link("nowhere", "src/dangling");
  // Opening a fifo for reading normally blocks until a writer comes, so a deletion that opened it
  // could hang here.
  ASSERT_EQ(::mkfifo(Native("src/Sub/fifo").c_str(), 0600), 0);
  EXPECT_TRUE(tqFileSystem::DeleteDirectory(Path("src")));
  EXPECT_FALSE(Exists("src"));
  EXPECT_EQ(ReadBytes("outside/keep.txt"), "keep");
  EXPECT_EQ(ReadBytes("outside.txt"), "keep");
}

TEST_F(Tree, DeleteDirectoryRefusesWhatIsNoRealFolder) {
  MakeDir("real");
  WriteBytes("real/f.txt", "f");
  WriteBytes("file.txt", "f");
  Link("real", "link");
  // A trailing slash makes the system resolve the link to the real folder, so "link/" must be
  // refused although it looks like a directory.
  for (const char* name : {"file.txt", "link", "link/", "missing"}) {
    EXPECT_FALSE(tqFileSystem::DeleteDirectory(Path(name))) << name;
  }
  EXPECT_FALSE(tqFileSystem::DeleteDirectory(u""));
  EXPECT_TRUE(IsLink("link"));
  EXPECT_EQ(ReadBytes("real/f.txt"), "f");
  EXPECT_EQ(ReadBytes("file.txt"), "f");
  EXPECT_TRUE(tqFileSystem::DeleteDirectory(Path("real/")));
  EXPECT_FALSE(Exists("real"));
}

TEST_F(Tree, DeleteDirectoryOfATreeThatCannotBeListedWholeChangesNothing) {
  MakeDir("t");
  WriteBytes("t/a.txt", "a");
  MakeDeep("t");
  EXPECT_FALSE(tqFileSystem::DeleteDirectory(Path("t")));
  EXPECT_EQ(ReadBytes("t/a.txt"), "a");
}

TEST_F(Tree, BackslashNamesNeverLeaveTheTree) {
  MakeDir("keep");
  WriteBytes("keep/precious.txt", "precious");
  MakeDir("t");
  // A backslash is an ordinary character in POSIX names, so this is one folder inside t. Read as a
  // separator, it would lead to the keep folder beside t.
  MakeDir("t/..\\keep");
  WriteBytes("t/..\\keep/precious.txt", "impostor");
  WriteBytes("t/..\\keep.txt", "x");
  MakeDir("copy");
  MakeDir("copy/..\\keep");
  WriteBytes("copy/..\\keep/precious.txt", "old");

  EXPECT_TRUE(tqFileSystem::CopyDirectory(Path("t"), Path("copy"), false));
  EXPECT_EQ(ReadBytes("keep/precious.txt"), "precious");
  EXPECT_EQ(ReadBytes("copy/..\\keep/precious.txt"), "impostor");
  EXPECT_EQ(ReadBytes("copy/..\\keep.txt"), "x");

  EXPECT_TRUE(tqFileSystem::DeleteDirectory(Path("t")));
  EXPECT_TRUE(tqFileSystem::DeleteDirectory(Path("copy")));
  EXPECT_FALSE(Exists("t"));
  EXPECT_EQ(ReadBytes("keep/precious.txt"), "precious");
}

TEST_F(Tree, CopyDirectoryCopiesTheTreeWithItsCaseLinksAndEmptyFolders) {
  WriteBytes("outside.txt", "out");
  MakeSource();
  // dst does not exist yet, so the missing parent has to be made as well.
  EXPECT_TRUE(tqFileSystem::CopyDirectory(Path("src"), Path("dst/new"), true));
  EXPECT_EQ(ReadBytes("dst/new/top.txt"), "top");
  EXPECT_EQ(ReadBytes("dst/new/.dot"), "dot");
  EXPECT_EQ(ReadBytes("dst/new/Sub/Part.STL"), "part");
  EXPECT_EQ(ReadBytes("dst/new/Sub/Deeper/d.bin"), std::string("\0\x1A\r\n", 4));
  EXPECT_TRUE(Exists("dst/new/empty"));
  EXPECT_FALSE(Exists("dst/new/sub"));
  ASSERT_TRUE(IsLink("dst/new/Sub/link"));
  EXPECT_EQ(LinkText("dst/new/Sub/link"), "../outside.txt");
  EXPECT_EQ(ReadBytes("src/Sub/Part.STL"), "part");
}

TEST_F(Tree, CopyDirectoryKeepsNamesEndingInADotApart) {
  MakeDir("src");
  MakeDir("src/a");
  // A different folder from a under POSIX; trimming the final dot would merge the two and let one
  // f overwrite the other.
  MakeDir("src/a.");
  WriteBytes("src/a/f", "plain");
  WriteBytes("src/a./f", "dotted");
  WriteBytes("src/n.", "n-dot");
  WriteBytes("src/n", "n");
  EXPECT_TRUE(tqFileSystem::CopyDirectory(Path("src"), Path("dst"), false));
  EXPECT_EQ(ReadBytes("dst/a/f"), "plain");
  EXPECT_EQ(ReadBytes("dst/a./f"), "dotted");
  EXPECT_EQ(ReadBytes("dst/n."), "n-dot");
  EXPECT_EQ(ReadBytes("dst/n"), "n");
}

TEST_F(Tree, CopyDirectoryOntoAnExistingFolder) {
  MakeSource();
  MakeDir("dst");
  WriteBytes("dst/old.txt", "old");
  EXPECT_FALSE(tqFileSystem::CopyDirectory(Path("src"), Path("dst"), true));
  EXPECT_EQ(ReadBytes("dst/old.txt"), "old");
  EXPECT_FALSE(Exists("dst/top.txt"));
  EXPECT_TRUE(tqFileSystem::CopyDirectory(Path("src"), Path("dst/"), false));
  // The target is replaced, not merged, so files absent from the source go.
  EXPECT_FALSE(Exists("dst/old.txt"));
  EXPECT_EQ(ReadBytes("dst/top.txt"), "top");
}

TEST_F(Tree, CopyDirectoryRefusesOverlapsLinksAndEmptyTargetsBeforeChangingAnything) {
  MakeSource();
  MakeDir("r");
  MakeDir("r/a");
  WriteBytes("r/a/f", "f");
  MakeDir("r/ab");
  MakeDir("plain");
  WriteBytes("plain/f", "f");
  Link("plain", "plainlink");
  WriteBytes("file.txt", "file");
  // With overwriting allowed, clearing the target could wipe the source, so these pairs must be
  // refused first. They cover one folder in several spellings, either folder inside the other,
  // links at either end and plain files. plainlink/../src is src again, because the folder behind
  // the link lies beside src.
  struct Case {
    const char* from;
    const char* to;
  } const cases[] = {
      {"src", "src"},           {"src", "src/"},        {"src/", "src/../src"},
      {"src", "src/Sub/inner"}, {"src/Sub", "src"},     {"src", "plainlink/../src"},
      {"plainlink", "fresh"},   {"plain", "plainlink"}, {"file.txt", "fresh"},
      {"plain", "file.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(tqFileSystem::CopyDirectory(Path(c.from), Path(c.to), false)) << c.from << " to " << c.to;
    EXPECT_EQ(ReadBytes("src/Sub/Part.STL"), "part") << c.from << " to " << c.to;
    EXPECT_EQ(ReadBytes("plain/f"), "f") << c.from << " to " << c.to;
  }
  EXPECT_FALSE(Exists("src/Sub/inner"));
  EXPECT_FALSE(Exists("fresh"));
  EXPECT_TRUE(IsLink("plainlink"));
  EXPECT_EQ(ReadBytes("file.txt"), "file");
  EXPECT_FALSE(tqFileSystem::CopyDirectory(Path("src"), u"", false));
  // A name that merely begins like the other is no folder inside it.
  EXPECT_TRUE(tqFileSystem::CopyDirectory(Path("r/a"), Path("r/ab"), false));
  EXPECT_EQ(ReadBytes("r/ab/f"), "f");
}

TEST_F(Tree, CopyDirectoryOfAMissingSourceMakesAnEmptyTarget) {
  // A missing source counts as an empty one, not as a failure, even with the strict third
  // argument.
  EXPECT_TRUE(tqFileSystem::CopyDirectory(Path("missing"), Path("dst"), true));
  EXPECT_TRUE(tqFileSystem::IsDirectory(Path("dst")));
}

TEST_F(Tree, CopyDirectoryFailsOnWhatItCannotReadOrMustNotOpen) {
  MakeDir("t");
  WriteBytes("t/a.txt", "a");
  MakeDeep("t");
  MakeDir("dst");
  WriteBytes("dst/old.txt", "old");
  EXPECT_FALSE(tqFileSystem::CopyDirectory(Path("t"), Path("dst"), false));
  // Overwriting was allowed, yet the old file survives: the source must prove unreadable before
  // the target is cleared.
  EXPECT_EQ(ReadBytes("dst/old.txt"), "old");

  MakeDir("f");
  ASSERT_EQ(::mkfifo(Native("f/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(tqFileSystem::CopyDirectory(Path("f"), Path("fcopy"), false));
  EXPECT_FALSE(Exists("fcopy/fifo"));
}

}  // namespace
