/*
 * Checks what the STL writers put out, byte for byte, and that the readers get the same mesh back.
 * Small meshes are built from explicit normals and corners, written to byte streams, wide streams
 * or temporary files, and compared with strings the test assembles itself. Written data is also
 * fed to the header parser and to the stream and file readers. The rest is about failure: a mesh
 * without a triangle list or with a point index out of range must be refused before output starts,
 * so an existing file survives, and unusable paths and a full disk must be reported.
 */
#include "stl/stl_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "runtime/exception.h"
#include "services/files/file_name.h"
#include "services/progress/update_handler.h"
#include "services/streams/std_output_stream.h"
#include "stl/astl_reader.h"
#include "stl/binary_stl_reader.h"
#include "stl/stl_command_parser.h"
#include "stl/stl_import.h"
#include "stl/stl_translator.h"
#include "tests/support/tq_test.h"

namespace {

using measures::tqUnitsFactory;

template <class T>
using Pt = cadcam::tqTPoint3d<T>;
template <class T>
using Mesh = cadcam::tqTMesh<T>;
template <class T>
using Header = cadcam::STLHeaderData<T>;

// A mesh of the given triangles; each one is a normal and three corners.
template <class T>
Mesh<T> MakeMesh(const std::vector<std::vector<Pt<T>>>& facets) {
  // Corners are not shared: n facets give 3n points, and facet 1 gets the indices 3, 4 and 5. Each
  // inner vector needs four entries, the normal at 0 and the corners at 1 to 3, because they are
  // read without a check.
  typename Mesh<T>::PointVector points;
  typename Mesh<T>::TriangleVector triangles;
  for (const std::vector<Pt<T>>& f : facets) {
    typename Mesh<T>::TriangleVector::value_type t;
    for (int c = 0; c < 3; ++c) {
      // Taken before push_back, while the size still equals the position the new point will get.
      t.pointIndex[c] = static_cast<std::uint32_t>(points.size());
      points.push_back(f[c + 1]);
    }
    t.normal = f[0];
    triangles.push_back(t);
  }
  return Mesh<T>(std::move(points), std::move(triangles), tqUnitsFactory::METRIC);
}

template <class T>
Mesh<T> UnitTriangle() {
  // kUnitBody and kUnitText spell out this same triangle, so a change here has to be made there
  // too.
  return MakeMesh<T>({{Pt<T>(0, 0, 1), Pt<T>(0, 0, 0), Pt<T>(1, 0, 0), Pt<T>(0, 1, 0)}});
}

// A mesh whose triangle list is missing.
template <class T>
cadcam::STLMesh<T> MeshWithoutTriangles() {
  using M = cadcam::STLMesh<T>;
  // The point list is an empty vector and the triangle pointer is null. Writing such a mesh has to
  // end with the message Accessing TQ_NULL pointer, which the failure tests expect.
  return M(typename M::PointVectorPtr(new typename M::PointVector), typename M::TriangleVectorPtr(),
           tqUnitsFactory::METRIC, T(1e-6));
}

// Lowest byte first, whatever the byte order of the machine: 2 gives 02 00 00 00.
std::string LE32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// Takes the bit pattern through memcpy, so the exact value and the sign of a zero survive: 1.0f is
// 0x3F800000 and gives 00 00 80 3F.
std::string F32(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return LE32(bits);
}

std::string Floats(std::initializer_list<float> values) {
  std::string s;
  for (float v : values) s += F32(v);
  return s;
}

// 8 characters and 72 blanks fill the 80 bytes of a binary STL header.
const std::string kDefaultHeader = "STL File" + std::string(72, ' ');

// The count 1, then normal and three corners as 12 floats, then the 2-byte attribute field: 4 + 48
// + 2 = 54 bytes, or 134 with the header.
const std::string kUnitBody = LE32(1) + Floats({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}) + std::string(2, '\0');

const std::string kUnitText =
    "solid ascii\n  facet normal 0 0 1\n    outer loop\n      vertex 0 0 0\n      vertex 1 0 0\n"
    "      vertex 0 1 0\n    endloop\n  endfacet\nendsolid\n";

// Bytes through a binary output stream over a wide string stream.
template <class F>
std::string ThroughBinStream(F write) {
  // Each wide character stands for one byte of output. The cast to char below keeps its low 8
  // bits, so bytes above 0x7F survive the way back.
  std::wostringstream wide;
  misc::tqStdOutputStream out(&wide);
  write(out);
  std::string bytes;
  for (wchar_t c : wide.str()) bytes.push_back(static_cast<char>(c));
  return bytes;
}

template <class F>
std::string ThroughOstream(F write) {
  std::ostringstream out;
  write(out);
  return out.str();
}

// The text is plain ASCII, so copying each wide character into a char loses nothing.
template <class T>
std::string Ascii(const cadcam::STLMesh<T>& mesh, bool asFloat) {
  std::wostringstream out;
  cadcam::WriteASCIISTL(out, mesh, asFloat);
  const std::wstring w = out.str();
  return std::string(w.begin(), w.end());
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // Inserting an empty buffer would set failbit on bytes, so peek looks for content first. A
  // missing file and an empty one both come back as an empty string.
  if (in.peek() != std::ifstream::traits_type::eof()) bytes << in.rdbuf();
  return bytes.str();
}

// Opening for output empties an existing file, so the content is replaced and not extended. The
// temporary stream is closed at the end of the statement, before the test goes on.
void PutFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

misc::tqFileName Name(const std::string& path) { return misc::tqFileName(tqtest::U(path.c_str()), false); }

template <class T>
class STLWriter : public ::testing::Test {};
using ValueTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(STLWriter, ValueTypes);

TYPED_TEST(STLWriter, BinaryBytesOnBothStreamKinds) {
  using T = TypeParam;
  const Mesh<T> one = UnitTriangle<T>();
  const Mesh<T> empty(tqUnitsFactory::METRIC);
  // A record without colour must change nothing: the four writes of the triangle with and without
  // it, on both stream kinds, give the same 134 bytes.
  Header<T> noColor;
  const std::string unit = kDefaultHeader + kUnitBody;
  ASSERT_EQ(unit.size(), 134u);

  EXPECT_EQ(ThroughOstream([&](std::ostream& s) { cadcam::WriteBinarySTL(s, one); }), unit);
  EXPECT_EQ(ThroughBinStream([&](misc::tqBinOutputStream& s) { cadcam::WriteBinarySTL(s, one); }), unit);
  EXPECT_EQ(ThroughOstream([&](std::ostream& s) { cadcam::WriteBinarySTL(s, one, noColor); }), unit);
  EXPECT_EQ(ThroughBinStream([&](misc::tqBinOutputStream& s) { cadcam::WriteBinarySTL(s, one, noColor); }),
            unit);
  EXPECT_EQ(ThroughOstream([&](std::ostream& s) { cadcam::WriteBinarySTL(s, empty); }),
            kDefaultHeader + LE32(0));
  EXPECT_EQ(ThroughBinStream([&](misc::tqBinOutputStream& s) { cadcam::WriteBinarySTLBody(s, one); }),
            kUnitBody);
  // Without triangles the body is just the count, four zero bytes.
  EXPECT_EQ(ThroughOstream([&](std::ostream& s) { cadcam::WriteBinarySTLBody(s, empty); }), LE32(0));

  // The stored normal is written as it is, never recomputed.
  const Mesh<T> odd = MakeMesh<T>({{Pt<T>(0, 0, 0), Pt<T>(0, 0, 0), Pt<T>(1, 0, 0), Pt<T>(0, 1, 0)},
                                   {Pt<T>(0, 5, -2), Pt<T>(0, 0, 0), Pt<T>(0, 1, 0), Pt<T>(1, 0, 0)}});
  // The first facet has a zero normal, the second has (0, 5, -2), which neither has unit length
  // nor fits its corners. Both have to appear in the output with these values.
  EXPECT_EQ(ThroughOstream([&](std::ostream& s) { cadcam::WriteBinarySTLBody(s, odd); }),
            LE32(2) + Floats({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}) + std::string(2, '\0') +
                Floats({0, 5, -2, 0, 0, 0, 0, 1, 0, 1, 0, 0}) + std::string(2, '\0'));
}

TYPED_TEST(STLWriter, HeaderForms) {
  using T = TypeParam;
  // Material is written only together with colour. COLOR=RGBA takes 10 bytes and leaves 70 blanks;
  // with ,MATERIAL= and its 12 bytes it takes 32 and leaves 48.
  Header<T> both;
  both.hasColor = both.hasMaterial = true;
  std::memcpy(both.color, "RGBA", 4);
  std::memcpy(both.material, "ABCDEFGHIJKL", 12);
  Header<T> colorOnly = both;
  colorOnly.hasMaterial = false;
  Header<T> materialOnly = both;
  materialOnly.hasColor = false;
  const struct {
    const char* name;
    const Header<T>* header;
    // This string and the next differ only for material without colour: writing a mesh then falls
    // back to the STL File header, while writing the header alone gives 80 blanks.
    std::string withMesh;  // WriteBinarySTL with a record
    std::string alone;     // WriteBinarySTLHeader
  } cases[] = {
      {"colour and material", &both, "COLOR=RGBA,MATERIAL=ABCDEFGHIJKL" + std::string(48, ' '),
       "COLOR=RGBA,MATERIAL=ABCDEFGHIJKL" + std::string(48, ' ')},
      {"colour alone", &colorOnly, "COLOR=RGBA" + std::string(70, ' '), "COLOR=RGBA" + std::string(70, ' ')},
      {"material without colour", &materialOnly, kDefaultHeader, std::string(80, ' ')},
  };
  // Without triangles the output is the header and a zero count, 84 bytes.
  const Mesh<T> empty(tqUnitsFactory::METRIC);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ThroughOstream([&](std::ostream& s) { cadcam::WriteBinarySTL(s, empty, *c.header); }),
              c.withMesh + LE32(0));
    EXPECT_EQ(
        ThroughBinStream([&](misc::tqBinOutputStream& s) { cadcam::WriteBinarySTL(s, empty, *c.header); }),
        c.withMesh + LE32(0));
    EXPECT_EQ(ThroughOstream([&](std::ostream& s) { cadcam::WriteBinarySTLHeader<T>(s, *c.header); }),
              c.alone);
    EXPECT_EQ(
        ThroughBinStream([&](misc::tqBinOutputStream& s) { cadcam::WriteBinarySTLHeader<T>(s, *c.header); }),
        c.alone);
  }

  // What the header parse finds in the written header.
  const std::string written =
      ThroughOstream([&](std::ostream& s) { cadcam::WriteBinarySTLHeader<T>(s, both); });
  Header<T> back;
  // The parser gets a bare pointer without a length, so written has to hold the full 80 bytes.
  cadcam::tqTSTLTranslator<T, Pt<T>, Pt<T>>::ParseHeader(
      reinterpret_cast<const unsigned char*>(written.data()), back);
  EXPECT_TRUE(back.hasColor);
  EXPECT_TRUE(back.hasMaterial);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.color), 4), "RGBA");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.material), 12), "ABCDEFGHIJKL");
}

