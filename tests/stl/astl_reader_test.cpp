// The ASCII STL reader: the byte loop over each stream kind, the complete-file
// test, zero and 0x1A bytes, progress and cancellation, and every truncation
// of a valid file; the reader's blocks against the machine fed byte by byte;
// bounded room ahead and exhausted memory.
#include "stl/astl_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <locale>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/encoding.h"
#include "runtime/exception.h"
#include "services/progress/update_handler.h"
#include "services/streams/buffered_binary_ifstream.h"
#include "services/streams/std_input_stream.h"
#include "stl/astl_number.h"
#include "stl/stl_import.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/tq_test.h"

namespace {

template <class T>
using Mesh = cadcam::tqContainerMesh<T, cadcam::tqTPoint3d<T>, cadcam::tqTPoint3d<T>>;
template <class T>
using Translator = cadcam::tqTSTLTranslator<T, cadcam::tqTPoint3d<T>, cadcam::tqTPoint3d<T>>;
using Handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;

std::string OneLine(std::string s) {
  for (char& c : s) {
    if (c == '\n') c = ' ';
  }
  return s;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const std::size_t at = s.find(from);
  return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

Handler Empty() { return Handler(new interact::tqUpdateHandlerEmpty); }

const std::string kFacet =
    "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n endloop\nendfacet\n";
const std::string kOtherFacet =
    "facet normal 0 0 1\n outer loop\n  vertex 5 0 0\n  vertex 6 0 0\n  vertex 5 1 0\n endloop\nendfacet\n";
const std::string kTwoFacets = "solid x\n" + kFacet + kOtherFacet + "endsolid x\n";

// Reads text through the std::istream member with welding.
template <class T = float, bool b1 = false, bool b2 = true>
Mesh<T> ReadText(const std::string& text, Handler handler = Empty()) {
  Mesh<T> mesh(measures::tqUnitsFactory::METRIC, T(1e-6));
  std::istringstream in(text, std::ios::binary);
  cadcam::ParseASTLStream<Translator<T>, std::istream, b1, b2> reader(in, mesh, handler);
  return mesh;
}

std::string WriteFile(const std::string& bytes) {
  const std::string path = tqtest::MakeTempDir("astl") + "/part.stl";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

template <class T, class TStream, bool b1, bool b2>
std::size_t Triangles(TStream& stream) {
  Mesh<T> mesh(measures::tqUnitsFactory::METRIC, T(1e-6));
  cadcam::ParseASTLStream<Translator<T>, TStream, b1, b2> reader(stream, mesh, Empty());
  return mesh.GetTriangles().size();
}

template <class T, bool b1, bool b2>
void ReadThroughEveryStreamKind() {
  SCOPED_TRACE(std::string(sizeof(T) == 4 ? "float" : "double") + (b1 ? " b1" : "") + (b2 ? " b2" : ""));
  std::istringstream in(kTwoFacets);
  EXPECT_EQ((Triangles<T, std::istream, b1, b2>(in)), 2u);
  std::istringstream source(kTwoFacets);
  misc::tqStdInputStream bin(&source);
  EXPECT_EQ((Triangles<T, misc::tqBinInputStream, b1, b2>(bin)), 2u);
  misc::tqBufferedBinaryIFStream buffered(tqtest::U(WriteFile(kTwoFacets).c_str()), 1 << 16, 4096);
  EXPECT_EQ((Triangles<T, misc::tqBufferedBinaryIFStream, b1, b2>(buffered)), 2u);
}

TEST(ASTLReader, ReadsThroughEveryMember) {
  ReadThroughEveryStreamKind<float, true, true>();
  ReadThroughEveryStreamKind<float, true, false>();
  ReadThroughEveryStreamKind<float, false, true>();
  ReadThroughEveryStreamKind<float, false, false>();
  ReadThroughEveryStreamKind<double, true, true>();
  ReadThroughEveryStreamKind<double, true, false>();
  ReadThroughEveryStreamKind<double, false, true>();
  ReadThroughEveryStreamKind<double, false, false>();
}

TEST(ASTLReader, FacetValuesReachTheMesh) {
  const Mesh<double> mesh = ReadText<double>("solid x\n" + kOtherFacet + "endsolid x\n");
  ASSERT_EQ(mesh.GetTriangles().size(), 1u);
  const auto p = mesh.GetTrianglePoint(0, 1);
  EXPECT_EQ(p.x, 6.0);
  EXPECT_EQ(p.y, 0.0);
}

TEST(ASTLReader, EmptyInputIsNotAnStlFile) {
  EXPECT_TQ_THROW(ReadText(""), cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
  misc::tqBufferedBinaryIFStream buffered(tqtest::U(WriteFile("").c_str()), 1 << 16, 4096);
  EXPECT_TQ_THROW((Triangles<float, misc::tqBufferedBinaryIFStream, true, true>(buffered)),
                  cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
  // a binary input stream of unknown length reads until a read yields nothing
  std::istringstream empty;
  misc::tqStdInputStream bin(&empty);
  EXPECT_TQ_THROW((Triangles<float, misc::tqBinInputStream, true, true>(bin)), tqmiscException, 10012,
                  "Unexpected end of input stream!");
}

TEST(ASTLReader, CompleteAndIncompleteEndings) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t triangles;  // or -1 for 3501
  };
  const std::string degenerate =
      "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 0 0 0\n  vertex 0 1 0\n endloop\nendfacet\n";
  const Case cases[] = {
      {"empty solid", "solid x\nendsolid x\n", 0},
      {"no line end after endsolid", "solid x\n" + kFacet + "endsolid x", 1},
      {"cut inside the second facet", "solid x\n" + kFacet + kOtherFacet.substr(0, 30), 1},
      {"cut right after endloop", "solid x\n" + kFacet.substr(0, kFacet.find("endloop") + 7), 1},
      {"only facet degenerate, complete", "solid x\n" + degenerate + "endsolid x\n", 0},
      {"only facet degenerate, incomplete", "solid x\n" + degenerate, std::size_t(-1)},
      {"never leaves the first line", OneLine("solid x " + kFacet + "endsolid x"), std::size_t(-1)},
      {"zero byte after endsolid", kTwoFacets + std::string(1, '\0') + "garbage \t\x01", 2},
      {"zero byte inside a facet", "solid x\n" + kFacet + std::string(1, '\0') + kOtherFacet, 1},
      {"0x1A at the end", kTwoFacets + "\x1a", 2},
      {"0x1A inside a keyword", "solid x\n" + kFacet + "endso\x1alid x\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.triangles == std::size_t(-1)) {
      EXPECT_TQ_THROW(ReadText(c.text), cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
    } else {
      EXPECT_EQ(ReadText(c.text).GetTriangles().size(), c.triangles);
    }
  }
}

TEST(ASTLReader, ASyntaxErrorThrowsAndLeavesTheMeshAlone) {
  Mesh<float> mesh(measures::tqUnitsFactory::METRIC, 1e-6f);
  std::istringstream in("solid x\n" + kFacet + "facet normal 0 0 1\n outer  loop\n");
  EXPECT_TQ_THROW((cadcam::ParseASTLStream<Translator<float>, std::istream, true, true>(in, mesh, Empty())),
                  misc::tqException, 0,
                  "\tUnexpected symbol at: 9:8\n Previous line: 'facet normal 0 0 1'\n"
                  " Current line: \" outer  \"\n");
  EXPECT_TRUE(mesh.GetTriangles().empty());
  EXPECT_TRUE(mesh.GetPoints().empty());
}

TEST(ASTLReader, FailuresFromTheHandlerAndTheCollectorPassThrough) {
  EXPECT_TQ_THROW(ReadText(kTwoFacets, Handler()), misc::tqException, 0, "Accessing TQ_NULL pointer");
  // 1e39 reads as the largest float, beyond the collector's range: it fails at the "endloop"
  try {
    ReadText<float>("solid x\n" + Replace(kFacet, "vertex 1 0 0", "vertex 1e39 0 0") + "endsolid x\n");
    ADD_FAILURE() << "no exception";
  } catch (const misc::tqException& e) {
    EXPECT_EQ(e.GetErrorCode(), 3514);
  }
}

TEST(ASTLReader, CancelBeforeTheFirstByte) {
  auto* recorder = new tqtest::RecordingHandler;
  recorder->cancel = true;
  const Handler handler(recorder);
  Mesh<float> mesh(measures::tqUnitsFactory::METRIC, 1e-6f);
  std::istringstream in(kTwoFacets);
  EXPECT_TQ_THROW((cadcam::ParseASTLStream<Translator<float>, std::istream, true, true>(in, mesh, handler)),
                  tqmiscException, 6000, "USER_BREAK");
  EXPECT_EQ(in.tellg(), 0);
  EXPECT_TRUE(mesh.GetTriangles().empty());
}

TEST(ASTLReader, ProgressInPercentAndEvery1000BytesOfAKnownLength) {
  std::string text = "solid x\n" + kFacet;
  while (text.size() < 2500 - 11) text += kFacet;
  text += "endsolid x\n";
  text.resize(2500, ' ');
  {
    auto* recorder = new tqtest::RecordingHandler;
    const Handler handler(recorder);
    std::istringstream source(text);
    misc::tqStdInputStream bin(&source);
    Mesh<float> mesh(measures::tqUnitsFactory::METRIC, 1e-6f);
    cadcam::ParseASTLStream<Translator<float>, misc::tqBinInputStream, true, false> reader(bin, mesh,
                                                                                           handler);
    // bytes 1000 and 2000 of the sub-operation from 10% to 75% (byte 0 is its start)
    const std::vector<double> expected = {0.0, 10.0 + 0.4 * 65.0, 10.0 + 0.8 * 65.0, 100.0};
    const std::vector<double> values = recorder->Progress();
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-9) << i;
  }
  {
    auto* recorder = new tqtest::RecordingHandler;
    const Handler handler(recorder);
    ReadText(text, handler);
    const std::vector<double> values = recorder->Progress();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), 0.0);
    EXPECT_EQ(values.back(), 100.0);
    for (double v : values) EXPECT_FALSE(v > 10.5 && v < 74.5) << v;
  }
}

// Every truncation either reads the facets completed so far or is not STL.
TEST(ASTLReader, EveryTruncationOfAValidFile) {
  const std::string file =
      "# made by hand\r\n" + kTwoFacets + "solid y\r\ncolor 1 2 3" + kFacet + "endsolid\n";
  for (std::size_t n = 0; n <= file.size(); ++n) {
    const std::string cut = file.substr(0, n);
    try {
      const Mesh<float> mesh = ReadText(cut);
      EXPECT_LE(mesh.GetTriangles().size(), 3u);
    } catch (const cadcam::tqSTLParserException& e) {
      EXPECT_EQ(e.GetErrorCode(), 3501) << n;
    }
  }
  EXPECT_EQ(ReadText(file).GetTriangles().size(), 3u);
}

}  // namespace

