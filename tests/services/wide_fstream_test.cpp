/*
 * Checks the wide file streams against the exact bytes on disk, for writing and for reading. The
 * last argument of the output stream picks the encoding: 0 writes a byte for each character, 1
 * writes UTF-16LE with a mark at the front. The input stream takes no such argument and goes by
 * the mark it finds. Text mode also translates line ends, while binary mode passes bytes through
 * unchanged. Output streams sit in a block of their own where the bytes are checked, because the
 * file has to be closed before it is read back.
 */
#include "services/streams/wide_fstream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "runtime/exception.h"
#include "tests/services/file_test_support.h"

using tqtest::U;

namespace {

class WideFStreamTest : public tqtest::FileTest {
 protected:
  // Reads the whole text through a text-mode tqIFStream.
  std::wstring ReadText(const std::string& name, std::ios::iostate* state = nullptr) {
    misc::tqIFStream in(Path(name), std::ios::in);
    std::wstring text;
    // get() fails at the end of the text and sets eofbit and failbit, which is why a normal end
    // leaves both in the state.
    for (wchar_t c; in.get(c);) text.push_back(c);
    if (state != nullptr) *state = in.rdstate();
    return text;
  }
  // Takes ints so that values above 0x7F need no cast at the call, and builds a string that may
  // hold zero bytes, where a plain literal would stop at the first one.
  static std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
  }
};

TEST_F(WideFStreamTest, Utf16LeRoundTrip) {
  {
    misc::tqOFStream out(Path("u.txt"), std::ios::out, 1);
    ASSERT_TRUE(out.is_open());
    out << L"a\nb";
  }
  // The mark FF FE comes first, then two bytes a unit, low byte first; the LF has become 0D 00 0A
  // 00.
  EXPECT_EQ(ReadBytes("u.txt"), Bytes({0xFF, 0xFE, 0x61, 0, 0x0D, 0, 0x0A, 0, 0x62, 0}));
  std::ios::iostate state;
  EXPECT_EQ(ReadText("u.txt", &state), L"a\nb");
  EXPECT_EQ(state, std::ios::eofbit | std::ios::failbit);
}

TEST_F(WideFStreamTest, Utf16LeReadingRules) {
  // The unit 0x010D is stored as 0D 01, so a reader looking for CR byte by byte would wrongly drop
  // half of it. The pair D83D DE00 stays two wchar_t even where one could hold the whole
  // character. Half a unit at the end is left out without an error.
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"lone CR is dropped", Bytes({0xFF, 0xFE, 0x61, 0, 0x0D, 0, 0x62, 0}), L"ab"},
      {"unit ending in 0x0D", Bytes({0xFF, 0xFE, 0x0D, 0x01}), std::wstring(1, wchar_t(0x010D))},
      {"surrogates stay two units", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}),
       std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {"odd trailing byte", Bytes({0xFF, 0xFE, 0x61, 0, 0x62}), L"a"},
      {"CR as the last unit", Bytes({0xFF, 0xFE, 0x61, 0, 0x0D, 0}), L"a"},
      {"only the mark", Bytes({0xFF, 0xFE}), L""},
  };
  for (const Case& c : cases) {
    WriteBytes("c.txt", c.bytes);
    std::ios::iostate state;
    EXPECT_EQ(ReadText("c.txt", &state), c.text) << c.what;
    // The text ends quietly: end of file, never a conversion error.
    EXPECT_FALSE(state & std::ios::badbit) << c.what;
    EXPECT_TRUE(state & std::ios::eofbit) << c.what;
  }
}

