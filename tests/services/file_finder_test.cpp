/*
 * Exercises a search that collects files and folders below a root into two lists, then sorts,
 * merges and checks them. Patterns select files, while folders are listed whatever the pattern.
 * Lists, patterns and the failure flag live in the finder between calls, so results add up until
 * they are cleared. The tree tests build a real folder tree first and compare whole lists, order
 * included.
 */
#include "services/files/file_finder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iostream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "services/files/file_system.h"
#include "tests/services/tree_test_support.h"
#include "tests/support/tq_test.h"

namespace {

using misc::tqFileFinder;
using misc::tqstring;
using tqtest::U;

// Copying into a vector lets one comparison with P() check content, order and duplicates together.
std::vector<tqstring> Vec(const std::list<tqstring>& l) { return {l.begin(), l.end()}; }

class Finder : public tqtest::TreeTest {
 protected:
  // Paths below the test folder, as the finder gives them.
  std::vector<tqstring> P(std::initializer_list<const char*> names) const {
    std::vector<tqstring> out;
    for (const char* n : names) out.push_back(Path(n));
    return out;
  }
};

// Text before the first star must begin the name and everything after it, further stars included,
// must end it literally. So "a**" matches "a*" but not "abc". Head and tail may overlap: "aba"
// matches "ab*ba" by sharing its "b", while "a" is too short for either part.
TEST(FinderPattern, MatchPatternIsHeadAndTailOfTheFirstStar) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } const cases[] = {
      {"abc", "*bc", true},   {"bc", "*abc", false}, {"abc", "a*", true},   {"abcd", "a*c", false},
      {"aba", "ab*ba", true}, {"abc", "a**", false}, {"a*", "a**", true},   {"x", "", false},
      {"", "", true},         {"abc", "abc", true},  {"abc", "ABC", false}, {"", "*", true},
      {"ab", "a*b*", false},  {"a", "ab*ba", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tqFileFinder::MatchPattern(U(c.text), U(c.pattern)), c.match)
        << "text " << c.text << " pattern " << c.pattern;
  }
}

// A pattern with an extension asks the file for one too, so "*.*" refuses "part", and "p*" without
// one refuses "part.stl". The folder is dropped before the split, so the dot in "/a.b/part.stl"
// does no harm.
TEST(FinderPattern, IsMatchingSplitsNameAndExtension) {
  struct Case {
    const char* pattern;
    const char* file;
    bool match;
  } const cases[] = {
      {"*", "part", true},           {"*", "dir/part.stl", true},    {"*.*", "part", false},
      {"*.*", "part.stl", true},     {"part.*", "part.stl", true},   {"part.*", "part", false},
      {"*.stl", "x.stl", true},      {"*.stl", "x.STL", false},      {"*.st*", "x.stl", true},
      {"p*", "part", true},          {"p*", "part.stl", false},      {"p*.stl", "/a.b/part.stl", true},
      {"m*l.stl", "mill.stl", true}, {"m*l.stl", "mill.kdx", false},
  };
  for (const Case& c : cases) {
    tqFileFinder finder(u"", U(c.pattern));
    EXPECT_EQ(finder.IsMatching(U(c.file)), c.match) << "file " << c.file << " pattern " << c.pattern;
  }
  // With no pattern at all, nothing matches; a search changes that by adding "*".
  EXPECT_FALSE(tqFileFinder().IsMatching(u"part.stl"));
  tqFileFinder two(u"", u"*.kdx");
  two.AddPattern(u"*.stl");
  // One fitting pattern is enough: "a.stl" fails "*.kdx" but passes "*.stl".
  EXPECT_TRUE(two.IsMatching(u"a.stl"));
}

TEST(FinderPattern, RootIsKeptAsADirectoryPathWithItsCase) {
  EXPECT_EQ(tqFileFinder(u"A\\b").GetRootDirectory(), u"A/b/");
  EXPECT_EQ(tqFileFinder(u"/X/").GetRootDirectory(), u"/X/");
  tqFileFinder finder;
  // An empty root stays empty; a slash added here would turn it into the file system's root.
  EXPECT_EQ(finder.GetRootDirectory(), u"");
  finder.SetRootDirectory(u"Q");
  EXPECT_EQ(finder.GetRootDirectory(), u"Q/");
}