namespace {

// The byte-by-byte machine over the same bytes: what the reader must match.
struct Outcome {
  std::string error;  // the text of a syntax error, else empty
  std::vector<float> corners;
  unsigned short state = 0, previousState = 0;
  unsigned char symbol = 0, previousSymbol = 0;
  std::uint32_t output = 0, previousOutput = 0;
  std::uint64_t line = 0, column = 0;
  std::string currentLine, previousLine;
  std::uint64_t used = 0;  // bytes taken from the input

  void Take(const misc::tqAsciiFSM& m, const misc::tqTextPosition& p) {
    state = m.GetCurrentState();
    previousState = m.GetPreviousState();
    symbol = m.GetCurrentSymbol();
    previousSymbol = m.GetPreviousSymbol();
    output = m.GetCurrentOutput();
    previousOutput = m.GetPreviousOutput();
    line = p.GetLine();
    column = p.GetColumn();
    currentLine = p.GetCurrentLine();
    previousLine = p.GetPreviousLine();
  }
};

void ExpectSame(const Outcome& got, const Outcome& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.error, want.error);
  EXPECT_EQ(got.used, want.used);
  if (!want.error.empty()) return;
  EXPECT_EQ(got.corners, want.corners);
  EXPECT_EQ(got.state, want.state);
  EXPECT_EQ(got.previousState, want.previousState);
  EXPECT_EQ(got.symbol, want.symbol);
  EXPECT_EQ(got.previousSymbol, want.previousSymbol);
  EXPECT_EQ(got.output, want.output);
  EXPECT_EQ(got.previousOutput, want.previousOutput);
  EXPECT_EQ(got.line, want.line);
  EXPECT_EQ(got.column, want.column);
  EXPECT_EQ(got.currentLine, want.currentLine);
  EXPECT_EQ(got.previousLine, want.previousLine);
}