TYPED_TEST(STLWriter, BinaryReadsBackThroughTheBinaryReader) {
  using T = TypeParam;
  using Translator = cadcam::tqTSTLTranslator<T, Pt<T>, Pt<T>>;
  // The normal (0, 0, 2) is not of unit length, so a reader that recomputed or scaled normals
  // would show. 1.5 and 0.25 are exact in binary, so they pass through the floats of the file
  // unchanged and can be compared with ==.
  const Mesh<T> m =
      MakeMesh<T>({{Pt<T>(0, 0, 1), Pt<T>(0, 0, 0), Pt<T>(1, 0, 0), Pt<T>(0, 1, 0)},
                   {Pt<T>(0, 0, 2), Pt<T>(1, 0, 0), Pt<T>(T(1.5), T(0.25), 0), Pt<T>(0, 1, 0)}});
  Header<T> header;
  header.hasColor = header.hasMaterial = true;
  std::memcpy(header.color, "RGBA", 4);
  std::memcpy(header.material, "ABCDEFGHIJKL", 12);
  std::stringstream bytes;
  cadcam::WriteBinarySTL(bytes, m, header);
  Mesh<T> back(tqUnitsFactory::METRIC);
  Header<T> read;
  misc::tqAutoPointer<interact::tqUpdateHandlerBase> handler(new interact::tqUpdateHandlerEmpty);
  // The constructor does the whole read; nothing is called on reader afterwards. The flags true
  // and false keep the normals and leave the corners unwelded.
  cadcam::ParseSTLStream<Translator, std::istream, true, false> reader(bytes, back, &read, handler);
  EXPECT_TRUE(read.hasColor);
  EXPECT_TRUE(read.hasMaterial);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.color), 4), "RGBA");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.material), 12), "ABCDEFGHIJKL");
  ASSERT_EQ(back.GetTriangles().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.GetTriangles()[i].normal, m.GetTriangles()[i].normal) << i;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(back.GetTrianglePoint(i, c), m.GetTrianglePoint(i, c)) << i << c;
  }
}