TEST_F(WideFStreamTest, EveryTruncationOfAUtf16FileReadsQuietly) {
  const std::string full =
      Bytes({0xFF, 0xFE, 'a', 0, 0x0D, 0, 0x0A, 0, 0x0D, 0x01, 0x3D, 0xD8, 0x00, 0xDE, 'z', 0});
  const std::wstring text{L'a', L'\n', wchar_t(0x010D), wchar_t(0xD83D), wchar_t(0xDE00), L'z'};
  // From two bytes on the mark makes it a UTF-16 file (one FF byte is a byte file).
  for (std::size_t n = 2; n <= full.size(); ++n) {
    WriteBytes("cut.txt", full.substr(0, n));
    std::ios::iostate state;
    const std::wstring got = ReadText("cut.txt", &state);
    EXPECT_FALSE(state & std::ios::badbit) << n;
    // A cut file must give a beginning of the text, with nothing made up at the end. With n = 6
    // the file stops after the CR, so "a" is a right answer. An empty text would pass too, so the
    // whole file is compared in full below.
    EXPECT_EQ(got, text.substr(0, got.size())) << n;
    if (n == full.size()) {
      EXPECT_EQ(got, text);
    }
  }
}

TEST_F(WideFStreamTest, ByteFilesInTextMode) {
  // Without a mark a byte becomes the character of the same number, so 0x80 is U+0080 and not a
  // code page's sign. A lone CR is kept here, whereas the UTF-16 reader drops it.
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"high bytes are their units", Bytes({0xE9, 0x80, 0xFF}), L"\u00E9\u0080\u00FF"},
      {"CR LF reads as LF", "a\r\nb\rc", L"a\nb\rc"},
      {"0x1A ends the text", Bytes({'a', 0x1A, 'b'}), L"a"},
      {"a single FF byte has no mark", Bytes({0xFF}), L"\u00FF"},
      {"empty", "", L""},
  };
  for (const Case& c : cases) {
    WriteBytes("b.txt", c.bytes);
    EXPECT_EQ(ReadText("b.txt"), c.text) << c.what;
  }
}

TEST_F(WideFStreamTest, ByteEncodingWritesTextMode) {
  {
    misc::tqOFStream out(Path("a.txt"), std::ios::out, 0);
    out << L"a\nb\u00E9";
    EXPECT_TRUE(out.good());
    // U+0100 does not fit in one byte, so the stream goes bad, but the text before it still
    // reaches the file.
    out << wchar_t(0x0100);
    EXPECT_TRUE(out.bad());
  }
  EXPECT_EQ(ReadBytes("a.txt"), "a\r\nb\xE9");
}

TEST_F(WideFStreamTest, Utf16LeRefusesTheEndMark) {
  {
    misc::tqOFStream out(Path("z.txt"), std::ios::out, 1);
    // A 0x1A would end the text for a text-mode reader of a byte file; the writer refuses it in
    // UTF-16 as well and keeps what came before.
    out << L"a" << wchar_t(0x1A);
    EXPECT_TRUE(out.bad());
  }
  EXPECT_EQ(ReadBytes("z.txt"), Bytes({0xFF, 0xFE, 0x61, 0}));
}

TEST_F(WideFStreamTest, BinaryModeChangesNoByte) {
  std::wstring all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<wchar_t>(b));
  {
    // Binary mode overrides the encoding 1: no mark is written and a character takes one byte. The
    // 256 values include LF, CR and 0x1A, which text mode would change or refuse.
    misc::tqOFStream out(Path("bin"), std::ios::binary, 1);
    out << all;
  }
  std::string expected;
  for (int b = 0; b < 256; ++b) expected.push_back(static_cast<char>(b));
  EXPECT_EQ(ReadBytes("bin"), expected);
  misc::tqIFStream in(Path("bin"), std::ios::binary);
  std::wstring back;
  for (wchar_t c; in.get(c);) back.push_back(c);
  EXPECT_EQ(back, all);
}

TEST_F(WideFStreamTest, Utf8MarkIsRefusedAsText) {
  WriteBytes("utf8.txt", "\xEF\xBB\xBFhi");
  EXPECT_TQ_THROW(misc::tqIFStream(Path("utf8.txt"), std::ios::in), tqmiscException, 8007,
                  "UTF-8 encoding is not supported");
  // Binary mode does not interpret the mark, so the same file opens.
  misc::tqIFStream bin(Path("utf8.txt"), std::ios::binary);
  EXPECT_TRUE(bin.good());
  // A file that starts like the mark but is not one reads as bytes.
  WriteBytes("almost.txt", "\xEF\xBBx");
  EXPECT_EQ(ReadText("almost.txt"), L"\u00EF\u00BBx");
}