class ByteParser : public cadcam::tqASTLParser<float> {
 public:
  void OnTriangle(const Point& n, const Point& a, const Point& b, const Point& c) override {
    for (const Point* p : {&a, &b, &c}) corners.insert(corners.end(), {p->x, p->y, p->z});
    (void)n;
  }
  std::vector<float> corners;
};

Outcome ByteByByte(const std::string& bytes) {
  Outcome out;
  ByteParser p;
  try {
    for (char c : bytes) {
      ++out.used;
      if (c == 0) break;
      if (c != 0x1A) p.ProcessSymbol(static_cast<unsigned char>(c));
    }
  } catch (const misc::tqException& e) {
    out.error = misc::to_utf8(e.GetErrorMessage());
    return out;
  }
  out.corners = p.corners;
  out.Take(p, p.GetPosition());
  return out;
}

template <class TStream>
class Reader : public cadcam::ParseASTLStream<Translator<float>, TStream, true, false> {
 public:
  Reader(TStream& stream, Mesh<float>& mesh)
      : cadcam::ParseASTLStream<Translator<float>, TStream, true, false>(stream, mesh, Empty()) {}
};

template <class TStream>
Outcome ThroughReader(TStream& stream, std::uint64_t size, const std::function<std::uint64_t()>& remaining) {
  Outcome out;
  Mesh<float> mesh(measures::tqUnitsFactory::METRIC, 1e-6f);
  try {
    Reader<TStream> reader(stream, mesh);
    out.Take(reader, reader.GetPosition());
    for (const auto& p : mesh.GetPoints()) out.corners.insert(out.corners.end(), {p.x, p.y, p.z});
  } catch (const cadcam::tqSTLParserException& e) {
    // an incomplete file without a facet: the machine's outcome is not kept
    if (e.GetErrorCode() != 3501) throw;
  } catch (const misc::tqException& e) {
    out.error = misc::to_utf8(e.GetErrorMessage());
  }
  out.used = size - remaining();
  return out;
}