TEST(STLWriter, DoubleValuesAreClampedToFileFloats) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Beyond 3e38 in magnitude a value becomes 3e38 with its sign, infinity included. 1e-40 and
  // -1e-40, too small for a normal float, become 0. 1e-30 and 0.1 are merely rounded to float.
  // Minus zero becomes plus zero, a difference that the byte comparison does see.
  const struct {
    double in;
    float out;
  } cases[] = {{1e39, 3e38f}, {-1e39, -3e38f}, {HUGE_VAL, 3e38f}, {-HUGE_VAL, -3e38f}, {-1e-40, 0.0f},
               {1e-40, 0.0f}, {1e-30, 1e-30f}, {0.1, 0.1f},       {-0.0, 0.0f}};
  for (const auto& c : cases) {
    // The value stands in x and in z with 0 between them, so a rule applied to one coordinate
    // alone would fail.
    EXPECT_EQ(
        ThroughOstream([&](std::ostream& s) { cadcam::WriteBinarySTLPoint(s, Pt<double>(c.in, 0, c.in)); }),
        Floats({c.out, 0, c.out}))
        << c.in;
  }
  const std::string bytes = ThroughBinStream(
      [&](misc::tqBinOutputStream& s) { cadcam::WriteBinarySTLPoint(s, Pt<double>(nan, 1, 2)); });
  ASSERT_EQ(bytes.size(), 12u);
  float first;
  std::memcpy(&first, bytes.data(), 4);
  // NaN passes through the limits. It is tested by kind because many bit patterns are NaN, and the
  // two coordinates after it are still compared byte for byte.
  EXPECT_TRUE(std::isnan(first));
  EXPECT_EQ(bytes.substr(4), Floats({1, 2}));

  // A whole mesh: normal and corners alike.
  const Mesh<double> big = MakeMesh<double>({{Pt<double>(1e39, 0, -1e-40), Pt<double>(0, 0, 0),
                                              Pt<double>(1e39, 0, 0), Pt<double>(0, -1e-40, 1e-30)}});
  EXPECT_EQ(ThroughOstream([&](std::ostream& s) { cadcam::WriteBinarySTLBody(s, big); }),
            LE32(1) + Floats({3e38f, 0, 0, 0, 0, 0, 3e38f, 0, 0, 0, 0, 1e-30f}) + std::string(2, '\0'));
  // A float point is written unchanged, beyond 3e38 too.
  const float large = std::numeric_limits<float>::max();
  EXPECT_EQ(
      ThroughOstream([&](std::ostream& s) { cadcam::WriteBinarySTLPoint(s, Pt<float>(large, 1e-40f, 0)); }),
      Floats({large, 1e-40f, 0}));
}