TEST_F(Finder, EmptyFolderFindsNothingAndGainsTheStarPattern) {
  tqFileFinder finder(Dir());
  // The first argument asks for recursion and the second is the sort mode. False means that no
  // file was listed, which is not an error by itself; SearchFailed() tells the two apart.
  EXPECT_FALSE(finder.FindFiles(true, 1));
  EXPECT_TRUE(finder.GetFiles().empty());
  EXPECT_TRUE(finder.GetDirectories().empty());
  EXPECT_FALSE(finder.SearchFailed());
  // The "*" added by the search stays in the finder, so this now matches.
  EXPECT_TRUE(finder.IsMatching(u"anything"));
}

TEST_F(Finder, SearchMatchesAsTheSystemDidNotAsIsMatching) {
  WriteBytes("part", "1");
  WriteBytes("a.stl", "1");
  WriteBytes("B.STL", "1");
  WriteBytes(".hidden", "1");
  MakeDir("sub.stl");
  tqFileFinder all(Dir(), u"*.*");
  EXPECT_TRUE(all.FindFiles(false, 1));
  // Order follows character codes: '.' (2E), 'B' (42), 'a' (61), 'p' (70). The search takes "part"
  // for "*.*" although IsMatching refuses it below.
  EXPECT_EQ(Vec(all.GetFiles()), P({".hidden", "B.STL", "a.stl", "part"}));
  EXPECT_FALSE(all.IsMatching(u"part"));
  tqFileFinder stl(Dir(), u"*.stl");
  stl.FindFiles(false, 1);
  // The search ignores case in the extension, whereas IsMatching keeps "x.STL" out of "*.stl".
  EXPECT_EQ(Vec(stl.GetFiles()), P({"B.STL", "a.stl"}));
  EXPECT_EQ(Vec(stl.GetDirectories()), P({"sub.stl"}));
}

TEST_F(Finder, RecursiveSearchGivesOneSortedListOfTheTree) {
  MakeDir("b");
  MakeDir("b/c");
  MakeDir("a");
  MakeDir("empty");
  WriteBytes("z.stl", "1");
  WriteBytes("b/c/m.stl", "1");
  WriteBytes("b/k.stl", "1");
  WriteBytes("a/y.stl", "1");
  WriteBytes("a/n.txt", "1");
  tqFileFinder finder(Dir(), u"*.stl");
  EXPECT_TRUE(finder.FindFiles(true, 1));
  // Whole paths are compared across folders, so "b/c/m.stl" comes before "b/k.stl" because 'c'
  // sorts before 'k'.
  EXPECT_EQ(Vec(finder.GetFiles()), P({"a/y.stl", "b/c/m.stl", "b/k.stl", "z.stl"}));
  EXPECT_EQ(Vec(finder.GetDirectories()), P({"a", "b", "b/c", "empty"}));

  tqFileFinder flat(Dir(), u"*.stl");
  flat.FindFiles(false, 1);
  EXPECT_EQ(Vec(flat.GetFiles()), P({"z.stl"}));
  // Without recursion the direct subfolders are still listed, but "b/c" is not.
  EXPECT_EQ(Vec(flat.GetDirectories()), P({"a", "b", "empty"}));
}

TEST_F(Finder, ListsGrowUntilClearAndPatternsListTwice) {
  MakeDir("s");
  WriteBytes("a.stl", "1");
  WriteBytes("b.txt", "1");
  tqFileFinder finder(Dir(), u"*.stl");
  finder.AddPattern(u"*");
  finder.FindFiles(false, 1);
  // "a.stl" fits both patterns and is listed once for each of them.
  EXPECT_EQ(Vec(finder.GetFiles()), P({"a.stl", "a.stl", "b.txt"}));
  finder.FindFiles(false, 1);
  // The second search appends its three entries to the three already there.
  EXPECT_EQ(finder.GetFiles().size(), 6u);
  // Folders are added once per search, not once per pattern: two searches give two entries.
  EXPECT_EQ(Vec(finder.GetDirectories()), P({"s", "s"}));
  finder.Clear();
  EXPECT_TRUE(finder.GetFiles().empty());
  EXPECT_TRUE(finder.GetDirectories().empty());
  // Clear() empties the results only; root and patterns remain ready for another search.
  EXPECT_EQ(finder.GetRootDirectory(), Dir());
  EXPECT_TRUE(finder.IsMatching(u"a.stl"));
}

TEST_F(Finder, PatternWithAFolderPartKeepsThatFolderInThePaths) {
  MakeDir("sub");
  WriteBytes("sub/p.stl", "1");
  WriteBytes("sub/q.txt", "1");
  WriteBytes("r.stl", "1");
  tqFileFinder finder(Dir(), u"sub\\*.stl");
  EXPECT_TRUE(finder.FindFiles(false, 1));
  EXPECT_EQ(Vec(finder.GetFiles()), P({"sub/p.stl"}));
}