// Every input against the machine fed byte by byte, through std::istream
// and through the read-ahead reader with each page size.
void ExpectReaderMatchesMachine(const std::vector<std::string>& inputs,
                                const std::vector<std::uint32_t>& pages, const std::string& folder) {
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const std::string& bytes = inputs[k];
    const Outcome want = ByteByByte(bytes);
    if (want.error.empty() && want.corners.empty() && want.state != 39)
      continue;  // not outside, no facet: 3501
    // Corners near the end of the range make a facet the mesh refuses.
    if (std::any_of(want.corners.begin(), want.corners.end(), [](float v) { return std::fabs(v) > 1e30f; }))
      continue;
    const std::string what = "input " + std::to_string(k) + ": " + OneLine(bytes);
    {
      std::istringstream in(bytes);
      const Outcome got = ThroughReader<std::istream>(in, bytes.size(), [&in, &bytes] {
        in.clear();
        const auto at = in.tellg();
        return at < 0 ? std::uint64_t{0} : bytes.size() - static_cast<std::uint64_t>(at);
      });
      ExpectSame(got, want, "std::istream, " + what);
    }
    for (std::uint32_t page : pages) {
      const std::string path = folder + "/f" + std::to_string(k) + ".stl";
      std::ofstream(path, std::ios::binary) << bytes;
      misc::tqBufferedBinaryIFStream in(tqtest::U(path.c_str()), 4 * page, page);
      const Outcome got = ThroughReader<misc::tqBufferedBinaryIFStream>(
          in, bytes.size(), [&in] { return in.GetRemainingLength(); });
      ExpectSame(got, want, "read-ahead, page " + std::to_string(page) + ", " + what);
    }
  }
}

}  // namespace

// Blocks, runs and literals of the reader against the machine fed byte by
// byte: the same facets, the same end state and position, the same error
// text, and the stream left after the same byte, also when lines, numbers
// and keywords cross the reader's blocks.
TEST(ASTLReader, BlocksGiveWhatTheByteByByteMachineGives) {
  const std::string file = "solid part 1\r\n" + kFacet +
                           "facet normal 0 0 1\n outer loop\n  vertex 12345678.125 -0.000001234 3e1\n"
                           "  vertex 1\x1a.5 0 0\n\tvertex 0 1 0\n endloop\nend\x1a"
                           "facet trailing words\n" +
                           kOtherFacet + "endsolid part 1\n";
  std::vector<std::string> inputs;
  for (std::size_t n = 0; n <= file.size(); ++n) inputs.push_back(file.substr(0, n));
  for (std::size_t at = 0; at < file.size(); at += 7) {
    std::string bad = file;
    bad[at] = '\x01';
    inputs.push_back(bad);
    std::string zero = file;
    zero[at] = '\0';
    inputs.push_back(zero);
  }
  ExpectReaderMatchesMachine(inputs, {16u}, tqtest::MakeTempDir("astl_blocks"));
}