TYPED_TEST(STLWriter, AsciiTextExactly) {
  using T = TypeParam;
  EXPECT_EQ(Ascii<T>(UnitTriangle<T>(), false), kUnitText);
  // The float form makes no difference here, because a float holds 0 and 1 exactly.
  EXPECT_EQ(Ascii<T>(UnitTriangle<T>(), true), kUnitText);
  // Without triangles the solid and endsolid lines are still written.
  EXPECT_EQ(Ascii<T>(Mesh<T>(tqUnitsFactory::METRIC), false), "solid ascii\nendsolid\n");

  // The stream's own number output: six significant digits, %g style.
  const struct {
    // 1234567 needs more than six digits and turns into 1.23457e+06. 0.0001 is written in full,
    // while 0.00001 switches to an exponent, as its power of ten is below -4. Minus zero keeps its
    // sign here, unlike in binary output from double.
    T value;
    const char* text;
  } numbers[] = {{T(0.5), "0.5"},         {T(100000), "100000"}, {T(1234567), "1.23457e+06"},
                 {T(0.0001), "0.0001"},   {T(0.00001), "1e-05"}, {T(-0.0), "-0"},
                 {T(-2.5e-7), "-2.5e-07"}};
  for (const auto& n : numbers) {
    // The number goes into the normal and into a corner, so both kinds of line are checked for
    // each value.
    const Mesh<T> m =
        MakeMesh<T>({{Pt<T>(n.value, 0, 0), Pt<T>(0, 0, 0), Pt<T>(n.value, 1, 0), Pt<T>(0, 1, 0)}});
    const std::string t = n.text;
    EXPECT_EQ(Ascii<T>(m, false), "solid ascii\n  facet normal " + t +
                                      " 0 0\n    outer loop\n      vertex 0 0 0\n" + "      vertex " + t +
                                      " 1 0\n      vertex 0 1 0\n    endloop\n  endfacet\n" + "endsolid\n")
        << n.text;
  }
}

TEST(STLWriter, AsciiDoubleAsFloatAndTheCallersFormat) {
  // Without the float form the doubles are printed as they are. With it they get the same limits
  // as in binary output, so 1e39 becomes 3e+38 and -1e-40 becomes 0, while 0.1 still prints as 0.1
  // with six digits.
  const Mesh<double> m = MakeMesh<double>(
      {{Pt<double>(1e39, -1e-40, 0.1), Pt<double>(0, 0, 0), Pt<double>(1, 0, 0), Pt<double>(0, 1, 0)}});
  const std::string rest =
      "    outer loop\n      vertex 0 0 0\n      vertex 1 0 0\n      vertex 0 1 0\n    endloop\n  endfacet\n"
      "endsolid\n";
  EXPECT_EQ(Ascii<double>(m, false), "solid ascii\n  facet normal 1e+39 -1e-40 0.1\n" + rest);
  EXPECT_EQ(Ascii<double>(m, true), "solid ascii\n  facet normal 3e+38 0 0.1\n" + rest);

  std::wostringstream out;
  cadcam::WriteASCIISTLVertex(out, Pt<double>(1.0 / 3, 1e39, 2), false);
  cadcam::WriteASCIISTLVertex(out, Pt<double>(1.0 / 3, 1e39, 2), true);
  cadcam::WriteASCIISTLVertex(out, Pt<float>(0.1f, 2, 3));
  EXPECT_EQ(out.str(),
            L"      vertex 0.333333 1e+39 2\n      vertex 0.333333 3e+38 2\n      vertex 0.1 2 3\n");

  // A caller's settings are used, and left as they were.
  std::wostringstream fixed;
  // Precision 3 and a forced plus sign turn 0.12345 into +0.123. A writer that used its own format
  // would show in the text, and one that left its format behind would show in the two checks after
  // it.
  fixed.precision(3);
  fixed.setf(std::ios_base::showpos);
  cadcam::WriteASCIISTLVertex(fixed, Pt<float>(0.12345f, 2, 3));
  EXPECT_EQ(fixed.str(), L"      vertex +0.123 +2 +3\n");
  EXPECT_EQ(fixed.precision(), 3);
  EXPECT_TRUE(fixed.flags() & std::ios_base::showpos);
}

