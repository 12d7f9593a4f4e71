/*
 * Runs the input, output, binary and text stream wrappers over files and over standard streams
 * supplied by the caller. Reads take the count by reference and write back how many bytes were
 * delivered. Streams opened on a path sit in inner blocks where the written file is compared
 * afterwards, because their destruction completes the file. Failures are checked by exception
 * type, code and text, and they surface at different moments: some on construction, some only at
 * the first write.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "runtime/exception.h"
#include "services/streams/std_binary_stream.h"
#include "services/streams/std_input_stream.h"
#include "services/streams/std_output_stream.h"
#include "services/streams/txt_output_stream.h"
#include "tests/services/file_test_support.h"

using tqtest::U;

namespace {

class BinStreamTest : public tqtest::FileTest {};

TEST_F(BinStreamTest, InputReadsShortThenFailsWith10012) {
  WriteBytes("fifty", std::string(50, 'x'));
  misc::tqStdInputStream in(Path("fifty"));
  char buf[80];
  // In: the bytes wanted; out: the bytes delivered. Asking for 80 of 50 gives a short read without
  // an error, and only the next read, which finds nothing, throws.
  std::uint64_t n = 80;
  in.read(buf, n);
  EXPECT_EQ(n, 50u);
  std::uint64_t again = 80;
  EXPECT_TQ_THROW(in.read(buf, again), tqmiscException, 10012, "Unexpected end of input stream!");
  EXPECT_EQ(in.GetDataLength(), 50u);

  WriteBytes("empty", "");
  misc::tqStdInputStream empty(Path("empty"));
  EXPECT_EQ(empty.GetDataLength(), 0u);
  std::int64_t sn = 1;
  EXPECT_TQ_THROW(empty.read(buf, sn), tqmiscException, 10012, "Unexpected end of input stream!");
}

TEST_F(BinStreamTest, GetDataLengthKeepsThePosition) {
  WriteBytes("abc", "abcdef");
  misc::tqStdInputStream in(Path("abc"));
  char c[3] = {};
  std::int64_t n = 2;
  in.read(c, n);
  // Finding the length must put the read position back: after "ab" the next read still starts at
  // "c".
  EXPECT_EQ(in.GetDataLength(), 6u);
  n = 3;
  in.read(c, n);
  EXPECT_EQ(std::string(c, 3), "cde");
  in.Seek(1);
  n = 1;
  in.read(c, n);
  EXPECT_EQ(c[0], 'b');
}

TEST_F(BinStreamTest, InputOpenFailuresGive3601) {
  // A directory has to fail like a missing file, and already on construction.
  ASSERT_EQ(::mkdir(Native("sub").c_str(), 0700), 0);
  for (const char* name : {"missing", "sub"}) {
    EXPECT_TQ_THROW(misc::tqStdInputStream{Path(name)}, tqmiscException, 3601,
                    "The requested file couldn't be loaded!");
  }
  // The cast selects the constructor that takes a stream pointer.
  EXPECT_TQ_THROW(misc::tqStdInputStream{static_cast<std::istream*>(nullptr)}, misc::tqException, 0,
                  "Accessing TQ_NULL pointer");
}

TEST_F(BinStreamTest, CopiesShareOnePositionAndCallerStreamsSurvive) {
  auto* caller = new std::istringstream("0123456789");
  {
    misc::tqStdInputStream a(caller);
    // The copy shares the stream and its position: a takes "0123", so b continues with "4567".
    misc::tqStdInputStream b(a);
    char buf[4];
    std::uint64_t n = 4;
    a.read(buf, n);
    n = 4;
    b.read(buf, n);
    EXPECT_EQ(std::string(buf, 4), "4567");
    EXPECT_EQ(a.GetBuffer(), caller->rdbuf());
    EXPECT_EQ(a.GetDataLength(), 10u);
  }
  // The wrappers are gone but the stream still belongs to the caller, and the length query did not
  // move it.
  EXPECT_EQ(caller->get(), '8');
  delete caller;
}

TEST_F(BinStreamTest, WideOutputWritesExactBytes) {
  // Values that newline translation or a character conversion would change.
  const unsigned char bytes[] = {0x00, 0x0A, 0x0D, 0xFF, 0x80};
  {
    misc::tqStdOutputStream out(Path("raw"));
    out.write(bytes, 5);
    out.Flush();
    EXPECT_EQ(out.GetDataLength(), 5u);
    EXPECT_NE(out.GetBuffer(), nullptr);
  }
  EXPECT_EQ(ReadBytes("raw"), std::string("\x00\x0A\x0D\xFF\x80", 5));

  std::wostringstream ws;
  misc::tqStdOutputStream over(&ws);
  const unsigned char e9 = 0xE9;
  over.write(&e9, 1);
  // Each byte becomes one wide character of the same value, without sign extension.
  EXPECT_EQ(ws.str(), std::wstring(1, L'\u00E9'));
}

TEST_F(BinStreamTest, OutputFailuresGive2149) {
  // Opening a bad path does not throw here; the failure comes out at the first write.
  misc::tqStdOutputStream wide(Path("nodir/x"));
  EXPECT_TQ_THROW(wide.write("a", 1), misc::tqException, 2149, "Unexpected end of output stream!");
  misc::tqStdBinaryStream narrow(Path("nodir/x"));
  EXPECT_TQ_THROW(narrow.write("a", 1), misc::tqException, 2149, "Unexpected end of output stream!");

  // A stream that throws on its own is replaced by the misc exception.
  struct FullBuffer : std::streambuf {
    // The buffer has no room of its own, so each character written ends up here and fails.
    int_type overflow(int_type) override { return traits_type::eof(); }
  } full;
  std::ostream os(&full);
  // With this mask the stream itself throws on failure, and the wrapper has to turn that into its
  // own exception.
  os.exceptions(std::ios::badbit);
  misc::tqStdBinaryStream failing(&os);
  EXPECT_TQ_THROW(failing.write("a", 1), tqmiscException, 2149, "Unexpected end of output stream!");

  misc::tqStdBinaryStream moved(Path("m"));
  misc::tqStdBinaryStream taker(std::move(moved));
  EXPECT_TQ_THROW(moved.write("a", 1), misc::tqException, 0, "Accessing TQ_NULL pointer");
}

TEST_F(BinStreamTest, BinaryStreamWritesBytesAndHasNoLength) {
  {
    misc::tqStdBinaryStream out(misc::tqFileName(Path("b.bin"), false));
    out.write("\x00\x0A\x0D", 3);
    // Length and buffer are not available from this class: three bytes are written, yet it answers
    // 0 and null.
    EXPECT_EQ(out.GetDataLength(), 0u);
    EXPECT_EQ(out.GetBuffer(), nullptr);
  }
  EXPECT_EQ(ReadBytes("b.bin"), std::string("\x00\x0A\x0D", 3));
}

TEST_F(BinStreamTest, TextOutputIsUtf16WithCrLf) {
  {
    misc::tqStdTxtOutputStream out(Path("t.txt"));
    out.Write(U("a\n"));
    out.Flush();
  }
  // Byte order mark, then "a", CR and LF as two bytes each, low byte first. The literal is split
  // because "a" is a hex digit and would otherwise be read as part of \xFE.
  EXPECT_EQ(ReadBytes("t.txt"), std::string("\xFF\xFE"
                                            "a\0\r\0\n\0",
                                            8));
  // Unlike the binary outputs above, the text output reports a bad path on construction.
  EXPECT_TQ_THROW(misc::tqStdTxtOutputStream{Path("nodir/t.txt")}, misc::tqException, 0,
                  misc::tqstring(u"Failed to open ") + Path("nodir/t.txt"));

  std::wostringstream ws;
  misc::tqStdTxtOutputStream over(&ws);
  // The width applies to the next write only: "x" is padded to four characters, "y" is not.
  ws.width(4);
  over.Write(U("x"));
  over.Write(U("y"));
  EXPECT_EQ(ws.str(), L"   xy");
}

}  // namespace
