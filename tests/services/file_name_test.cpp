/*
 * Checks how a path text is split into directory, name and extension, changed part by part and
 * joined again. It works on text alone and needs no files on disk. Backslashes become slashes, a
 * non-empty directory ends in a slash, and the extension is normally held without its dot. Many
 * tests change one object step by step, so their order matters.
 */
#include "services/files/file_name.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/tq_test.h"

using misc::tqFileName;
using tqtest::U;

namespace {

struct ParseCase {
  const char* input;
  const char* directory;
  const char* name;
  const char* extension;
};

TEST(FileNameTest, ParsesTypicalPaths) {
  // Only the last dot after the last separator starts an extension, so "dir.old" stays whole and
  // ".hidden" has an empty name. A bare "C:" counts as a directory, but in "C:part.stl" the drive
  // stays in the name.
  const ParseCase cases[] = {
      {"C:/Machines/Mill5.xml", "C:/Machines/", "Mill5", "xml"},
      {"C:\\Machines\\Mill5.xml", "C:/Machines/", "Mill5", "xml"},
      {"/m/Mill5.xml", "/m/", "Mill5", "xml"},
      {"\\m\\Mill5.xml", "/m/", "Mill5", "xml"},
      {"C:/Machines/", "C:/Machines/", "", ""},
      {"C:", "C:/", "", ""},
      {"part.stl", "", "part", "stl"},
      {"archive.tar.gz", "", "archive.tar", "gz"},
      {".hidden", "", "", "hidden"},
      {"name.", "", "name", ""},
      {"C:/dir.old/part", "C:/dir.old/", "part", ""},
      {"/part.stl", "/", "part", "stl"},
      {"\\part.stl", "/", "part", "stl"},
      {"a\\b\\", "a/b/", "", ""},
      {"C:part.stl", "", "C:part", "stl"},
      {"//server/share/part.stl", "//server/share/", "part", "stl"},
      {"", "", "", ""},
  };
  for (const ParseCase& c : cases) {
    const tqFileName f(U(c.input), false);
    EXPECT_EQ(f.GetDirectory(), U(c.directory)) << c.input;
    EXPECT_EQ(f.GetName(), U(c.name)) << c.input;
    EXPECT_EQ(f.GetExtension(), U(c.extension)) << c.input;
  }
}

TEST(FileNameTest, ComposesPaths) {
  EXPECT_EQ(tqFileName().GetFullPath(), U(""));
  EXPECT_EQ(tqFileName(U("/m/"), false).GetFullPath(), U("/m/"));
  EXPECT_EQ(tqFileName(U("/part.stl"), false).GetFullPath(), U("/part.stl"));
  const tqFileName f(U("/m/Mill5.xml"), false);
  EXPECT_EQ(f.GetFullPath(), U("/m/Mill5.xml"));
  EXPECT_EQ(f.GetFileName(), U("Mill5.xml"));
  // An empty extension adds no trailing dot.
  EXPECT_EQ(tqFileName(U("/m/noext"), false).GetFileName(), U("noext"));
  EXPECT_FALSE(f.IsDirectoryEmpty());
  EXPECT_TRUE(tqFileName(U("part.stl"), false).IsDirectoryEmpty());
}

TEST(FileNameTest, AssignmentReplacesOnlyTheSuppliedParts) {
  tqFileName f(U("/Machines/Mill5.xml"), false);
  // The text is parsed like a path and its empty parts leave the old ones alone, so a directory by
  // itself keeps "Mill5.xml".
  f = U("/Other/");
  EXPECT_EQ(f.GetFullPath(), U("/Other/Mill5.xml"));
  f = U("Mill6");
  EXPECT_EQ(f.GetFullPath(), U("/Other/Mill6.xml"));
  f = U("Mill7.mps");
  EXPECT_EQ(f.GetFullPath(), U("/Other/Mill7.mps"));
}

TEST(FileNameTest, ComponentConstructorNormalises) {
  // The name is taken as one part: its backslash is converted, yet "n/" does not move into the
  // directory.
  const tqFileName f(U("a\\b"), U("n\\x"), U(".stl"), false);
  EXPECT_EQ(f.GetDirectory(), U("a/b/"));
  EXPECT_EQ(f.GetName(), U("n/x"));
  EXPECT_EQ(f.GetExtension(), U("stl"));
}

TEST(FileNameTest, ModifiersAppendPrependOrReplace) {
  tqFileName f(U("a"), false);
  // SetName appends to the present name, "a" + "b"; ReplaceName is the one that overwrites.
  f.SetName(U("b"));
  EXPECT_EQ(f.GetName(), U("ab"));
  f.ReplaceName(U("b"));
  EXPECT_EQ(f.GetName(), U("b"));
  f.PrependName(U("a"));
  EXPECT_EQ(f.GetName(), U("ab"));
  f.ReplaceName(U("x\\y"));
  EXPECT_EQ(f.GetName(), U("x/y"));

  tqFileName e(U("part"), false);
  e.SetExtension(U(".stl"));
  EXPECT_EQ(e.GetExtension(), U("stl"));
  tqFileName g(U("part"), false);
  // AssignExtension keeps the dot it is given, and joining adds another, hence "part..stl".
  g.AssignExtension(U(".stl"));
  EXPECT_EQ(g.GetFullPath(), U("part..stl"));
  g.SetExtension(U("gz"));
  // Only the leading dot is removed; the trailing one is needed to join "tar." and "gz".
  g.PrependExtension(U(".tar."));
  EXPECT_EQ(g.GetExtension(), U("tar.gz"));

  tqFileName h(U("/d/x.y"), false);
  h.SetNameAndExtension(U("a/b.c.d"));
  EXPECT_EQ(h.GetName(), U("a/b.c"));
  EXPECT_EQ(h.GetExtension(), U("d"));
  EXPECT_EQ(h.GetDirectory(), U("/d/"));
  // Unlike plain assignment, this clears the extension when the text has none.
  h.SetNameAndExtension(U("plain"));
  EXPECT_EQ(h.GetFullPath(), U("/d/plain"));
}

TEST(FileNameTest, DirectoryModifiers) {
  tqFileName f(U("/m/Mill5.xml"), false);
  // The text is added below the present directory without doubling the slash, and ".." is kept
  // unresolved.
  f.SetRelativeDirectory(U("\\..\\parts"));
  EXPECT_EQ(f.GetDirectory(), U("/m/../parts/"));
  tqFileName g(U("/m/x"), false);
  g.SetRelativeDirectory(U("/sub"));
  EXPECT_EQ(g.GetDirectory(), U("/m/sub/"));
  g.SetDirectory(U("q\\r"));
  EXPECT_EQ(g.GetDirectory(), U("q/r/"));
  g.PrependDirectory(U("/root"));
  EXPECT_EQ(g.GetDirectory(), U("/root/q/r/"));
}

TEST(FileNameTest, RemoveDirectoryPrefixReRoots) {
  tqFileName f(U("/src/sub/file.txt"), false);
  EXPECT_FALSE(f.RemoveDirectoryPrefix(U("/other")));
  EXPECT_EQ(f.GetDirectory(), U("/src/sub/"));
  // Without a trailing slash in the prefix the remainder starts with one, "/sub/", which
  // PrependDirectory then joins to "/dst" without doubling it.
  EXPECT_TRUE(f.RemoveDirectoryPrefix(U("/src")));
  EXPECT_EQ(f.GetDirectory(), U("/sub/"));
  f.PrependDirectory(U("/dst"));
  EXPECT_EQ(f.GetFullPath(), U("/dst/sub/file.txt"));

  tqFileName g(U("/src/sub/file.txt"), false);
  EXPECT_TRUE(g.RemoveDirectoryPrefix(U("/src/")));
  EXPECT_EQ(g.GetDirectory(), U("sub/"));
  // An empty prefix counts as found and changes nothing.
  EXPECT_TRUE(g.RemoveDirectoryPrefix(U("")));
  EXPECT_EQ(g.GetDirectory(), U("sub/"));
  // "/srcx/" does not start with "/src/".
  tqFileName h(U("/srcx/a"), false);
  EXPECT_FALSE(h.RemoveDirectoryPrefix(U("/src")));
}

TEST(FileNameTest, LowerCaseFlag) {
  tqFileName f(U("C:/Data/A.STL"), true);
  EXPECT_EQ(f.GetDirectory(), U("c:/data/"));
  EXPECT_EQ(f.GetName(), U("a"));
  EXPECT_EQ(f.GetExtension(), U("stl"));
  // The flag lowers the prefix too, so "C:/DATA" fits the stored "c:/data/" and leaves "/".
  EXPECT_TRUE(f.RemoveDirectoryPrefix(U("C:/DATA")));
  EXPECT_EQ(f.GetDirectory(), U("/"));

  tqFileName g(U("/X/Y.Z"), false);
  // Setting the flag leaves stored parts as they are. The next change lowers the whole name, old
  // text included: "Y" + "AB" gives "yab".
  g.SetLowerCaseFlag(true);
  EXPECT_EQ(g.GetFullPath(), U("/X/Y.Z"));
  g.SetName(U("AB"));
  EXPECT_EQ(g.GetName(), U("yab"));
}

TEST(FileNameTest, EqualityCoversPartsAndFlag) {
  const tqFileName a(U("/d/n.e"), false);
  tqFileName b = a;
  EXPECT_TRUE(a == b);
  b.SetLowerCaseFlag(true);
  // The flag takes part in equality even though all three parts are the same.
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(tqFileName(U("/d/n.e"), false) == tqFileName(U("/d/N.e"), false));
  std::vector<tqFileName> v{a, b};
  EXPECT_EQ(v[0], a);
}

}  // namespace