TEST_F(WideFStreamTest, OpenFailures) {
  // A folder fails differently from a missing file, and the message has to carry the system's own
  // reason.
  ASSERT_EQ(::mkdir(Native("sub").c_str(), 0700), 0);
  EXPECT_TQ_THROW(misc::tqIFStream(Path("missing"), std::ios::in), misc::tqException, 0,
                  u"File: " + Path("missing") + u" couldn't be opened.No such file or directory");
  EXPECT_TQ_THROW(misc::tqIFStream(Path("sub"), std::ios::in), misc::tqException, 0,
                  u"File: " + Path("sub") + u" couldn't be opened.Is a directory");
  // In binary mode the same two names do not throw; the failure shows in the stream's state.
  for (const char* name : {"missing", "sub"}) {
    misc::tqIFStream in(Path(name), std::ios::binary);
    EXPECT_TRUE(!in) << name;
    EXPECT_TRUE(in.GetFailed()) << name;
  }
  // The missing part has to be the folder, since an output stream would simply create a missing
  // file.
  for (const char* name : {"missing/x", "sub"}) {
    misc::tqOFStream out(Path(name), std::ios::out, 1);
    EXPECT_TRUE(!out) << name;
    EXPECT_TRUE(out.GetFailed()) << name;
  }
  misc::tqOFStream twice(Path("t"), std::ios::binary, 0);
  // Opening a stream that is already open fails but leaves the first file open, so GetFailed and
  // is_open are both true.
  twice.open(Path("t"), std::ios::binary, 0);
  EXPECT_TRUE(twice.GetFailed());
  EXPECT_TRUE(twice.is_open());
  misc::tqOFStream badMode;
  // Truncating and appending exclude each other, so the standard streams refuse this mode too.
  badMode.open(Path("t2"), std::ios::binary | std::ios::trunc | std::ios::app, 0);
  EXPECT_TRUE(!badMode);
}

TEST_F(WideFStreamTest, AppendWritesTheMarkOnlyOnce) {
  // The second round opens a file that already has content, so it must not add another mark: 2
  // bytes of mark and twice 6 bytes of text make 14.
  for (int i = 0; i < 2; ++i) {
    misc::tqOFStream out(Path("log.txt"), std::ios::out | std::ios::app, 1);
    out << L"x\n";
  }
  EXPECT_EQ(ReadBytes("log.txt"), Bytes({0xFF, 0xFE, 'x', 0, 0x0D, 0, 0x0A, 0, 'x', 0, 0x0D, 0, 0x0A, 0}));
}

TEST_F(WideFStreamTest, PositionsAreFileBytes) {
  WriteBytes("p.txt", "ab\r\ncd");
  misc::tqIFStream in(Path("p.txt"), std::ios::in);
  wchar_t c;
  in.get(c).get(c).get(c);
  EXPECT_EQ(c, L'\n');
  // Three characters were read but four bytes used, because CR LF came back as one LF. The
  // position counts bytes, so seekg(1) below lands on the b.
  EXPECT_EQ(in.tellg(), std::streampos(4));
  EXPECT_EQ(in.peek(), L'c');
  // Peeking may load more of the file, but must not move the position.
  EXPECT_EQ(in.tellg(), std::streampos(4));
  in.seekg(1);
  EXPECT_EQ(in.get(), L'b');
  in.close();
  EXPECT_FALSE(in.is_open());
}

TEST_F(WideFStreamTest, DetectCodecvtIndex) {
  // The index has the meaning of the encoding argument above. FE FF, the big-endian mark, does not
  // count, and neither does a lone FF or an empty input.
  struct Case {
    std::string bytes;
    int index;
  } cases[] = {{"\xFF\xFE", 1}, {"\xFF\xFEx", 1}, {"\xFE\xFF", 0}, {"\xFF", 0}, {"", 0}, {"abc", 0}};
  for (const Case& c : cases) {
    std::istringstream in(c.bytes);
    EXPECT_EQ(misc::detail::DetectCodecvtIndex(in), c.index) << c.bytes;
  }
}

}  // namespace
