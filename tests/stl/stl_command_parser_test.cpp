/*
 * Tests the text STL reader behind ReadSTLWide, mostly for float and double meshes alike. Tables
 * of small texts go through Read; good ones are compared as triangles printed to text, bad ones by
 * exception type, code and message, and by the mesh staying as it was. Further tests cover the
 * narrowing to float, a parser without commands, a parser without a target, text files in two
 * encodings, and a text cut at every length.
 */
#include "stl/stl_command_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "runtime/exception.h"
#include "services/streams/wide_fstream.h"
#include "tests/support/tq_test.h"

namespace {

using measures::tqUnitsFactory;

template <class T>
using Pt = cadcam::tqTPoint3d<T>;

// Normal, then the three corners of one triangle of a mesh.
template <class T>
struct Tri {
  Pt<T> n, a, b, c;
};

// Resolves the corner indices to coordinates, so that comparisons do not depend on how the mesh
// numbers or shares its points.
template <class T>
std::vector<Tri<T>> Triangles(const cadcam::tqTMesh<T>& mesh) {
  std::vector<Tri<T>> out;
  for (std::size_t i = 0; i < mesh.GetTriangles().size(); ++i) {
    out.push_back(Tri<T>{mesh.GetTriangles()[i].normal, mesh.GetTrianglePoint(i, 0),
                         mesh.GetTrianglePoint(i, 1), mesh.GetTrianglePoint(i, 2)});
  }
  return out;
}

// Widens char by char, which is right for ASCII only. One char gives one unit, so lengths of the
// narrow text are also positions in the wide stream; the tellg check below relies on that.
std::wstring W(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The stream is new for each call but the mesh is the caller's, so a second call reads into a mesh
// that already holds triangles.
template <class T>
void Read(const std::string& text, cadcam::tqTMesh<T>& mesh) {
  std::wistringstream in(W(text));
  cadcam::ReadSTLWide(in, mesh);
}

// The default six digits hide the rounding between float and double, so one table serves both:
// 3e-5 prints as 3e-05 either way. A negative zero prints as -0 and does count as a difference.
template <class T>
std::string PointText(const Pt<T>& p) {
  std::ostringstream s;
  s << "(" << p.x << "," << p.y << "," << p.z << ")";
  return s.str();
}

template <class T>
std::string Describe(const std::vector<Tri<T>>& tris) {
  std::string s;
  for (const Tri<T>& t : tris) s += PointText(t.n) + PointText(t.a) + PointText(t.b) + PointText(t.c) + " ";
  return s;
}

// Ends with a line break after endsolid, so cases can append what follows a closed solid directly.
const char* const kOne =
    "solid ascii\n  facet normal 0 0 1\n    outer loop\n      vertex 0 0 0\n      vertex 1 0 0\n"
    "      vertex 0 1 0\n    endloop\n  endfacet\nendsolid\n";

// One facet, its normal and corners as text.
std::string Facet(const std::string& normal, const std::string& a, const std::string& b,
                  const std::string& c) {
  return "facet normal " + normal + "\nouter loop\nvertex " + a + "\nvertex " + b + "\nvertex " + c +
         "\nendloop\nendfacet\n";
}

// Each TYPED_TEST on this fixture runs once with float and once with double.
template <class T>
class ParserSTL : public ::testing::Test {};
using ValueTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ParserSTL, ValueTypes);

struct GoodCase {
  const char* name;
  std::string text;
  // Triangles as "n a b c" points, T = float and double alike.
  std::vector<std::vector<double>> expected;
};

std::vector<GoodCase> GoodCases() {
  // The normal (0,0,1), then the corners (0,0,0), (1,0,0) and (0,1,0); the text in f below
  // describes the same triangle.
  const std::vector<double> unit = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::string f = Facet("0 0 1", "0 0 0", "1 0 0", "0 1 0");
  // A zero normal is replaced by the cross product of the edges, not scaled to length one: (2,0,0)
  // x (0,2,0) gives (0,0,4). Corners must not leak from a dropped loop into the next facet, so f
  // follows the short and the collinear loop and has to come out unchanged. After endsolid only
  // blank lines may stand before a lower-case "solid" and a space; anything else ends the reading
  // without an error. The long lines count the bracket too: 1 + 4094 units are read, 1 + 4095 are
  // not.
  return {
      {"one facet", kOne, {unit}},
      {"mixed case, outerloop, end loop",
       "SOLID Part\n Facet NORMAL 0 0 2\n\tOuterLoop\nVERTEX 0 0 0\nVertex 1 0 0\nvertex 0 1 0\nEnd Loop\n"
       "END\t FACET\nEndSolid Part\n",
       {{0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0}}},
      {"outer alone, end with tab and spaces",
       "solid\nfacet n 0 0 1\nouter\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nend \t  loop\nend\nendfacet\n"
       "end solid\n",
       {unit}},
      {"zero normal is computed",
       "solid\n" + Facet("0 0 0", "0 0 0", "2 0 0", "0 2 0") + "endsolid\n",
       {{0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 2, 0}}},
      {"negative zero normal is computed",
       "solid\n" + Facet("-0 -0 -0", "0 0 0", "0 1 0", "1 0 0") + "endsolid\n",
       {{0, 0, -1, 0, 0, 0, 0, 1, 0, 1, 0, 0}}},
      {"normal as written, not normalised",
       "solid\n" + Facet("0 3e-5 7", "0 0 0", "1 0 0", "0 1 0") + "endsolid\n",
       {{0, 3e-5, 7, 0, 0, 0, 1, 0, 0, 0, 1, 0}}},
      {"fourth vertex dropped",
       "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 5 5 5\n"
       "endloop\nendfacet\nendsolid\n",
       {unit}},
      {"short loop lends no corners",
       "solid\nfacet normal 0 0 1\nouter loop\nvertex 9 9 9\nvertex 8 9 9\nendloop\nendfacet\n" + f +
           "endsolid\n",
       {unit}},
      {"degenerate loop clears its corners",
       "solid\n" + Facet("0 0 1", "0 0 0", "1 0 0", "2 0 0") + f + "endsolid\n",
       {unit}},
      {"skipped lines", "\n   \n\t\t\n  \t\n(comment\n" + std::string(kOne), {unit}},
      {"number word with trailing letters",
       "solid\n" + Facet("0 0 1", "0mm 0 0", "1mm 0 0", "0 1x 0") + "endsolid\n",
       {unit}},
      {"two solids, blank lines between",
       std::string(kOne) + "\n\n   \nsolid second\n" + Facet("1 0 0", "0 0 0", "0 1 0", "0 0 1") +
           "endsolid second",
       {unit, {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}}},
      {"capital SOLID after endsolid ends the reading", std::string(kOne) + "SOLID b\n" + f, {unit}},
      {"tab after solid ends the reading", std::string(kOne) + "solid\tb\n" + f, {unit}},
      {"comment after endsolid ends the reading", std::string(kOne) + "(x\nsolid b\n" + f, {unit}},
      {"other keyword after endsolid ends the reading", std::string(kOne) + f, {unit}},
      {"unknown word after endsolid ends the reading", std::string(kOne) + "hello\n", {unit}},
      {"no endsolid, open loop at the end",
       "solid\n" + f + "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n",
       {unit}},
      {"line of 4095 units is read", "solid\n(" + std::string(4094, 'x') + "\n" + f, {unit}},
      {"line of 4096 units ends the reading quietly",
       "solid\n" + f + "(" + std::string(4095, 'x') + "\n" + Facet("1 0 0", "0 0 0", "0 1 0", "0 0 1"),
       {unit}},
      {"empty input", "", {}},
  };
}

TYPED_TEST(ParserSTL, ReadsTrianglesAsWritten) {
  using T = TypeParam;
  for (const GoodCase& c : GoodCases()) {
    cadcam::tqTMesh<T> mesh(tqUnitsFactory::METRIC);
    Read(c.text, mesh);
    std::vector<Tri<T>> expected;
    for (const std::vector<double>& v : c.expected) {
      // Takes three numbers from index i on, so a row splits at 0, 3, 6 and 9 into normal and
      // corners.
      auto p = [&](int i) { return Pt<T>(T(v[i]), T(v[i + 1]), T(v[i + 2])); };
      expected.push_back(Tri<T>{p(0), p(3), p(6), p(9)});
    }
    const std::vector<Tri<T>> got = Triangles(mesh);
    // Comparing the texts covers count, order and values at once, and a failure prints both lists.
    EXPECT_EQ(Describe(got), Describe(expected)) << c.name;
  }
}

// The exception type is not part of the row; it follows from the table the row stands in, as the
// loops at the end of the test choose it.
struct BadCase {
  const char* name;
  std::string body;  // lines after "solid\n"
  int code;
  const char* message;
};

// The body follows an open solid, in a mesh that already holds one triangle.
template <class T, class E>
void ExpectBad(const BadCase& c) {
  // Starting with one triangle shows both ways of going wrong: a failed read that leaves something
  // behind and one that clears what was there. An empty mesh could not show the second.
  cadcam::tqTMesh<T> mesh(tqUnitsFactory::METRIC);
  Read(kOne, mesh);
  const std::string before = Describe(Triangles(mesh));
  SCOPED_TRACE(c.name);
  EXPECT_TQ_THROW(Read("solid\n" + c.body, mesh), E, c.code, c.message);
  EXPECT_EQ(Describe(Triangles(mesh)), before) << c.name;
}

TYPED_TEST(ParserSTL, BadLinesThrowAndLeaveTheMeshUnchanged) {
  using T = TypeParam;
  // Leaves a facet and its loop open with no vertex read, the state in which a vertex line is
  // allowed.
  const std::string open = "facet normal 0 0 1\nouter loop\n";
  // Codes 3502 to 3507 are for a keyword with the wrong words after it; 3510 is for a well-formed
  // line that does not fit the open solid, facet or loop. Quotes join words, so vertex "0 0" 0 has
  // three words where four are needed.
  const std::vector<BadCase> stlCases = {
      {"facet of four words", "facet normal 0 0\n", 3502, "Keyword 'facet' with wrong parameters found"},
      {"facet of six words", "facet normal 0 0 1 1\n", 3502, "Keyword 'facet' with wrong parameters found"},
      {"outer and another word", "facet normal 0 0 1\nouter lop\n", 3503,
       "Not detected 'outer loop' keyword"},
      {"vertex of three words", open + "vertex 0 0\n", 3504, "Keyword 'vertex' with wrong parameters found"},
      {"quoted numbers are one word", open + "vertex \"0 0\" 0\n", 3504,
       "Keyword 'vertex' with wrong parameters found"},
      {"endloop and a word", open + "endloop now\n", 3505,
       "Found keyword 'endloop' or 'end loop' followed by other string"},
      {"endfacet and a word", "facet normal 0 0 1\nendfacet now\n", 3506,
       "Found keyword 'endfacet' or 'end facet' followed by other string"},
      {"end and another word", "end what\n", 3507,
       "Found word 'end' but not detected any of \n keywords' : 'end solid', 'end loop' ,'end facet' "},
      {"vertex outside a loop", "facet normal 0 0 1\nvertex 0 0 0\n", 3510, "Invalid Syntax"},
      {"vertex outside a facet", "outer loop\nvertex 0 0 0\n", 3510, "Invalid Syntax"},
      {"second solid", "solid again\n", 3510, "Invalid Syntax"},
      {"second facet", "facet normal 0 0 1\nfacet normal 0 0 1\n", 3510, "Invalid Syntax"},
      {"second loop", open + "outerloop\n", 3510, "Invalid Syntax"},
      {"endloop without a loop", "endloop\n", 3510, "Invalid Syntax"},
      {"end facet without a facet", "end facet\n", 3510, "Invalid Syntax"},
      {"endsolid twice", "facet normal 0 0 1\nendsolid\nendsolid\n", 3510, "Invalid Syntax"},
  };
  // The message quotes the line in lower case. A bracket starts a comment only in the first
  // column; after a space it is an unknown keyword. Spaces that follow leading tabs are kept, so
  // even endsolid is not recognised behind them.
  const std::vector<BadCase> keywordCases = {
      {"unknown keyword", "hello world\n", 6251, "hello world - Unknown keyword!"},
      {"unknown keyword in capitals", "  HELLO World\n", 6251, "hello world - Unknown keyword!"},
      {"indented comment", " (x\n", 6251, "(x - Unknown keyword!"},
      {"space after the tabs", "\t\t  endsolid\n", 6251, "  endsolid - Unknown keyword!"},
  };
  // A word has to begin with a number: "1x" reads as 1 in the good cases, while "x" and a lone "-"
  // fail.
  const std::vector<BadCase> numberCases = {
      {"facet word without a number", "facet normal 0 x 1\n", 2579, "Conversion from string to value failed"},
      {"vertex word without a number", open + "vertex 0 0 -\n", 2579,
       "Conversion from string to value failed"},
  };
  for (const BadCase& c : stlCases) ExpectBad<T, cadcam::tqSTLParserException>(c);
  for (const BadCase& c : keywordCases) ExpectBad<T, misc::tqParserException>(c);
  for (const BadCase& c : numberCases) ExpectBad<T, tqmiscException>(c);
}

// A number word the C scan refuses ends the read at its own line with 2579,
// whatever the lines after it hold.
TYPED_TEST(ParserSTL, NumberTheScanRefusesFailsAtItsLine) {
  using T = TypeParam;
  const std::string open = "solid\nfacet normal 0 0 1\nouter loop\n";
  // Valid to the end, so the error can come only from the bad line before it.
  const std::string corners = "vertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid\n";
  struct Case {
    const char* name;
    std::string before, bad, after;
  };
  // These words split strtod from scanf. strtod falls back to the longest valid start, 0 from "0x"
  // and inf from "infin"; scanf consumes all that could still begin a number and then fails,
  // because "0x" and "infin" are incomplete. In "0mm" the m cannot continue a number, so that word
  // is still read as 0.
  const Case cases[] = {
      {"hex prefix in the normal", "solid\n", "facet normal 0x 0 1\n",
       "outer loop\nvertex 0 0 0\n" + corners},
      {"signed hex prefix in the normal", "solid\n", "facet normal 0 -0x 1\n",
       "outer loop\nvertex 0 0 0\n" + corners},
      {"hex prefix before an exponent", open, "vertex 0xp1 0 0\n", corners},
      {"infinity cut short", open, "vertex infin 0 0\n", corners},
      {"infinity cut shorter", open, "vertex 0 0 infi\n", corners},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wistringstream in(W(c.before + c.bad + c.after));
    cadcam::tqTMesh<T> mesh(tqUnitsFactory::METRIC);
    EXPECT_TQ_THROW(cadcam::ReadSTLWide(in, mesh), tqmiscException, 2579,
                    "Conversion from string to value failed");
    // In the first case the position must be 6 + 20 = 26, just behind the line break of the bad
    // line. On a failed stream tellg gives -1, which becomes a huge size here and fails as well.
    EXPECT_EQ(static_cast<std::size_t>(in.tellg()), c.before.size() + c.bad.size())
        << "the read went past the line";
    EXPECT_TRUE(mesh.GetTriangles().empty());
  }
}

TYPED_TEST(ParserSTL, CoordinateBeyondTheRangeStopsTheRead) {
  using T = TypeParam;
  const bool isFloat = std::is_same_v<T, float>;
  // Beyond the float range a float coordinate turns infinite, never garbage.
  const std::vector<std::string> words = isFloat ? std::vector<std::string>{"3.1e38", "-1e39", "1e300", "inf"}
                                                 : std::vector<std::string>{"1e309", "-2e308"};
  for (const std::string& w : words) {
    SCOPED_TRACE(w);
    cadcam::tqTMesh<T> mesh(tqUnitsFactory::METRIC);
    EXPECT_TQ_THROW(Read("solid\n" + Facet("0 0 1", "0 0 0", "1 0 0", "0 " + w + " 0"), mesh),
                    misc::tqException, 3514, "Operation failed because meshes have infinity points");
    EXPECT_TRUE(mesh.GetTriangles().empty()) << w;
  }
  cadcam::tqTMesh<T> mesh(tqUnitsFactory::METRIC);
  // The accepting side: with 3.1e38 refused above, the float limit must lie between 2.9e38 and
  // 3.1e38.
  Read("solid\n" + Facet("0 0 1", "0 0 0", "1 0 0", "0 2.9e38 0"), mesh);
  EXPECT_EQ(mesh.GetTriangles().size(), 1u);
}

TEST(ParserSTL, FloatNarrowingRoundsAndOverflowsToInfinity) {
  const float inf = std::numeric_limits<float>::infinity();
  const float max = std::numeric_limits<float>::max();
  // The largest float is 2^128 - 2^104 and floats there are 2^104 apart, so half a step more is
  // the tie between it and 2^128. Round-to-even sends the tie up, which means infinity.
  const double halfway = static_cast<double>(max) + 0x1p103;
  struct Case {
    // Doubles near 2^128 are 2^75 apart, so taking 2^80 off the tie is exact and must round back
    // to the largest float. 1e-50 is far below half the smallest subnormal, about 1.4e-45, and
    // becomes zero.
    double in;
    float out;
  } cases[] = {{0.1, 0.1f},
               {-0.0, -0.0f},
               {static_cast<double>(max), max},
               {halfway - 0x1p80, max},
               {-(halfway - 0x1p80), -max},
               {halfway, inf},
               {-halfway, -inf},
               {1e39, inf},
               {-1e300, -inf},
               {-HUGE_VAL, -inf},
               {1e-50, 0.0f}};
  for (const Case& c : cases) {
    const float got = cadcam::detail::NarrowToFloat(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    // -0.0 equals 0.0, so only the sign bit shows whether the sign was kept.
    EXPECT_EQ(std::signbit(got), std::signbit(c.out)) << c.in;
  }
  // Stands outside the table because NaN is not equal to itself.
  EXPECT_TRUE(std::isnan(cadcam::detail::NarrowToFloat(std::nan(""))));
}

// A parser without the STL commands.
struct Bare : misc::tqParser<cadcam::tqSTLFile<float>> {
  using misc::tqParser<cadcam::tqSTLFile<float>>::tqParser;
};

TEST(ParserSTL, BaseParserAndEmptyTarget) {
  misc::tqAutoPointer<cadcam::tqSTLFile<float>> record(new cadcam::tqSTLFile<float>(1e-6f));
  Bare bare(record);
  std::wistringstream in(W(kOne));
  // Without commands of its own, a parser must report that on Parse and not pass over the text.
  EXPECT_TQ_THROW(bare.Parse(in), misc::tqParserException, 6250, "Parser not implemented");

  // The null target is accepted at construction; the error comes only when Parse needs it.
  cadcam::tqParserSTL<float> empty{misc::tqAutoPointer<cadcam::tqSTLFile<float>>()};
  std::wistringstream again(W(kOne));
  EXPECT_TQ_THROW(empty.Parse(again), misc::tqException, 0, "Accessing TQ_NULL pointer");
}

// The look-ahead's tellg/seekg must land on the line after endsolid in the
// byte-per-unit text file (CR LF line ends) and in UTF-16LE with its mark.
TEST(ParserSTL, TwoSolidsFromTextFilesInEachEncoding) {
  const std::string text = std::string(kOne) + "\n  \nsolid second\n" +
                           Facet("1 0 0", "0 0 0", "0 1 0", "0 0 1") + "endsolid second\n";
  std::string crlf;
  // Done by hand and written in binary mode below, so the files hold CR LF on every platform.
  for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  std::string utf16 = "\xFF\xFE";
  // Adding the char '\0' appends a real zero byte, the high half of an ASCII unit in UTF-16LE; a
  // string literal "\0" would add nothing.
  for (char ch : crlf) utf16 += std::string(1, ch) + '\0';
  const std::string dir = tqtest::MakeTempDir("parser");
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"ansi.stl", crlf}, {"utf16.stl", utf16}};
  for (const auto& f : files) {
    const std::string path = dir + "/" + f.name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is opened for reading.
    std::ofstream(path, std::ios::binary) << f.bytes;
    misc::tqIFStream in;
    in.open(tqtest::U(path.c_str()), std::ios_base::in);
    ASSERT_TRUE(in.is_open()) << f.name;
    cadcam::tqTMesh<float> mesh(tqUnitsFactory::METRIC);
    cadcam::ReadSTLWide(in, mesh);
    // Must stop the test on failure, since the checks below index the second triangle.
    ASSERT_EQ(mesh.GetTriangles().size(), 2u) << f.name;
    EXPECT_EQ(mesh.GetTrianglePoint(1, 2), Pt<float>(0, 0, 1)) << f.name;
    EXPECT_EQ(mesh.GetTriangles()[1].normal, Pt<float>(1, 0, 0)) << f.name;
  }
}