TYPED_TEST(STLWriter, AsciiReadsBackThroughTheWideParser) {
  using T = TypeParam;
  const Mesh<T> m =
      MakeMesh<T>({{Pt<T>(0, 0, 1), Pt<T>(0, 0, 0), Pt<T>(1, 0, 0), Pt<T>(0, 1, 0)},
                   {Pt<T>(0, 0, 2), Pt<T>(1, 0, 0), Pt<T>(T(1.5), T(0.25), 0), Pt<T>(0, 1, 0)}});
  std::wstringstream text;
  cadcam::WriteASCIISTL(text, m, false);
  Mesh<T> back(tqUnitsFactory::METRIC);
  // No flags are passed, so the defaults of ReadSTLWide apply. The comparison with (0, 0, 2) shows
  // that they keep the normals of the text.
  cadcam::ReadSTLWide(text, back);
  ASSERT_EQ(back.GetTriangles().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.GetTriangles()[i].normal, m.GetTriangles()[i].normal) << i;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(back.GetTrianglePoint(i, c), m.GetTrianglePoint(i, c)) << i << c;
  }
}

// Same normals and corners, in the same order.
template <class T>
void ExpectSameTriangles(const cadcam::STLMesh<T>& back, const cadcam::STLMesh<T>& m) {
  // ASSERT leaves just this helper and not the calling test, but it keeps the loop from indexing
  // past a shorter list.
  ASSERT_EQ(back.GetTriangles().size(), m.GetTriangles().size());
  for (std::size_t i = 0; i < m.GetTriangles().size(); ++i) {
    EXPECT_EQ(back.GetTriangles()[i].normal, m.GetTriangles()[i].normal) << i;
    // Compares coordinates and not point indices, so a mesh with shared points can equal one
    // without.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(back.GetTrianglePoint(i, c), m.GetTrianglePoint(i, c)) << i << c;
  }
}

template <class T>
Mesh<T> TwoTriangles() {
  // The facets share the edge from (1, 0, 0) to (0, 1, 0), and the second normal has length 2. The
  // values have few digits and are exact in binary, so neither the six-digit text nor the floats
  // of the binary form round them.
  return MakeMesh<T>({{Pt<T>(0, 0, 1), Pt<T>(0, 0, 0), Pt<T>(1, 0, 0), Pt<T>(0, 1, 0)},
                      {Pt<T>(0, 0, 2), Pt<T>(1, 0, 0), Pt<T>(T(1.5), T(0.25), 0), Pt<T>(0, 1, 0)}});
}

TYPED_TEST(STLWriter, AsciiReadsBackThroughTheGrammarReader) {
  using T = TypeParam;
  using Translator = cadcam::tqTSTLTranslator<T, Pt<T>, Pt<T>>;
  const Mesh<T> m = TwoTriangles<T>();
  std::wostringstream wide;
  cadcam::WriteASCIISTL(wide, m, false);
  const std::wstring w = wide.str();
  // This reader is instantiated for a byte stream, so the wide text is narrowed first.
  std::istringstream text(std::string(w.begin(), w.end()));
  Mesh<T> back(tqUnitsFactory::METRIC);
  misc::tqAutoPointer<interact::tqUpdateHandlerBase> handler(new interact::tqUpdateHandlerEmpty);
  // As with the binary reader, constructing the object does the parsing, and the flags keep the
  // normals and skip the weld.
  cadcam::ParseASTLStream<Translator, std::istream, true, false> reader(text, back, handler);
  ExpectSameTriangles<T>(back, m);
}

// Files the writer makes, read back by name through the read entry point.
TYPED_TEST(STLWriter, FilesReadBackByName) {
  using T = TypeParam;
  const std::string dir = tqtest::MakeTempDir("back");
  const Mesh<T> m = TwoTriangles<T>();
  Header<T> color;
  color.hasColor = color.hasMaterial = true;
  std::memcpy(color.color, "RGBA", 4);
  std::memcpy(color.material, "ABCDEFGHIJKL", 12);
  cadcam::WriteSTLFile(Name(dir + "/text.stl"), m, false, false, false);
  // This write has to come first. The next one gets no record, so the colour and material found
  // below can come only from the file it replaces.
  cadcam::WriteBinarySTLFile(Name(dir + "/color.stl"), m, color);
  cadcam::WriteSTLFile(Name(dir + "/color.stl"), m, true, true, false);  // keeps the colour header
  // An empty pointer, so the reads have to do without a progress handler.
  const misc::tqAutoPointer<interact::tqUpdateHandlerBase> none;
  for (const char* file : {"text.stl", "color.stl"}) {
    SCOPED_TRACE(file);
    Mesh<T> back(tqUnitsFactory::METRIC);
    // New for each file, so the flags checked below tell what this file held and not what the one
    // before it did.
    Header<T> read;
    cadcam::ReadSTLFile(Name(dir + "/" + file), back, &read, true, false, false, none);
    ExpectSameTriangles<T>(back, m);
    const bool binary = std::string(file) == "color.stl";
    EXPECT_EQ(read.hasColor, binary);
    EXPECT_EQ(read.hasMaterial, binary);
    if (binary) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.color), 4), "RGBA");
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.material), 12), "ABCDEFGHIJKL");
    }
  }
}

