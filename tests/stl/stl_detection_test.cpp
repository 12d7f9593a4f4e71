/*
 * Checks how STL input is told apart as binary or ASCII, and when it is refused with error 3501. A
 * table of byte strings with expected answers runs first through standard streams, then from files
 * through two other kinds of input stream, which must stand at their start again afterwards.
 * Smaller tests probe the keyword search, the size rule and sizes beyond 32 bits. The answers turn
 * on a few sizes: 84 bytes for header and count, 50 per facet, and 160, where the test changes
 * from looking at a line to looking at bytes 80 to 159.
 */
#include "stl/stl_detection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/exception.h"
#include "services/files/file_name.h"
#include "services/streams/buffered_binary_ifstream.h"
#include "services/streams/std_input_stream.h"
#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"

namespace {

using tqtest::AsciiSTL;
using tqtest::BinarySTL;
using tqtest::UnitSquare;

enum class Expect { Binary, Ascii, Invalid };

struct DetectionCase {
  const char* name;
  std::string bytes;
  bool validate;
  Expect expect;
};

// The callers pass text shorter than size; a longer text would be cut, because resize works both
// ways.
std::string Padded(std::string text, std::size_t size, char fill = ' ') {
  text.resize(size, fill);
  return text;
}

std::string OneFacetWithSolidHeader() {
  return BinarySTL("solid part\nexported", {UnitSquare()[0]});  // 134 bytes
}

// Inputs at the edges of the block and the line tests and the size rule.
std::vector<DetectionCase> ClassificationCases() {
  const std::string binary = BinarySTL("solid header of a binary file", UnitSquare());  // 184 bytes
  // The blanks reach from the end of the text to byte 299, so the four count bytes at offset 80
  // read as 0x20202020 facets. With validation the size rule refuses that for 300 bytes; without
  // it, the lack of a lower-case keyword makes the answer binary.
  const std::string upper =
      Padded("SOLID X\n  FACET NORMAL 0 0 1\n    OUTER LOOP\n      VERTEX 0 0 0\n", 300);
  // The line feed is at offset 170 and facet starts at 171, so bytes 80 to 159 hold nothing but x
  // and the keywords on either side of them go unseen.
  const std::string longLine = Padded("solid", 170, 'x') + "\nfacet normal 0 0 1\n";
  // 159 and 160 bytes lie on either side of the switch between the tests. The text is the same,
  // but from 160 on, solid at offset 0 is outside the examined block and no longer counts.
  const std::string solid159 = Padded("solid a", 159, '\0');
  const std::string solid160 = Padded("solid a", 160, '\0');
  std::string keywordAfterZero = binary;
  keywordAfterZero.replace(90, 5, "facet");  // behind the count's zero bytes
  std::string topBit = BinarySTL("h", UnitSquare());
  // Byte 83 is the highest byte of the little-endian count, so 2 becomes 0x80000002. The 184 bytes
  // present cannot match that, whether the count is taken as signed or unsigned.
  topBit[83] = static_cast<char>(0x80);
  // Below 160 bytes the size rule is not applied: 135 bytes with one facet stay binary even with
  // validation, while 185 bytes with two facets are refused. Input without a solid line still
  // needs the 84 bytes of header and count, hence 83 letters fail with and without validation.
  return {
      {"binary whose header begins with solid", binary, true, Expect::Binary},
      {"one binary facet with solid on the first header line", OneFacetWithSolidHeader(), true,
       Expect::Ascii},
      {"84-byte binary without facets", BinarySTL("plain", {}), true, Expect::Binary},
      {"83 bytes without a solid line, no validation", std::string(83, 'a'), false, Expect::Invalid},
      {"83 bytes without a solid line, validation", std::string(83, 'a'), true, Expect::Invalid},
      {"empty input", std::string(), false, Expect::Invalid},
      {"159 bytes: line test finds solid", solid159, true, Expect::Ascii},
      {"160 bytes: block test, no keyword in bytes 80 to 159", solid160, false, Expect::Binary},
      {"upper-case ASCII, no validation", upper, false, Expect::Binary},
      {"upper-case ASCII, size rule applies", upper, true, Expect::Invalid},
      {"first line longer than 160 characters", longLine, false, Expect::Binary},
      {"keyword inside bytes 80 to 159", AsciiSTL("part", UnitSquare()), true, Expect::Ascii},
      {"keyword behind a zero byte in bytes 80 to 159", keywordAfterZero, false, Expect::Binary},
      {"one byte after the last facet, no validation", binary + "x", false, Expect::Binary},
      {"one byte after the last facet, validation", binary + "x", true, Expect::Invalid},
      {"count with its top bit set, validation", topBit, true, Expect::Invalid},
      {"one byte after the facet below 160 bytes", BinarySTL("h", {UnitSquare()[0]}) + "x", true,
       Expect::Binary},
      {"short line holding solid", std::string("solid\n") + std::string(100, 'z'), true, Expect::Ascii},
      {"solid split by a line feed", std::string("sol\nid") + std::string(100, 'z'), true, Expect::Binary},
  };
}

TEST(StlDetection, ClassifiesByBlockAndLineTests) {
  for (const DetectionCase& c : ClassificationCases()) {
    SCOPED_TRACE(c.name);
    std::istringstream stream(c.bytes);
    if (c.expect == Expect::Invalid) {
      EXPECT_TQ_THROW(cadcam::IsBinarySTL(stream, c.validate), cadcam::tqSTLParserException, 3501,
                      "Invalid .stl file format!");
    } else {
      bool isBinary = false;
      // An exception is reported and the case is left, so the remaining cases still run and no
      // comparison is made with an answer that was never given.
      try {
        isBinary = cadcam::IsBinarySTL<double>(stream, c.validate);
      } catch (const misc::tqException& e) {
        ADD_FAILURE() << "threw " << e.GetErrorCode();
        continue;
      }
      EXPECT_EQ(isBinary, c.expect == Expect::Binary);
    }
  }
}

TEST(StlDetection, GivenSizeDecidesTheTest) {
  // The same bytes are judged by the size the caller gives, not by their count.
  const std::string bytes = OneFacetWithSolidHeader();
  std::istringstream a(bytes);
  EXPECT_FALSE(cadcam::IsBinarySTL(a, bytes.size(), true));
  // The low 32 bits of this size are 0. Taken in full it selects the block test, although the
  // stream holds just 134 bytes.
  std::istringstream b(bytes);
  EXPECT_TRUE(cadcam::IsBinarySTL(b, std::uint64_t{1} << 32, false));  // block test; second read fails
}

TEST(StlDetection, UnknownStreamSizeAnswersBinary) {
  std::istringstream stream("solid x\nendsolid x\n");
  // With failbit set, tellg returns -1, so the stream cannot tell its size. The answer is then
  // binary, although the text starts with solid and validation is asked for.
  stream.setstate(std::ios::failbit);
  EXPECT_TRUE(cadcam::IsBinarySTL(stream, true));
}

// A word is found anywhere in the text, and case matters. endloop, endfacet and endsolid contain
// loop, facet and solid, so they match through the shorter words as well; endsoli stops one letter
// before solid is complete.
TEST(StlDetection, KeywordTable) {
  for (const char* word :
       {"solid", "facet", "normal", "outer", "loop", "vertex", "endloop", "endfacet", "endsolid"}) {
    EXPECT_TRUE(cadcam::HasASTLKeyword(std::string("xx") + word + "yy")) << word;
    EXPECT_TRUE(cadcam::HasASTLKeyword<double>(word)) << word;
  }
  for (const char* text : {"", "SOLID", "Facet", "sol id", "endsoli"}) {
    EXPECT_FALSE(cadcam::HasASTLKeyword(text)) << text;
  }
}

// A size is right when it equals 84 + 50 * count: 84 for none, 184 for two. The two huge counts
// would fit their sizes if the sum were cut to 32 bits: 50 * 2^31 leaves 0, giving 84, and 50 *
// (2^32 - 1) leaves -50, giving 34. Refusing them takes 64-bit arithmetic.
TEST(StlDetection, SizeRule) {
  struct Case {
    const char* name;
    std::string bytes;
    // Passed separately from the bytes, so a case can claim a size its stream does not have. 184 +
    // 2^32 would pass if it were cut to its low 32 bits.
    std::uint64_t size;
    bool ok;
  } cases[] = {
      {"no facets", BinarySTL("h", {}), 84, true},
      {"two facets", BinarySTL("h", UnitSquare()), 184, true},
      {"one byte more", BinarySTL("h", UnitSquare()), 185, false},
      {"count says three", BinarySTL("h", UnitSquare(), 3), 184, false},
      {"count 2^31", BinarySTL("h", {}, 0x80000000LL), 84, false},
      {"count 2^32 - 1", BinarySTL("h", {}, 0xFFFFFFFFLL), 34, false},
      {"size beyond 32 bits", BinarySTL("h", UnitSquare()), 184 + (std::uint64_t{1} << 32), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream raw(c.bytes);
    misc::tqStdInputStream stream(&raw);
    if (c.ok) {
      EXPECT_NO_THROW(cadcam::CheckBinarySTLSize(stream, c.size));
    } else {
      EXPECT_TQ_THROW(cadcam::CheckBinarySTLSize(stream, c.size), cadcam::tqSTLParserException, 3501,
                      "Invalid .stl file format!");
    }
  }
}

class StlDetectionFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  misc::tqFileName Name(const std::string& name) const {
    return misc::tqFileName(tqtest::U(Path(name).c_str()), false);
  }
  // GoogleTest builds a new fixture object for each test, so each test makes its own MakeTempDir
  // call.
  std::string dir = tqtest::MakeTempDir("stl-detect");
};

TEST_F(StlDetectionFiles, ByFileName) {
  ASSERT_TRUE(tqtest::WriteFile(Path("b.stl"), BinarySTL("solid header", UnitSquare())));
  ASSERT_TRUE(tqtest::WriteFile(Path("a.stl"), AsciiSTL("a", UnitSquare())));
  // 186 bytes against the 184 its count asks for: binary without validation, refused with it.
  ASSERT_TRUE(tqtest::WriteFile(Path("long.stl"), BinarySTL("solid header", UnitSquare()) + "xy"));
  ASSERT_TRUE(tqtest::WriteFile(Path("short.stl"), "abc"));
  EXPECT_TRUE(cadcam::IsBinarySTL(Name("b.stl"), true));
  EXPECT_FALSE(cadcam::IsBinarySTL<double>(Name("a.stl"), true));
  EXPECT_TRUE(cadcam::IsBinarySTL(Name("long.stl"), false));
  EXPECT_TQ_THROW(cadcam::IsBinarySTL(Name("long.stl"), true), cadcam::tqSTLParserException, 3501,
                  "Invalid .stl file format!");
  EXPECT_TQ_THROW(cadcam::IsBinarySTL(Name("short.stl"), false), cadcam::tqSTLParserException, 3501,
                  "Invalid .stl file format!");
  // A missing file, or a folder, answers binary without an error.
  EXPECT_TRUE(cadcam::IsBinarySTL(Name("missing.stl"), true));
  EXPECT_TRUE(cadcam::IsBinarySTL(misc::tqFileName(tqtest::U(dir.c_str()), false), true));
}

// On the stream that is read afterwards: the same answers as on a standard
// stream, and the stream stands at its start again when it answers (the
// read-ahead reader rewound past pages it had handed back, with 16-byte
// pages, and within its first page).
TEST_F(StlDetectionFiles, OnTheStreamThatIsRead) {
  int n = 0;
  for (const DetectionCase& c : ClassificationCases()) {
    SCOPED_TRACE(c.name);
    const std::string name = "s" + std::to_string(n++) + ".stl";
    ASSERT_TRUE(tqtest::WriteFile(Path(name), c.bytes));
    const misc::tqstring path = Name(name).GetFullPath();
    // Folds the outcomes into one number, 1 for binary, 0 for ASCII and -1 for refused, so both
    // stream kinds can be compared with expected. Other exception types are not caught and fail
    // the test.
    const auto detect = [&](auto& stream, auto detection) -> int {
      try {
        return detection(stream) ? 1 : 0;
      } catch (const cadcam::tqSTLParserException& e) {
        EXPECT_EQ(e.GetErrorCode(), 3501);
        return -1;
      }
    };
    const int expected = c.expect == Expect::Invalid ? -1 : c.expect == Expect::Binary ? 1 : 0;
    misc::tqStdInputStream standard(path);
    EXPECT_EQ(detect(standard, [&](misc::tqStdInputStream& s) { return cadcam::IsBinarySTL(s, c.validate); }),
              expected);
    // One byte more than the file holds, so surplus data would show. read takes the wanted length
    // in count and leaves the delivered length there. There is no seek before it, so the full
    // content comes back only if detection left the stream at its start.
    std::string again(c.bytes.size() + 1, '\0');
    std::uint64_t count = again.size();
    if (expected != -1) {
      standard.read(&again[0], count);
      EXPECT_EQ(again.substr(0, count), c.bytes);
    }
    for (std::uint32_t page : {16u, 4096u}) {
      misc::tqBufferedBinaryIFStream readAhead(path, 4096, page);
      EXPECT_EQ(detect(readAhead,
                       [&](misc::tqBufferedBinaryIFStream& s) {
                         return cadcam::IsBinarySTL<double>(s, c.bytes.size(), c.validate);
                       }),
                expected)
          << "page " << page;
      // After a refusal the position of the stream is not tested.
      if (expected == -1) continue;
      std::string read(c.bytes.size() + 1, '\0');
      read.resize(readAhead.ReadBuffered(&read[0], read.size()));
      EXPECT_EQ(read, c.bytes) << "page " << page;
    }
  }
}

TEST_F(StlDetectionFiles, SizesBeyondFourGigabytesAreNotCutToTheirLowBits) {
  // Sparse: 4 GiB + 134 bytes whose first line holds "solid". Its low 32 bits
  // (134) would select the line test and call it ASCII.
  const std::string path = Path("huge.stl");
  ASSERT_TRUE(tqtest::WriteFile(path, OneFacetWithSolidHeader()));
  // truncate lengthens the file with a hole that reads as zeros, so the examined block holds the
  // count, one facet and zeros, hence binary. The 64-bit type is needed because shifting a 32-bit
  // int by 32 is undefined. With validation, the count of 1 asks for 134 bytes, exactly the low 32
  // bits of the real size.
  ASSERT_EQ(truncate(path.c_str(), (std::int64_t{1} << 32) + 134), 0);
  EXPECT_TRUE(cadcam::IsBinarySTL(Name("huge.stl"), false));
  EXPECT_TQ_THROW(cadcam::IsBinarySTL(Name("huge.stl"), true), cadcam::tqSTLParserException, 3501,
                  "Invalid .stl file format!");
  EXPECT_EQ(cadcam::detail::STLFileSize(tqtest::U(path.c_str())), (std::uint64_t{1} << 32) + 134);
}

}  // namespace