// Numbers as C's %e writes them, which the reader passes whole, against the
// machine fed byte by byte: every truncation (also by a zero byte with the
// rest of the file behind it), and every byte replaced by
// one that breaks or bends the shape (a sign, a point, an exponent letter,
// a digit, a space, a wrong byte, a zero, a 0x1A), in blocks that hold
// whole lines and in blocks that cut the numbers.
TEST(ASTLReader, ExponentNumbersGiveWhatTheByteByByteMachineGives) {
  const std::string file =
      "solid e\n facet normal -3.144928e-03 -9.876433e-06 -9.999951e-01\n  outer loop\n"
      "   vertex 0.000000e+00 -0.000000e+00 1.000000e+02\n   vertex 6.283020e-01 3.947790e+10 9.999802e-10\n"
      "   vertex 1.000000e-30 -9.999999e+17 +6.283144e-01\n  endloop\n endfacet\n"
      " facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n  outer loop\n"
      "   vertex 1.000000e+001 2.5000000e+00 -3.000000E+00\n   vertex 1.0\x1a"
      "00000e+00 4.000000e+0 5e+00\n"
      "   vertex 7.000000e-01\t8.000000e-01\r\n9.000000e-01\n  endloop\n endfacet\nendsolid e\n";
  std::vector<std::string> inputs;
  for (std::size_t n = 0; n <= file.size(); ++n) {
    inputs.push_back(file.substr(0, n));
    // Ended by a zero byte, with the rest of the file still behind it.
    inputs.push_back(file.substr(0, n) + '\0' + file.substr(n));
  }
  const char replacements[] = {'-', '+', '.', 'e', '7', ' ', '\x01', '\0', '\x1a'};
  for (std::size_t at = 0; at < file.size(); ++at) {
    // Two replacements a byte, taking turns, so each kind lands on each place of a number.
    for (std::size_t r : {at % 9, (at + 4) % 9}) {
      std::string bent = file;
      bent[at] = replacements[r];
      if (bent != file) inputs.push_back(bent);
    }
  }
  ExpectReaderMatchesMachine(inputs, {16u, 4096u}, tqtest::MakeTempDir("astl_exponents"));
}

// Whole lines of the usual shapes (keyword lines, and vertex and normal
// lines of %e numbers with single spaces), which the reader passes at once,
// against the machine fed byte by byte: next to lines that bend the shape
// (no indentation, CR LF, two spaces, a trailing space, upper case, a name
// that reads as such a line), every truncation, also by a zero byte with
// the rest behind it, and every byte replaced, in blocks that hold whole
// lines and in blocks that cut them.
TEST(ASTLReader, UsualLinesGiveWhatTheByteByByteMachineGives) {
  const std::string file =
      "solid outer loop\n facet normal -3.144928e-03 9.876433e-06 -9.999951e-01\n  outer loop\n"
      "   vertex 0.000000e+00 -1.000000e-02 1.000000e+02\n   vertex -6.283020e-01 3.947790e+10 "
      "-9.999802e-10\n"
      "   vertex 1.000000e-30 9.999999e+17 6.283144e-01\n  endloop\n endfacet\n"
      "facet normal 0.000000e+00 0.000000e+00 1.000000e+00\nouter loop\n"
      "vertex 1.000000e+00 0.000000e+00 0.000000e+00\nvertex 0.000000e+00 1.000000e+00 0.000000e+00\r\n"
      "vertex 0.000000e+00  0.000000e+00 1.000000e+00\nendloop\nendfacet trailing\n"
      " FACET NORMAL 0.000000e+00 0.000000e+00 -1.000000e+00\n  OUTER LOOP\n"
      "   VERTEX 2.000000e+00 0.000000e+00 0.000000e+00\n   vertex 0.000000e+00 2.000000e+00 0.000000e+00 \n"
      "   vertex 0.000000e+00 0.000000e+00 2.000000e+00\n  endloop\n endfacet\nendsolid outer loop\n";
  std::vector<std::string> inputs;
  for (std::size_t n = 0; n <= file.size(); ++n) {
    inputs.push_back(file.substr(0, n));
    if (n % 3 == 0) inputs.push_back(file.substr(0, n) + '\0' + file.substr(n));
  }
  // One replacement a byte, taking turns, so each kind lands on each place of a line.
  const char replacements[] = {'-', '+', '.', 'e', '7', ' ', '\x01', '\0', '\x1a', '\n', '\r', '\t', 'E'};
  for (std::size_t at = 0; at < file.size(); ++at) {
    std::string bent = file;
    bent[at] = replacements[at % sizeof replacements];
    if (bent != file) inputs.push_back(bent);
  }
  ExpectReaderMatchesMachine(inputs, {97u, 4096u}, tqtest::MakeTempDir("astl_lines"));
}