TEST(STLWriter, CallersStreamsKeepTheirState) {
  const Mesh<float> m = UnitTriangle<float>();
  std::wostringstream wide;
  // The stream has failed before the writer gets it. The writer must neither throw nor clear the
  // state, so the caller finds it as it was; the byte stream below is treated alike.
  wide.setstate(std::ios_base::badbit);
  EXPECT_NO_THROW(cadcam::WriteASCIISTL(wide, m, false));
  EXPECT_TRUE(wide.bad());
  EXPECT_TRUE(wide.str().empty());
  std::ostringstream narrow;
  narrow.setstate(std::ios_base::failbit);
  EXPECT_NO_THROW(cadcam::WriteBinarySTL(narrow, m));
  EXPECT_TRUE(narrow.fail());
}

TEST(STLWriter, TriangleCountLimit) {
  // 0x7FFFFFFF is 2147483647, the largest accepted count. One more is refused, although an
  // unsigned 32-bit count could hold it. Calling the helper directly needs no mesh of that size.
  EXPECT_NO_THROW(cadcam::detail::CheckSTLTriangleCount(0x7FFFFFFF));
  EXPECT_TQ_THROW(cadcam::detail::CheckSTLTriangleCount(0x80000000ull), misc::tqException, 0,
                  "cadcam::WriteSTL: 2147483648 triangles are more than an STL file can hold (2147483647).");
}

TYPED_TEST(STLWriter, FilesInBothForms) {
  using T = TypeParam;
  const std::string dir = tqtest::MakeTempDir("writer");
  const Mesh<T> one = UnitTriangle<T>();

  cadcam::WriteSTLFile(Name(dir + "/bin.stl"), one, true, false, false);
  EXPECT_EQ(FileBytes(dir + "/bin.stl"), kDefaultHeader + kUnitBody);

  // Text mode: every line feed becomes CR LF.
  cadcam::WriteSTLFile(Name(dir + "/text.stl"), one, false, true, false);
  // Built from kUnitText, so the expected file differs from the stream output in its line ends
  // alone.
  std::string crlf;
  for (char c : kUnitText) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(FileBytes(dir + "/text.stl"), crlf);

  Header<T> color;
  color.hasColor = true;
  // 0x80 and 0xFF lie outside ASCII and must reach the file as single, unchanged bytes.
  std::memcpy(color.color, "\x01\x02\x80\xFF", 4);
  cadcam::WriteBinarySTLFile(Name(dir + "/color.stl"), one, color);
  EXPECT_EQ(FileBytes(dir + "/color.stl"), "COLOR=\x01\x02\x80\xFF" + std::string(70, ' ') + kUnitBody);
  cadcam::WriteBinarySTLFile(Name(dir + "/plain.stl"), one, Header<T>());
  EXPECT_EQ(FileBytes(dir + "/plain.stl"), kDefaultHeader + kUnitBody);

  // A file is replaced as a whole.
  PutFile(dir + "/long.stl", std::string(500, 'x'));
  // 134 bytes go over 500. Had the old file been overwritten from its start without being emptied,
  // 366 old bytes would be left at the end.
  cadcam::WriteSTLFile(Name(dir + "/long.stl"), one, true, false, false);
  EXPECT_EQ(FileBytes(dir + "/long.stl"), kDefaultHeader + kUnitBody);

  for (bool binary : {true, false}) {
    EXPECT_TQ_THROW(cadcam::WriteSTLFile(Name("/no/such/dir/out.stl"), one, binary, false, false),
                    misc::tqException, 0, "Can not use /no/such/dir/out.stl to write an STL file.");
  }
  EXPECT_TQ_THROW(cadcam::WriteBinarySTLFile(Name("/no/such/dir/out.stl"), one, color), misc::tqException, 0,
                  "Can not use /no/such/dir/out.stl to write an STL file.");
  // A folder is not a file to write.
  EXPECT_TQ_THROW(cadcam::WriteSTLFile(Name(dir), one, true, true, false), misc::tqException, 0,
                  tqtest::U(("Can not use " + dir + " to write an STL file.").c_str()));
}