// Every prefix of a valid text reads or fails with one of the system's own
// exceptions; what was read stays within what the whole text holds.
TEST(ParserSTL, EveryTruncationReadsOrFailsCleanly) {
  const std::string text =
      std::string(kOne) + "\n\t\nsolid b\n" + Facet("1 0 0", "0 0 0", "0 1 0", "0 0 1") + "end solid b\n";
  std::string utf16 = "\xFF\xFE";
  // The explicit length 4 is needed, because a plain literal would end at its first zero byte.
  for (char ch : text) utf16 += ch == '\n' ? std::string("\r\0\n\0", 4) : std::string(1, ch) + '\0';
  const std::string path = tqtest::MakeTempDir("cut") + "/cut.stl";
  // Cuts fall at odd lengths too: n = 1 splits the byte order mark, and n = 3 leaves half of the
  // first letter. The last round takes the whole file.
  for (std::size_t n = 0; n <= utf16.size(); ++n) {
    SCOPED_TRACE(n);
    // The UTF-16 bytes outnumber the text by more than two to one; past its end substr would just
    // repeat the full text.
    if (n <= text.size()) {
      cadcam::tqTMesh<double> mesh(tqUnitsFactory::METRIC);
      try {
        // Only tqException is caught, so any other exception type fails the test.
        Read(text.substr(0, n), mesh);
      } catch (const misc::tqException&) {
      }
      EXPECT_LE(mesh.GetTriangles().size(), 2u);
    }
    // A new file each time: replacing one by truncation makes the file system flush it.
    std::remove(path.c_str());
    std::ofstream(path, std::ios::binary) << utf16.substr(0, n);
    misc::tqIFStream in;
    in.open(tqtest::U(path.c_str()), std::ios_base::in);
    cadcam::tqTMesh<float> mesh(tqUnitsFactory::METRIC);
    try {
      cadcam::ReadSTLWide(in, mesh);
    } catch (const misc::tqException&) {
    }
    EXPECT_LE(mesh.GetTriangles().size(), 2u);
  }
}

TEST(ParserSTL, LoadPointFromFloats) {
  // The 9 must be skipped: the last argument counts floats, not points, so 1 starts at 1.5.
  const float v[] = {9, 1.5f, 2, 0.1f};
  cadcam::tqTPoint3d<float> f;
  cadcam::tqTPoint3d<double> d;
  EXPECT_TRUE(cadcam::LoadPointFromFloats(f, v, 1));
  EXPECT_TRUE(cadcam::LoadPointFromFloats(d, v, 1));
  EXPECT_EQ(f, Pt<float>(1.5f, 2, 0.1f));
  // Widening keeps the float's value, about 0.100000001, which is not the double 0.1; hence the
  // cast.
  EXPECT_EQ(d, Pt<double>(1.5, 2, static_cast<double>(0.1f)));
}

}  // namespace