// A facet the collector refuses (1e39 reads as the largest float) throws
// from the "endloop" line passed at once, and the stream is left right after
// its "p", where the byte-by-byte read stops.
TEST(ASTLReader, ARefusedFacetOnAUsualLineLeavesTheStreamAfterItsEndloop) {
  const std::string facet =
      " facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n  outer loop\n"
      "   vertex 1.000000e+39 0.000000e+00 0.000000e+00\n   vertex 0.000000e+00 1.000000e+00 0.000000e+00\n"
      "   vertex 0.000000e+00 0.000000e+00 1.000000e+00\n  endloop\n endfacet\n";
  const std::string file = "solid x\n" + facet + facet + "endsolid x\n";
  const std::string path = tqtest::MakeTempDir("astl_refused") + "/part.stl";
  std::ofstream(path, std::ios::binary) << file;
  misc::tqBufferedBinaryIFStream in(tqtest::U(path.c_str()), 4 * 4096, 4096);
  Mesh<float> mesh(measures::tqUnitsFactory::METRIC, 1e-6f);
  try {
    Reader<misc::tqBufferedBinaryIFStream> reader(in, mesh);
    ADD_FAILURE() << "no exception";
  } catch (const misc::tqException& e) {
    EXPECT_EQ(e.GetErrorCode(), 3514);
  }
  EXPECT_EQ(in.GetRemainingLength(), file.size() - (file.find("endloop") + 7));
}

namespace {

// The parser fed one block, keeping every value its facets carry.
template <class T>
class BlockParser : public cadcam::tqASTLParser<T> {
 public:
  using Point = typename cadcam::tqASTLParser<T>::Point;
  void OnTriangle(const Point& n, const Point& a, const Point& b, const Point& c) override {
    for (const Point* p : {&n, &a, &b, &c}) values.insert(values.end(), {p->x, p->y, p->z});
  }
  void Scan(const std::string& bytes) {
    std::size_t room = 0;
    std::memcpy(this->TextSpace(bytes.size(), room), bytes.data(), bytes.size());
    this->ScanText(*this, bytes.size());
    this->FinishText();
  }
  std::vector<T> values;
};

template <class T>
void ExpectExponentValuesAsAlone() {
  SCOPED_TRACE(sizeof(T) == 4 ? "float" : "double");
  const std::vector<std::string> numbers = {
      "-3.144928e-03", "9.876433e-06",  "-9.999951e-01", "0.000000e+00", "-0.000000e+00", "1.000000e+02",
      "6.283020e-01",  "3.947790e+10",  "9.999802e-10",  "1.234567e-16", "-7.654321e+15", "1.000000e-30",
      "8.000001e+22",  "-4.999999e+37", "2.500000e-07",  "9.999999e+09", "1.000001e-05"};
  std::string file = "solid v\n";
  std::vector<T> want;
  std::istringstream stream;
  stream.imbue(std::locale::classic());
  for (std::size_t facet = 0; facet < numbers.size(); ++facet) {
    for (std::size_t k = 0; k < 12; ++k) {
      const std::string& text = numbers[(facet * 12 + k) % numbers.size()];
      file += (k == 0 ? " facet normal " : k % 3 == 0 ? "\n  vertex " : " ") + text;
      if (k == 2) file += "\n outer loop";
      T value{};
      cadcam::detail::ConvertSTLNumber(text.data(), text.data() + text.size(), stream, value);
      want.push_back(value);
    }
    file += "\n endloop\n endfacet\n";
  }
  file += "endsolid v\n";
  BlockParser<T> parser;
  parser.Scan(file);
  ASSERT_EQ(parser.values.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(std::signbit(parser.values[k]), std::signbit(want[k])) << k;
    EXPECT_EQ(parser.values[k], want[k]) << k;
  }
}

}  // namespace

