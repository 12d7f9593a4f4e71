/*
 * Checks opening and sizing files by name against real files that the fixture's helpers write and
 * read back. The C-style openers report failure with a null pointer, the stream openers with a
 * stream in the failed state, and the size query with -1. Names are passed both as wide strings
 * and as narrow text in another encoding.
 */
#include "services/files/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/services/file_test_support.h"

using tqtest::U;

namespace {

class FileAccessTest : public tqtest::FileTest {};

TEST_F(FileAccessTest, FileOpenReadsAndWritesByName) {
  // The explicit length 4 keeps the zero byte inside the data; built from the bare literal, the
  // string would stop after "ab".
  WriteBytes("in.bin", std::string("ab\0c", 4));
  std::FILE* f = misc::FileOpen(Path("in.bin"), "rb");
  ASSERT_NE(f, nullptr);
  char buf[8];
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 4u);
  std::fclose(f);

  f = misc::FileOpen(Path("out.bin"), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("xyz", f);
  std::fclose(f);
  EXPECT_EQ(ReadBytes("out.bin"), "xyz");

  // A name that is not valid UTF-16 never reaches a file.
  EXPECT_EQ(misc::FileOpen(Path("in.bin") + misc::tqstring(1, u'\xD800'), "rb"), nullptr);
}

TEST_F(FileAccessTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(::mkfifo(Native("fifo").c_str(), 0600), 0);
  for (const char* name : {"missing", "", "fifo"}) {
    EXPECT_EQ(misc::FileOpen(Path(name), "rb"), nullptr) << name;
    EXPECT_FALSE(misc::CanOpenFile(Path(name))) << name;
    EXPECT_EQ(misc::FileSize(Path(name)), -1) << name;
    EXPECT_TRUE(misc::OpenIFStream(Path(name), std::ios::binary)->fail()) << name;
  }
  // "w" on a folder or FIFO neither blocks nor truncates anything.
  EXPECT_EQ(misc::FileOpen(Path("fifo"), "w"), nullptr);
  EXPECT_EQ(misc::FileOpen(Dir(), "w"), nullptr);
  EXPECT_TRUE(misc::OpenOFStream(Path("fifo"), std::ios::binary)->fail());
}

TEST_F(FileAccessTest, NarrowAndWideOverloads) {
  WriteBytes("\xC3\xA9t\xC3\xA9.txt", "12345");     // UTF-8 on disk
  const std::string ansi = dir + "/\xE9t\xE9.txt";  // Windows-1252 text
  // The narrow name has to be converted, byte E9 becoming C3 A9, to reach the file written above.
  EXPECT_EQ(misc::FileSize(ansi.c_str()), 5);
  std::FILE* f = misc::FileOpen(ansi.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const misc::tqstring wide = Path("\xC3\xA9t\xC3\xA9.txt");
  EXPECT_EQ(misc::FileSize(wide.c_str()), 5);
  f = misc::FileOpen(wide.c_str(), u"rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(FileAccessTest, FileSizeIsTheLow32Bits) {
  WriteBytes("empty", "");
  EXPECT_EQ(misc::FileSize(Path("empty")), 0);
  WriteBytes("five", "12345");
  EXPECT_EQ(misc::FileSize(Path("five")), 5);
  // Sparse files: 4 GiB + 3 bytes, and 4 GiB - 1 (all low bits set).
  const std::string big = Native("big");
  WriteBytes("big", "");
  ASSERT_EQ(::truncate(big.c_str(), (1LL << 32) + 3), 0);
  // 4 GiB + 3 is 0x100000003, whose low 32 bits are 3.
  EXPECT_EQ(misc::FileSize(Path("big")), 3);
  ASSERT_EQ(::truncate(big.c_str(), (1LL << 32) - 1), 0);
  // 0xFFFFFFFF read as a signed 32-bit value is -1, the same result a missing file gives.
  EXPECT_EQ(misc::FileSize(Path("big")), -1);
}

TEST_F(FileAccessTest, StreamOpeners) {
  {
    // The block lets go of the stream before the file is read back, so no text is still buffered.
    auto out = misc::OpenOFStream(Path("s.txt"), std::ios::binary);
    ASSERT_TRUE(out->good());
    *out << "line1\nline2";
  }
  EXPECT_EQ(ReadBytes("s.txt"), "line1\nline2");
  auto in = misc::OpenIFStream(Path("s.txt"), std::ios::binary);
  std::string word;
  *in >> word;
  EXPECT_EQ(word, "line1");
  auto io = misc::OpenFStream(Path("s.txt"), std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(io->good());
  // Opening with in and out keeps the old content, so four bytes written at 0 turn "line1" into
  // "LINE1".
  io->seekp(0);
  *io << "LINE";
  io->flush();
  EXPECT_EQ(ReadBytes("s.txt"), "LINE1\nline2");
  EXPECT_FALSE(misc::OpenIFStream(Path("missing"), std::ios::binary).IsNull());
}

}  // namespace