TYPED_TEST(STLWriter, KeptHeader) {
  using T = TypeParam;
  const std::string dir = tqtest::MakeTempDir("keep");
  const Mesh<T> one = UnitTriangle<T>();
  std::string old(80, '\0');
  // The values run 1, 4, 7 and so on up to 238. They are all different, none is zero and some are
  // above 0x7F, so a moved, dropped or altered byte would show.
  for (int i = 0; i < 80; ++i) old[i] = static_cast<char>(i * 3 + 1);
  const struct {
    const char* name;
    bool exists;
    std::string before;
    bool keep;
    // A short old file is filled up to 80 bytes with blanks: ABCDE gets 75. An empty file has no
    // header to keep and gets the default one, like a missing file.
    std::string header;
  } cases[] = {
      {"existing binary STL", true, old + LE32(0), true, old},
      {"exactly 80 bytes", true, old, true, old},
      {"short file padded with spaces", true, "ABCDE", true, "ABCDE" + std::string(75, ' ')},
      {"one byte", true, "\x7F", true, "\x7F" + std::string(79, ' ')},
      {"empty file", true, "", true, kDefaultHeader},
      {"missing file", false, "", true, kDefaultHeader},
      {"not asked to keep", true, old + LE32(0), false, kDefaultHeader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a file of its own, so the one meant to be missing really does not exist before
    // the write.
    const std::string path = dir + "/" + c.name + ".stl";
    if (c.exists) PutFile(path, c.before);
    cadcam::WriteSTLFile(Name(path), one, true, c.keep, false);
    // Nothing behind byte 80 of the old file is kept; the new body follows the header directly.
    EXPECT_EQ(FileBytes(path), c.header + kUnitBody);
  }
}

TYPED_TEST(STLWriter, FailingMeshNeverReplacesAFile) {
  using T = TypeParam;
  const std::string dir = tqtest::MakeTempDir("stub");
  const std::string path = dir + "/keep.stl";
  PutFile(path, "precious");
  const cadcam::STLMesh<T> broken = MeshWithoutTriangles<T>();
  for (bool binary : {true, false}) {
    EXPECT_TQ_THROW(cadcam::WriteSTLFile(Name(path), broken, binary, true, false), misc::tqException, 0,
                    "Accessing TQ_NULL pointer");
  }
  EXPECT_TQ_THROW(cadcam::WriteBinarySTLFile(Name(path), broken, Header<T>()), misc::tqException, 0,
                  "Accessing TQ_NULL pointer");
  // One comparison covers the three failing writes above, since a change made by an earlier one
  // would still be there.
  EXPECT_EQ(FileBytes(path), "precious");

  // A caller's stream gets no header before the failure either.
  std::ostringstream out;
  // The triangle list has to be reached for before the first header byte goes out; in the other
  // order 80 bytes would be left in the stream.
  EXPECT_TQ_THROW(cadcam::WriteBinarySTL(out, broken), misc::tqException, 0, "Accessing TQ_NULL pointer");
  EXPECT_TRUE(out.str().empty());
}

// A mesh of two triangles whose second one names point `index` of its six.
template <class T>
Mesh<T> MeshWithPointIndex(std::uint32_t index) {
  Mesh<T> mesh = MakeMesh<T>({{Pt<T>(0, 0, 1), Pt<T>(0, 0, 0), Pt<T>(1, 0, 0), Pt<T>(0, 1, 0)},
                              {Pt<T>(0, 0, 1), Pt<T>(2, 0, 0), Pt<T>(3, 0, 0), Pt<T>(2, 1, 0)}});
  // This corner already has index 5, so passing 5 gives a valid mesh, while 6 is the first index
  // beyond the points.
  mesh.GetTriangles()[1].pointIndex[2] = index;
  return mesh;
}

TYPED_TEST(STLWriter, PointIndexBeyondThePointsWritesNothing) {
  using T = TypeParam;
  const std::string dir = tqtest::MakeTempDir("badindex");
  const std::string path = dir + "/keep.stl";
  const std::string before = kDefaultHeader + kUnitBody;
  // 6 is one past the last point, and 0xFFFFFFFF is the largest value a 32-bit index can take.
  for (std::uint32_t index : {6u, 1000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("point index " + std::to_string(index));
    const Mesh<T> bad = MeshWithPointIndex<T>(index);
    // The message counts triangles from 0, so triangle 1 is the second one.
    const std::string message = "cadcam::WriteSTL: triangle 1 names point " + std::to_string(index) +
                                ", beyond the 6 points of the mesh.";
    const struct {
      const char* what;
      // The lambdas hold bad and path by reference. They are called within the same pass of the
      // loop, while both still exist.
      std::function<void()> write;
    } files[] = {
        {"binary file", [&] { cadcam::WriteSTLFile(Name(path), bad, true, false, false); }},
        {"binary file keeping its header", [&] { cadcam::WriteSTLFile(Name(path), bad, true, true, false); }},
        {"ascii file", [&] { cadcam::WriteSTLFile(Name(path), bad, false, false, true); }},
        {"binary file with colour", [&] { cadcam::WriteBinarySTLFile(Name(path), bad, Header<T>()); }},
    };
    for (const auto& c : files) {
      SCOPED_TRACE(c.what);
      // Restored before each write, so a change by one writer is not blamed on the next. The
      // content is a complete STL file, which gives the case that keeps its header something to
      // read.
      PutFile(path, before);
      EXPECT_TQ_THROW(c.write(), misc::tqException, 0, message);
      EXPECT_EQ(FileBytes(path), before);
    }
    // The stream writers write no byte before the failure.
    const struct {
      const char* what;
      // Each writer runs on both stream kinds, because a check made for one kind says nothing
      // about the other.
      std::function<void(std::ostream&)> toBytes;
      std::function<void(misc::tqBinOutputStream&)> toBinary;
    } streams[] = {
        {"binary", [&](std::ostream& o) { cadcam::WriteBinarySTL(o, bad); },
         [&](misc::tqBinOutputStream& o) { cadcam::WriteBinarySTL(o, bad); }},
        {"binary with a header record", [&](std::ostream& o) { cadcam::WriteBinarySTL(o, bad, Header<T>()); },
         [&](misc::tqBinOutputStream& o) { cadcam::WriteBinarySTL(o, bad, Header<T>()); }},
        {"body", [&](std::ostream& o) { cadcam::WriteBinarySTLBody(o, bad); },
         [&](misc::tqBinOutputStream& o) { cadcam::WriteBinarySTLBody(o, bad); }},
    };
    for (const auto& c : streams) {
      SCOPED_TRACE(c.what);
      std::ostringstream out;
      EXPECT_TQ_THROW(c.toBytes(out), misc::tqException, 0, message);
      // Output that stopped at the bad triangle would already hold the count and the first facet,
      // so the indices have to be checked before writing starts.
      EXPECT_TRUE(out.str().empty());
      std::wostringstream wide;
      misc::tqStdOutputStream bin(&wide);
      EXPECT_TQ_THROW(c.toBinary(bin), misc::tqException, 0, message);
      EXPECT_TRUE(wide.str().empty());
    }
    std::wostringstream text;
    // The same goes for text: not even the solid ascii line may appear.
    EXPECT_TQ_THROW(cadcam::WriteASCIISTL(text, bad, false), misc::tqException, 0, message);
    EXPECT_TRUE(text.str().empty());
  }
  // The last point is still a point of the mesh.
  std::ostringstream out;
  EXPECT_NO_THROW(cadcam::WriteBinarySTL(out, MeshWithPointIndex<T>(5)));
  // Header and count take 84 bytes and each of the two facets 50, together 184.
  EXPECT_EQ(out.str().size(), 84u + 2 * 50u);
}

// Files may grow to `limit` bytes while alive; a write beyond fails (EFBIG)
// as on a full disk.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit is set, because the default action of SIGXFSZ ends the
  // process; when it is ignored, the write fails with an error instead. The limit holds for the
  // whole process, not just for code that uses this object.
  explicit FileSizeLimit(rlim_t limit) {
    oldHandler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lower = old;
    // Only the soft limit is lowered. The hard limit stays as copied from old, so the destructor
    // may raise the soft one again without special rights.
    lower.rlim_cur = limit;
    ok = setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~FileSizeLimit() {
    // The limit is lifted before the handler comes back; in the other order a write in between
    // could still meet the default action of the signal.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
  }
  // False when setrlimit failed. The user of the object has to check it, since writes then meet no
  // new limit.
  bool ok = false;

 private:
  rlimit old{};
  sighandler_t oldHandler;
};

TYPED_TEST(STLWriter, FullDiskIsAnError) {
  using T = TypeParam;
  const std::string dir = tqtest::MakeTempDir("full");
  const Mesh<T> one = UnitTriangle<T>();
  std::vector<std::vector<Pt<T>>> many;
  // 2000 facets make 84 + 50 * 2000 = 100084 bytes in binary. The file with one triangle has 134,
  // also above the limit of 100, but few enough to wait in a buffer until the file is closed. So
  // the failure is met both during the writing and at the close.
  for (int i = 0; i < 2000; ++i)
    many.push_back({Pt<T>(0, 0, 1), Pt<T>(T(i), 0, 0), Pt<T>(T(i + 1), 0, 0), Pt<T>(0, 1, 0)});
  const Mesh<T> large = MakeMesh<T>(many);  // 100 kB, beyond any stdio buffer
  Header<T> color;
  color.hasColor = true;
  std::memcpy(color.color, "RGBA", 4);
  const struct {
    const char* name;
    std::function<void(const misc::tqFileName&)> write;
  } cases[] = {
      {"binary, failing at the close",
       [&](const misc::tqFileName& n) { cadcam::WriteSTLFile(n, one, true, false, false); }},
      {"binary, failing while writing",
       [&](const misc::tqFileName& n) { cadcam::WriteSTLFile(n, large, true, false, false); }},
      {"ascii", [&](const misc::tqFileName& n) { cadcam::WriteSTLFile(n, one, false, false, false); }},
      {"ascii, large",
       [&](const misc::tqFileName& n) { cadcam::WriteSTLFile(n, large, false, false, false); }},
      {"binary with colour", [&](const misc::tqFileName& n) { cadcam::WriteBinarySTLFile(n, one, color); }},
      {"binary with colour, large",
       [&](const misc::tqFileName& n) { cadcam::WriteBinarySTLFile(n, large, color); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const misc::tqFileName name = Name(dir + "/" + c.name + ".stl");
    bool limited = false;
    // Stays -1 when nothing is thrown, which then fails the comparison with 2149.
    int code = -1;
    misc::tqstring message;
    {
      // Nothing else may write a file while the limit holds (a test log neither).
      FileSizeLimit limit(100);
      limited = limit.ok;
      try {
        c.write(name);
      } catch (const misc::tqException& e) {
        code = e.GetErrorCode();
        message = e.GetErrorMessage();
      }
    }
    // Checked first, because without a limit in force the code and message below would say nothing
    // about a full disk.
    ASSERT_TRUE(limited);
    // The same code and message are expected from each case, whether the failure shows in a write
    // or at the close.
    EXPECT_EQ(code, 2149);
    EXPECT_EQ(message, tqtest::U("Unexpected end of output stream!"));
  }
  // The same writes succeed without the limit.
  for (const auto& c : cases) EXPECT_NO_THROW(c.write(Name(dir + "/" + c.name + ".ok.stl"))) << c.name;
}

}  // namespace
