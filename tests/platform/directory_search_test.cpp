/*
 * Runs the folder, link and disk space calls on real files in a temporary folder. The fixture
 * makes that folder anew for each test and its helpers turn short UTF-8 names into the UTF-16
 * paths the calls take. Results are 0 or an errno value, and the tests pin down which one. A
 * thread through most tests is that a symbolic link is treated as itself and not as what it points
 * to.
 */
#include "platform/directory_search.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/disk_space.h"
#include "platform/file_ops.h"
#include "platform/link_status.h"
#include "platform/native_path.h"
#include "tests/support/tq_test.h"

namespace {

using tq::platform::DirectoryEntry;
using tq::platform::EntryKind;

// Goes through FromNativeName, so bytes that are not UTF-8 survive and a backslash stays part of
// the name instead of splitting the path.
std::u16string W(const std::string& utf8) { return tq::platform::FromNativeName(utf8); }
std::string Utf8(const std::u16string& text) {
  std::string native;
  tq::platform::ToNativePath(text, native);
  return native;
}

class DirectorySearch : public ::testing::Test {
 protected:
  void SetUp() override { dir = tqtest::MakeTempDir("search"); }
  std::string N(const std::string& name) const { return dir + "/" + name; }
  void Touch(const std::string& name) const { std::ofstream(N(name)) << "x"; }
  // Searches the test's folder, checks the return code against expectedResult, and gives the names
  // in the order SearchDirectory delivered them, so callers compare order as well as content.
  std::vector<std::string> Names(const std::string& pattern, int expectedResult = 0) const {
    std::vector<DirectoryEntry> entries;
    EXPECT_EQ(tq::platform::SearchDirectory(W(dir), W(pattern), entries), expectedResult) << pattern;
    std::vector<std::string> names;
    for (const DirectoryEntry& e : entries) names.push_back(Utf8(e.name));
    return names;
  }

  std::string dir;
};

TEST(SearchPattern, MatchesAsWindowsWildcardsDid) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // A final ".*" also takes a name without an extension, so "part.*" matches "part" but not
  // "parts"; "a.c" has its dot already, so "a?c.*" refuses it. "a*b" on "abcb" needs a second try,
  // because stopping at the first 'b' leaves "cb" over.
  const Case cases[] = {
      {"part", "*", true},
      {".hidden", "*", true},
      {"part", "*.*", true},
      {"part.stl", "*.*", true},
      {".hidden", "*.*", true},
      {"part", "part.*", true},
      {"part.stl", "part.*", true},
      {"parts", "part.*", false},
      {"a.b.c", "a.*", true},
      {"a?c", "a?c", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"PART.STL", "*.stl", true},
      {"part.stl", "*.STL", true},
      {"part.stl", "*.st", false},
      {"aXbXc", "a*b*c", true},
      {"abcb", "a*b", true},
      {"abc", "a*b", false},
      {"abc", "", false},
      {"", "", true},
      {"x.y", "x?y", true},
      {"a.c", "a?c.*", false},
      {"\xC3\x84", "\xC3\xA4", false},  // only ASCII folds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tq::platform::MatchSearchPattern(W(c.name), W(c.pattern)), c.match)
        << c.name << " with " << c.pattern;
  }
}