TEST_F(Finder, SortModesAndTheirErrors) {
  WriteBytes("a.txt", "12345");
  WriteBytes("B.txt", "1");
  WriteBytes("c.txt", "1");
  tqFileFinder finder(Dir());
  finder.FindFiles(false, 1);
  EXPECT_EQ(Vec(finder.GetFiles()), P({"B.txt", "a.txt", "c.txt"}));
  // Mode 2 sorts by size, smallest first, here 1, 1 and 5 bytes.
  finder.SortFiles(2);
  EXPECT_EQ(Vec(finder.GetFiles()), P({"B.txt", "c.txt", "a.txt"}));  // equal sizes keep their order
  finder.SortFiles(3);
  std::int64_t last = 0;
  for (const tqstring& f : finder.GetFiles()) {
    // Files made in quick succession can share a creation time, so equal values must pass.
    EXPECT_LE(last, misc::tqFileSystem::GetFileCreationTime(f));
    last = misc::tqFileSystem::GetFileCreationTime(f);
  }
  for (int mode : {0, 4, -1}) {
    EXPECT_TQ_THROW(finder.SortFiles(mode), misc::tqException, 0,
                    "tqFileFinder::SortFiles -> Unknown sort mode");
    // Even an empty list is refused, so the mode is checked whether or not there is anything to
    // merge.
    std::list<tqstring> other;
    EXPECT_TQ_THROW(finder.MergeFiles(other, mode), misc::tqException, 0,
                    "tqFileFinder::MergeFiles -> Unknown sort mode");
  }
  // The root's files are listed before the sort refuses the mode.
  tqFileFinder bad(Dir());
  EXPECT_TQ_THROW(bad.FindFiles(true, 4), misc::tqException, 0,
                  "tqFileFinder::SortFiles -> Unknown sort mode");
  EXPECT_EQ(bad.GetFiles().size(), 3u);
  // Sizes of files that are gone propagate the size query's failure.
  WriteBytes("gone.txt", "1");
  std::list<tqstring> withGone{Path("gone.txt"), Path("a.txt")};
  std::remove(Native("gone.txt").c_str());
  EXPECT_THROW(finder.MergeFiles(withGone, 2), misc::tqException);
}

TEST_F(Finder, MergeIsStableAndEmptiesTheOtherList) {
  tqFileFinder finder;
  // GetFiles() gives access to the finder's own list, so a test can fill it directly. Mode 1
  // compares only the path texts, and these names need no files on disk.
  finder.GetFiles() = {u"a", u"c", u"e"};
  std::list<tqstring> other{u"b", u"c", u"f"};
  finder.MergeFiles(other, 1);
  EXPECT_TRUE(other.empty());
  EXPECT_EQ(Vec(finder.GetFiles()), (std::vector<tqstring>{u"a", u"b", u"c", u"c", u"e", u"f"}));
  // Merging the list into itself, or merging an empty list, must neither lose nor double entries;
  // six remain.
  finder.MergeFiles(finder.GetFiles(), 1);
  finder.MergeFiles(other, 1);
  EXPECT_EQ(finder.GetFiles().size(), 6u);

  // Equal sizes: the list's own entries stay before the merged ones.
  WriteBytes("x", "11");
  WriteBytes("y", "22");
  WriteBytes("z", "1");
  tqFileFinder bySize;
  bySize.GetFiles() = {Path("y")};
  // Both lists are already in size order, 2 for the finder's and 1, 2 for this one, as a merge
  // expects.
  std::list<tqstring> more{Path("z"), Path("x")};
  bySize.MergeFiles(more, 2);
  EXPECT_EQ(Vec(bySize.GetFiles()), P({"z", "y", "x"}));
}