// The values of %e numbers, read while the reader scans, are those of their
// texts read alone, in both widths, -0 and numbers beyond one exact
// operation included.
TEST(ASTLReader, ExponentNumbersHoldTheValuesOfTheirTexts) {
  ExpectExponentValuesAsAlone<float>();
  ExpectExponentValuesAsAlone<double>();
}

namespace {

// A binary input stream over a text that claims a length of its own.
class ClaimingStream : public misc::tqBinInputStream {
 public:
  ClaimingStream(std::string text, std::uint64_t claimed, std::size_t failAt = std::string::npos)
      : text(std::move(text)), claimed(claimed), failAt(failAt) {}
  std::uint64_t GetDataLength() const override { return claimed; }
  void read(void* buffer, std::uint64_t& count) override {
    if (at == failAt) throw std::bad_alloc();
    count = std::min<std::uint64_t>(count, text.size() - at);
    std::memcpy(buffer, text.data() + at, count);
    at += count;
  }
  using misc::tqBinInputStream::read;

 private:
  std::string text;
  std::uint64_t claimed;
  std::size_t failAt;
  std::size_t at = 0;
};

}  // namespace

// A length is no promise of bytes: the room reserved ahead is bounded, and
// the lists grow past it as facets come.
TEST(ASTLReader, ALengthReservesBoundedRoom) {
  std::string text = "solid x\n";
  for (int k = 0; k < 70000; ++k) text += kFacet;
  text += "endsolid x\n";
  for (std::uint64_t claimed : {std::uint64_t{40} << 30, std::uint64_t{0}}) {
    SCOPED_TRACE(claimed);
    ClaimingStream stream(text, claimed);
    Mesh<float> mesh(measures::tqUnitsFactory::METRIC, 1e-6f);
    cadcam::ParseASTLStream<Translator<float>, misc::tqBinInputStream, true, false> reader(stream, mesh,
                                                                                           Empty());
    EXPECT_EQ(mesh.GetTriangles().size(), 70000u);
    EXPECT_LE(mesh.GetPoints().capacity(), 2 * 3 * 70000u);
    EXPECT_LE(mesh.GetTriangles().capacity(), 2 * 70000u);
  }
}

// A sparse file of 40 GB whose ninth byte is wrong fails at that byte.
TEST(ASTLReader, ASparseFileFailsAtItsFirstWrongByte) {
  const std::string path = tqtest::MakeTempDir("astl_sparse") + "/sparse.stl";
  std::ofstream(path, std::ios::binary) << "solid x\n\x01";
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(std::uint64_t{40} << 30)), 0);
  misc::tqStdInputStream stream(tqtest::U(path.c_str()));
  Mesh<float> mesh(measures::tqUnitsFactory::METRIC, 1e-6f);
  cadcam::STLHeaderData<float> header;
  EXPECT_TQ_THROW(cadcam::ReadSTLStream(stream, mesh, &header, true, true, false), misc::tqException, 0,
                  "\tUnexpected symbol at: 1:1\n Previous line: 'solid x'\n Current line: \"\x01\"\n");
  EXPECT_TRUE(mesh.GetTriangles().empty());
  ::unlink(path.c_str());
}

// Memory that runs out while reading leaves as the allocation failure, not
// as a file that cannot be read; the mesh is left alone.
TEST(ASTLReader, ExhaustedMemoryLeavesAsTheAllocationFailure) {
  ClaimingStream stream(kTwoFacets, kTwoFacets.size(), 40);
  Mesh<float> mesh(measures::tqUnitsFactory::METRIC, 1e-6f);
  EXPECT_THROW(
      (cadcam::ParseASTLStream<Translator<float>, misc::tqBinInputStream, true, true>(stream, mesh, Empty())),
      std::bad_alloc);
  EXPECT_TRUE(mesh.GetPoints().empty());
  EXPECT_TRUE(mesh.GetTriangles().empty());
}