TEST_F(DirectorySearch, ListsSortedByUnitsWithKindsAndNoDotEntries) {
  Touch("b.txt");
  Touch("B.txt");
  Touch(".dot");
  ASSERT_EQ(::mkdir(N("sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("sub", N("linkdir").c_str()), 0);
  ASSERT_EQ(::mkfifo(N("fifo").c_str(), 0600), 0);
  std::vector<DirectoryEntry> entries;
  // The delimiter at the end of the folder name must make no difference to the result.
  ASSERT_EQ(tq::platform::SearchDirectory(W(dir + "/"), u"*", entries), 0);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(Utf8(e.name));
  // Sorting goes by code unit without folding case: '.' is 0x2E, 'B' 0x42 and 'b' 0x62. The
  // indexes used below rest on this order.
  EXPECT_EQ(names, (std::vector<std::string>{".dot", "B.txt", "b.txt", "fifo", "linkdir", "sub"}));
  EXPECT_EQ(entries[3].kind, EntryKind::Other);
  // The link leads to a folder, yet the entry reports the link.
  EXPECT_EQ(entries[4].kind, EntryKind::Link);
  EXPECT_EQ(entries[5].kind, EntryKind::Directory);
  EXPECT_EQ(entries[1].kind, EntryKind::Regular);
  EXPECT_EQ(Names("*.TXT"), (std::vector<std::string>{"B.txt", "b.txt"}));
}

TEST_F(DirectorySearch, TellsAFolderThatCannotBeReadFromOneWithoutMatches) {
  Touch("a.stl");
  // Names also expects the return code 0 here, so no match is a success with an empty list.
  EXPECT_TRUE(Names("*.kdx").empty());
  std::vector<DirectoryEntry> entries;
  EXPECT_EQ(tq::platform::SearchDirectory(W(N("missing")), u"*", entries), ENOENT);
  EXPECT_EQ(tq::platform::SearchDirectory(W(N("a.stl")), u"*", entries), ENOTDIR);
  // A link to a folder is never searched, with or without a delimiter at its end.
  ASSERT_EQ(::mkdir(N("real").c_str(), 0700), 0);
  Touch("real/inside");
  ASSERT_EQ(::symlink("real", N("link").c_str()), 0);
  // Any failure will do here; the errno value is left open.
  EXPECT_NE(tq::platform::SearchDirectory(W(N("link")), u"*", entries), 0);
  EXPECT_NE(tq::platform::SearchDirectory(W(N("link/")), u"*", entries), 0);
  // The vector has been through four failed searches by now and must hold nothing from them.
  EXPECT_TRUE(entries.empty());
  // A lone high surrogate has no native form, so the name is refused as an argument.
  EXPECT_EQ(tq::platform::SearchDirectory(u"\xD800", u"*", entries), EINVAL);
}

TEST_F(DirectorySearch, BackslashAndBadBytesInNamesRoundTripWithoutBecomingDelimiters) {
  // On Linux a backslash is an ordinary byte in a name, so this file lies in the test's folder.
  // Listed with a plain backslash, it would turn into "../keep" when the path is joined below, and
  // point into the parent folder.
  Touch("..\\keep");
  Touch("bad\xFFname");
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(tq::platform::SearchDirectory(W(dir), u"*", entries), 0);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, u"..\xDC5Ckeep");
  EXPECT_EQ(entries[1].name, u"bad\xDCFFname");
  for (const auto& e : entries) {
    tq::platform::LinkStatus st;
    EXPECT_EQ(tq::platform::QueryLinkStatus(W(dir) + u"/" + e.name, st), 0);
    EXPECT_EQ(st.kind, EntryKind::Regular);
  }
}

TEST_F(DirectorySearch, LinkStatusSeesTheLinkItself) {
  ASSERT_EQ(::mkdir(N("real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("real", N("link").c_str()), 0);
  tq::platform::LinkStatus st;
  // The system follows a link whose path ends in '/', so the delimiter has to go before the query
  // for the link to be seen.
  EXPECT_EQ(tq::platform::QueryLinkStatus(W(N("link/")), st), 0);
  EXPECT_EQ(st.kind, EntryKind::Link);
  EXPECT_EQ(tq::platform::QueryLinkStatus(W(N("real//")), st), 0);
  EXPECT_EQ(st.kind, EntryKind::Directory);
  EXPECT_TRUE(st.ownedByUs);
  // The root consists of a delimiter alone, which must survive that trimming.
  EXPECT_EQ(tq::platform::QueryLinkStatus(u"/", st), 0);
  EXPECT_EQ(st.kind, EntryKind::Directory);
  EXPECT_EQ(tq::platform::QueryLinkStatus(W(N("none")), st), ENOENT);
  // The kind was Directory after the call before, so a failed query has to overwrite it.
  EXPECT_EQ(st.kind, EntryKind::Missing);
}

TEST_F(DirectorySearch, RemoveDirectoryLeavesLinksAndFullFoldersAlone) {
  ASSERT_EQ(::mkdir(N("real").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(N("empty").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("empty", N("link").c_str()), 0);
  Touch("real/f");
  // The folder behind the link is empty and could be removed; the refusal concerns the link, and
  // the removal two lines on shows that the folder is still there.
  EXPECT_EQ(tq::platform::RemoveDirectory(W(N("link/"))), ENOTDIR);
  EXPECT_EQ(tq::platform::RemoveDirectory(W(N("real"))), ENOTEMPTY);
  EXPECT_EQ(tq::platform::RemoveDirectory(W(N("empty/"))), 0);
  EXPECT_EQ(::access(N("empty").c_str(), F_OK), -1);
  EXPECT_EQ(tq::platform::RemoveDirectory(W(N("empty"))), ENOENT);
}

TEST_F(DirectorySearch, CopySymbolicLinkCopiesTheLinkText) {
  // The target does not exist, so a copy that followed the link would fail, and its length shows
  // up a read buffer that is too short.
  const std::string longTarget(1000, 'x');
  ASSERT_EQ(::symlink(longTarget.c_str(), N("dangling").c_str()), 0);
  Touch("file");
  EXPECT_EQ(tq::platform::CopySymbolicLink(W(N("dangling")), W(N("copy"))), 0);
  char buf[2048];
  const ssize_t n = ::readlink(N("copy").c_str(), buf, sizeof buf);
  // readlink writes no closing zero, so the length must come from n.
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), longTarget);
  // An existing destination is not replaced, not even by the same link text.
  EXPECT_EQ(tq::platform::CopySymbolicLink(W(N("dangling")), W(N("copy"))), EEXIST);
  EXPECT_EQ(tq::platform::CopySymbolicLink(W(N("file")), W(N("copy2"))), EINVAL);
}

TEST_F(DirectorySearch, FreeDiskBytesOfAFolderAndOfNothing) {
  std::uint64_t bytes = 0;
  EXPECT_EQ(tq::platform::FreeDiskBytes(W(dir), bytes), 0);
  EXPECT_GT(bytes, 0u);
  // bytes is above zero from the first call, so the zero checked next proves that a failure clears
  // it.
  EXPECT_EQ(tq::platform::FreeDiskBytes(W(N("missing")), bytes), ENOENT);
  EXPECT_EQ(bytes, 0u);
}

}  // namespace