TEST_F(Finder, ScanDirectoriesIsPreOrderAndTellsAnUnreadableRoot) {
  MakeDir("b");
  MakeDir("a");
  MakeDir("a/y");
  MakeDir("a/x");
  MakeDir("a/x/deep");
  tqFileFinder finder(Dir());
  EXPECT_TRUE(finder.ScanDirectories(true));
  // Each folder comes right before its own subtree, so "a/x/deep" precedes its uncle "a/y".
  EXPECT_EQ(Vec(finder.GetDirectories()), P({"a", "a/x", "a/x/deep", "a/y", "b"}));
  tqFileFinder flat(Dir());
  EXPECT_TRUE(flat.ScanDirectories(false));
  EXPECT_EQ(Vec(flat.GetDirectories()), P({"a", "b"}));
  tqFileFinder none(Path("a/x/deep"));
  // False covers both a folder without subfolders and one that cannot be read; only SearchFailed()
  // separates them.
  EXPECT_FALSE(none.ScanDirectories(true));
  EXPECT_FALSE(none.SearchFailed());
  tqFileFinder missing(Path("missing"));
  EXPECT_FALSE(missing.ScanDirectories(true));
  EXPECT_TRUE(missing.SearchFailed());
  EXPECT_FALSE(missing.FindFiles(true, 1));
}

TEST_F(Finder, LinksAndSpecialFilesAreListedAsFilesAndNeverDescended) {
  MakeDir("real");
  WriteBytes("real/inside.txt", "1");
  Link("real", "linkdir");
  Link("nowhere", "dangling");
  ASSERT_EQ(::mkfifo(Native("fifo").c_str(), 0600), 0);
  tqFileFinder finder(Dir());
  finder.FindFiles(true, 1);
  // "linkdir" leads to "real" but is listed as a file, so "inside.txt" appears once, under its
  // real path.
  EXPECT_EQ(Vec(finder.GetFiles()), P({"dangling", "fifo", "linkdir", "real/inside.txt"}));
  EXPECT_EQ(Vec(finder.GetDirectories()), P({"real"}));
  // Nor is a root that is a link searched.
  tqFileFinder viaLink(Path("linkdir"));
  EXPECT_FALSE(viaLink.FindFiles(true, 1));
  EXPECT_TRUE(viaLink.SearchFailed());
}

TEST_F(Finder, AFolderTooDeepToOpenIsASearchFailure) {
  MakeDir("t");
  WriteBytes("t/a.txt", "1");
  MakeDeep("t");
  tqFileFinder finder(Path("t"));
  // A true result and a failed search can occur together: what was found before the failure is
  // kept, so callers who need a complete tree must check both.
  EXPECT_TRUE(finder.FindFiles(true, 1));
  EXPECT_TRUE(finder.SearchFailed());
  EXPECT_EQ(Vec(finder.GetFiles()).front(), Path("t/a.txt"));
  finder.Clear();
  EXPECT_FALSE(finder.SearchFailed());
}

TEST_F(Finder, ContainsFileComparesTheExactBareName) {
  MakeDir("m");
  WriteBytes("m/Mill.stl", "1");
  tqFileFinder finder(Dir());
  // No search was run before this, so ContainsFile searches by itself, and below the root as well,
  // since the file lies in "m". The name is compared without its extension and with its case.
  EXPECT_TRUE(finder.ContainsFile(u"Mill"));
  finder.Clear();
  EXPECT_FALSE(finder.ContainsFile(u"mill"));
  finder.Clear();
  EXPECT_FALSE(finder.ContainsFile(u"Mill.stl"));
}

TEST_F(Finder, CheckDuplicatesPairsEveryLaterPathWithTheFirst) {
  MakeDir("A");
  MakeDir("B");
  MakeDir("C");
  WriteBytes("A/Mill.stl", "1");
  WriteBytes("B/mill.STL", "1");
  WriteBytes("C/MILL.stl", "1");
  WriteBytes("C/other.stl", "1");
  tqFileFinder finder(Dir());
  finder.FindFiles(true, 1);
  tqtest::StreamCapture out(std::cout);
  const tqstring a = Path("A/Mill.stl"), b = Path("B/mill.STL"), c = Path("C/MILL.stl");
  // After the sorted search "A/Mill.stl" comes first, and both later paths are reported against
  // it. B and C are not paired with each other, so three equal names give two entries. Case is
  // ignored here, unlike in ContainsFile.
  EXPECT_TQ_THROW(finder.CheckDuplicates(), misc::tqException, 0,
                  u"Duplicates found:\n" + b + u"\nAND\n" + a + u"\n##########\n" + c + u"\nAND\n" + a +
                      u"\n##########\n");
  EXPECT_EQ(out.Text(), "Duplicates found. Listed in exactoutput.dat_ns.\n");

  tqFileFinder unique(Path("C"));
  unique.FindFiles(true, 1);
  tqtest::StreamCapture quiet(std::cout);
  // Folder "C" holds two different names, so the check neither throws nor prints.
  EXPECT_NO_THROW(unique.CheckDuplicates());
  EXPECT_EQ(quiet.Text(), "");
}

}  // namespace
