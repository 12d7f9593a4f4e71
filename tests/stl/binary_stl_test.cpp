/*
 * Feeds byte strings built by StlBytes to the binary STL reader and compares the mesh, header
 * fields, progress values and error codes that come out. A file here is an 80-byte header, a
 * four-byte count and 50 bytes a facet, so facet i starts at 84 + 50 * i, and the truncation tests
 * cut at offsets worked out from that. ParseSTLStream reads in its constructor, so a test builds a
 * reader and then looks at the mesh and header it passed in. Standard, binary input and buffered
 * file streams get the same bytes; they differ in the error given when data stops at a facet
 * boundary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/mesh.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/streams/buffered_binary_ifstream.h"
#include "services/streams/std_input_stream.h"
#include "stl/binary_stl_reader.h"
#include "stl/stl_import.h"
#include "tests/support/binary_stl_read.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"

namespace {

using cadcam::tqTMesh;
using cadcam::tqTPoint3d;
using measures::tqUnitsFactory;
using tqtest::FloatFromBits;
using tqtest::ReadFromString;
using tqtest::RecordingHandler;
using tqtest::StlBytes;
using tqtest::StlFacet;
using tqtest::UnitFacet;
using Handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;
using FloatT = cadcam::tqSTLTranslatorFloat;
using DoubleT = cadcam::tqSTLTranslatorDouble;
using Header = FloatT::HeaderData;

TEST(BinaryStlHeader, ColourAndMaterialOffsets) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::string>> fields;
    bool color;
    // An offset counts from the start of the header to the value behind the "=". It is used only
    // where the flag before it is true, so the 0 in the other rows is a filler.
    std::size_t colorAt;
    bool material;
    std::size_t materialAt;
  };
  // The limits follow from the 80 bytes. "COLOR=" takes 6, its value 4, ",MATERIAL=" 10 and its
  // value 12, 32 in all, so a pair at 48 ends exactly at 80 and one at 49 lacks its last byte. A
  // colour alone needs 10 bytes and so fits at 70 but not at 71. In the row with two colours the
  // material stands behind the second, and the search does not go on to it.
  const Case cases[] = {
      {"both at 0", {{0, "COLOR=abcd,MATERIAL=0123456789AB"}}, true, 6, true, 20},
      {"both at 48", {{48, "COLOR=abcd,MATERIAL=0123456789AB"}}, true, 54, true, 68},
      {"colour at 49 only", {{49, "COLOR=abcd,MATERIAL=0123456789A"}}, true, 55, false, 0},
      {"colour at 70", {{70, "COLOR=wxyz"}}, true, 76, false, 0},
      {"colour at 71 is out", {{71, "COLOR=xyz"}}, false, 0, false, 0},
      {"first colour counts",
       {{10, "COLOR=1111"}, {30, "COLOR=2222,MATERIAL=0123456789AB"}},
       true,
       16,
       false,
       0},
      {"material not behind the colour", {{0, "COLOR=abcd ,MATERIAL=0123456789AB"}}, true, 6, false, 0},
      {"zero bytes before do not stop",
       {{0, std::string("\0\0x", 3)}, {5, "COLOR=abcd"}},
       true,
       11,
       false,
       0},
  };
  for (const Case& c : cases) {
    unsigned char header[80];
    // The filler is neither zero nor part of a keyword, so a match can come only from the fields
    // copied in next. That copy has no bounds check: offset plus length must stay within 80.
    std::memset(header, '.', 80);
    for (const auto& f : c.fields) std::memcpy(header + f.first, f.second.data(), f.second.size());
    Header data;
    // Marks both arrays so that the checks below can tell that ParseHeader leaves the bytes alone
    // when it does not find the field.
    std::memset(data.color, '#', 4);
    std::memset(data.material, '#', 12);
    FloatT::ParseHeader(header, data);
    EXPECT_EQ(data.hasColor, c.color) << c.what;
    EXPECT_EQ(data.hasMaterial, c.material) << c.what;
    const std::string color(reinterpret_cast<char*>(data.color), 4);
    const std::string material(reinterpret_cast<char*>(data.material), 12);
    const std::string bytes(reinterpret_cast<char*>(header), 80);
    // The expected value is cut from the header itself at the row's offset, so a wrong offset
    // shows up even where the flag is right.
    EXPECT_EQ(color, c.color ? bytes.substr(c.colorAt, 4) : "####") << c.what;
    EXPECT_EQ(material, c.material ? bytes.substr(c.materialAt, 12) : "############") << c.what;
  }
}

TEST(BinaryStlReader, EmptyFileAndCountZero) {
  RecordingHandler* h = new RecordingHandler;
  const Handler handler(h);
  Header header;
  header.hasColor = true;
  const auto mesh =
      ReadFromString<FloatT, true>(StlBytes().HeaderAt(0, "COLOR=abcd").Bytes(), &header, handler);
  EXPECT_TRUE(mesh.GetPoints().empty());
  EXPECT_TRUE(mesh.GetTriangles().empty());
  EXPECT_TRUE(header.hasColor);
  const std::vector<double> progress = h->Progress();
  // Guards the iterator range below, and makes sure the final 100 is a call of its own behind 0, 5
  // and 10.
  ASSERT_GE(progress.size(), 4u);
  EXPECT_EQ(std::vector<double>(progress.begin(), progress.begin() + 3), (std::vector<double>{0, 5, 10}));
  EXPECT_EQ(progress.back(), 100.0);

  // No bytes at all read as an empty file.
  Header none;
  // Set to true beforehand, so the false checked below has to come from the reader, which resets
  // the flag even when there is not a single byte to read.
  none.hasColor = true;
  const auto empty = ReadFromString<FloatT, false>("", &none);
  EXPECT_TRUE(empty.GetPoints().empty());
  EXPECT_FALSE(none.hasColor);
}

TEST(BinaryStlReader, NormalRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    StlFacet facet;
    bool keep;  // b1
    tqTPoint3d<float> expected;
  };
  // The bound of 1e-6 is inclusive and applies to each component, not to the length: (1e-6, 1e-6,
  // 1e-6) is about 1.7e-6 long and is still replaced. Above the bound the file's normal is taken
  // as it stands, neither scaled to length 1 nor turned round when it disagrees with the corners,
  // which give (0, 0, 1).
  const Case cases[] = {
      {"zero normal replaced", UnitFacet(0, 0, 0), true, {0, 0, 1}},
      {"1e-7 replaced", UnitFacet(0, 0, 1e-7f), true, {0, 0, 1}},
      {"all exactly 1e-6 replaced", UnitFacet(1e-6f, 1e-6f, 1e-6f), true, {0, 0, 1}},
      {"2e-6 kept unnormalised", UnitFacet(0, 0, 2e-6f), true, {0, 0, 2e-6f}},
      {"wrong file normal kept", UnitFacet(0, 0, -3), true, {0, 0, -3}},
      {"without b1 always replaced", UnitFacet(0, 0, -1), false, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const std::string bytes = StlBytes().Add(c.facet).Bytes();
    const auto mesh = c.keep ? ReadFromString<FloatT, true>(bytes) : ReadFromString<FloatT, false>(bytes);
    ASSERT_EQ(mesh.GetTriangles().size(), 1u) << c.what;
    EXPECT_EQ(mesh.GetTriangles()[0].normal, c.expected) << c.what;
    // Holds for kept and recomputed normals alike: the normal is stored in the triangle itself.
    EXPECT_EQ(mesh.GetTriangles()[0].normalIndex[0], -1) << c.what;
  }
  // NaN compares false with any bound, so a NaN component does not count as near zero. It gets a
  // check of its own because NaN is not equal to itself and could not stand in the table.
  const auto withNan = ReadFromString<FloatT, true>(StlBytes().Add(UnitFacet(nan, 0, 0)).Bytes());
  ASSERT_EQ(withNan.GetTriangles().size(), 1u);
  EXPECT_TRUE(std::isnan(withNan.GetTriangles()[0].normal.x)) << "a NaN normal stays";

  // Collinear corners: skipped when the normal is recomputed, kept with a file normal.
  StlFacet line{{0, 0, 1}, {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, 0};
  // The edges (1, 0, 0) and (2, 0, 0) have a zero cross product, so there is no direction to
  // compute a normal from.
  EXPECT_TRUE((ReadFromString<FloatT, false>(StlBytes().Add(line).Bytes()).GetTriangles().empty()));
  EXPECT_EQ((ReadFromString<FloatT, true>(StlBytes().Add(line).Bytes()).GetTriangles().size()), 1u);
}

TEST(BinaryStlReader, SubnormalsFlushToPlusZero) {
  // Bit pattern 1 is the smallest positive subnormal float. Its negative must become +0 as well,
  // while a true -0 is no subnormal and keeps its sign.
  const float smallest = FloatFromBits(1u);
  StlFacet f = UnitFacet(0, 0, 1);
  f.corners[0][0] = smallest;
  f.corners[0][1] = -smallest;
  f.corners[0][2] = -0.0f;
  // With z at 1 the normal is far above the replacement bound, so the x checked at the end is the
  // file's value after the flush and not one computed from the corners.
  f.normal[2] = 1.0f;
  f.normal[0] = FloatFromBits(0x80000001u);
  const auto mesh = ReadFromString<FloatT, true>(StlBytes().Add(f).Bytes());
  ASSERT_EQ(mesh.GetPoints().size(), 3u);
  const tqTPoint3d<float> p = mesh.GetTrianglePoint(0, 0);
  EXPECT_EQ(p.x, 0.0f);
  // The sign needs a check of its own, since -0 and +0 compare equal.
  EXPECT_FALSE(std::signbit(p.x));
  EXPECT_EQ(p.y, 0.0f);
  EXPECT_FALSE(std::signbit(p.y));
  EXPECT_TRUE(std::signbit(p.z)) << "-0 stays";
  EXPECT_FALSE(std::signbit(mesh.GetTriangles()[0].normal.x));
}

TEST(BinaryStlReader, DoubleReadersWidenTheFileValues) {
  StlFacet f = UnitFacet(0, 0, 1e-10f, 0.1f);
  const auto d = ReadFromString<DoubleT, true>(StlBytes().Add(f).Bytes());
  ASSERT_EQ(d.GetTriangles().size(), 1u);
  // The expected value is the float 0.1f widened, which differs from the double 0.1: precision the
  // file never had is not made up.
  EXPECT_EQ(d.GetTrianglePoint(0, 0).x, static_cast<double>(0.1f));
  // The bound for replacing a normal depends on the value type: 1e-10 is kept by the double
  // reader, while the float reader below takes it for zero and computes (0, 0, 1).
  EXPECT_EQ(d.GetTriangles()[0].normal, tqTPoint3d<double>(0, 0, static_cast<double>(1e-10f)));
  const auto f32 = ReadFromString<FloatT, true>(StlBytes().Add(f).Bytes());
  EXPECT_EQ(f32.GetTriangles()[0].normal, tqTPoint3d<float>(0, 0, 1));
}

TEST(BinaryStlReader, ProgressIsPercentAndNeverGoesBack) {
  StlBytes file;
  // A step of 2 along x keeps neighbouring unit facets from sharing corners.
  for (int i = 0; i < 2500; ++i) file.Add(UnitFacet(0, 0, 1, static_cast<float>(2 * i)));
  RecordingHandler* h = new RecordingHandler;
  const Handler handler(h);
  const auto mesh = ReadFromString<FloatT, true>(file.Bytes(), nullptr, handler);
  EXPECT_EQ(mesh.GetTriangles().size(), 2500u);
  const std::vector<double> progress = h->Progress();
  ASSERT_FALSE(progress.empty());
  for (std::size_t i = 1; i < progress.size(); ++i)
    EXPECT_GE(progress[i], progress[i - 1]) << "progress went back at call " << i;
  // Facets 1000 and 2000 of 2500 inside 10 % to 75 %.
  auto seen = [&](double v) {
    for (double p : progress)
      if (std::fabs(p - v) < 1e-6) return true;
    return false;
  };
  // Reading facets covers the 65 points from 10 to 75. Facet 1000 of 2500 is 0.4 of the way and
  // gives 36, facet 2000 is 0.8 and gives 62.
  EXPECT_TRUE(seen(10 + 65 * 0.4));
  EXPECT_TRUE(seen(10 + 65 * 0.8));
  EXPECT_EQ(progress.back(), 100.0);
}

TEST(BinaryStlReader, Cancellation) {
  StlBytes file;
  file.HeaderAt(0, "COLOR=abcd");
  for (int i = 0; i < 2500; ++i) file.Add(UnitFacet(0, 0, 1, static_cast<float>(2 * i)));

  RecordingHandler* atOnce = new RecordingHandler;
  atOnce->cancel = true;
  Header header;
  // Both flags are the opposite of what the file would give, which has a colour and no material.
  // If the reader touched the header before it asked about cancelling, one of the checks below
  // would fail.
  header.hasColor = false;
  header.hasMaterial = true;
  EXPECT_TQ_THROW((ReadFromString<FloatT, true>(file.Bytes(), &header, Handler(atOnce))), tqmiscException,
                  6000, "USER_BREAK");
  EXPECT_FALSE(header.hasColor) << "cancelled before the header was read";
  EXPECT_TRUE(header.hasMaterial);

  // Cancelled while reading facets: header filled, mesh untouched.
  RecordingHandler* later = new RecordingHandler;
  // 30 lies between the 10 reported before the facets and the 36 due at facet 1000 of 2500, so the
  // break comes in the middle of the facets, after the header has been read.
  later->cancelAbove = 30;
  const Handler handler(later);
  std::istringstream in(file.Bytes());
  // Declared out here so that it can still be looked at after the throw; a mesh returned by
  // ReadFromString would be lost with the exception.
  tqTMesh<float> mesh(tqUnitsFactory::METRIC);
  using Reader = cadcam::ParseSTLStream<FloatT, std::istream, true, true>;
  EXPECT_TQ_THROW(Reader(in, mesh, &header, handler), tqmiscException, 6000, "USER_BREAK");
  EXPECT_TRUE(header.hasColor);
  EXPECT_TRUE(mesh.GetPoints().empty());

  tqTMesh<float> nullHandled(tqUnitsFactory::METRIC);
  std::istringstream again(file.Bytes());
  // A default-made Handler holds no object. The reader reports that as an error with code 0
  // instead of reading on without progress.
  EXPECT_TQ_THROW(Reader(again, nullHandled, &header, Handler()), misc::tqException, 0,
                  "Accessing TQ_NULL pointer");
}

// Records the attribute words it is handed.
class AttributeMesh : public tqTMesh<float> {
 public:
  AttributeMesh() : tqTMesh<float>(tqUnitsFactory::METRIC) {}
  // Returning true is what asks the reader for the attribute words.
  bool HasTriangleAdditionalData() const override { return true; }
  void SetTriangleAdditionalData(std::size_t index, std::uint16_t value) override {
    words.emplace_back(index, value);
  }
  std::vector<std::pair<std::size_t, std::uint16_t>> words;
};

TEST(BinaryStlReader, AttributeWordsOfAcceptedFacets) {
  StlFacet a = UnitFacet(0, 0, 1), skipped = UnitFacet(0, 0, 1, 5), b = UnitFacet(0, 0, 1, 9);
  a.attribute = 7;
  skipped.attribute = 8;
  skipped.corners[1][0] = skipped.corners[0][0];  // two equal corners
  b.attribute = 9;
  const std::string bytes = StlBytes().Add(a).Add(skipped).Add(b).Bytes();
  std::istringstream in(bytes);
  AttributeMesh mesh;
  Header header;
  cadcam::ParseSTLStream<FloatT, std::istream, true, false> reader(
      in, mesh, &header, Handler(new interact::tqUpdateHandlerEmpty));
  // The index counts accepted triangles, not facets in the file: the third facet becomes triangle
  // 1 with its own word 9, and the word 8 of the skipped one is not handed over.
  EXPECT_EQ(mesh.words, (std::vector<std::pair<std::size_t, std::uint16_t>>{{0, 7}, {1, 9}}));
  EXPECT_EQ(mesh.GetTriangles().size(), 2u);
}

TEST(BinaryStlReader, StartsAtTheStreamPosition) {
  const std::string bytes = "junk" + StlBytes().Add(UnitFacet()).Bytes();
  std::istringstream in(bytes);
  // A reader that went back to the start would be four bytes off and take the last four header
  // bytes for the count.
  in.seekg(4);
  tqTMesh<float> mesh(tqUnitsFactory::METRIC);
  Header header;
  cadcam::ParseSTLStream<FloatT, std::istream, false, false> reader(
      in, mesh, &header, Handler(new interact::tqUpdateHandlerEmpty));
  EXPECT_EQ(mesh.GetTriangles().size(), 1u);
}

TEST(BinaryStlReader, CoordinatesOutOfRange) {
  // 3.1e38 is still a finite float, as the type reaches about 3.4e38, so these values show that
  // the reader's own limit of 3e38 applies and not just a test for infinity.
  for (float bad : {3.1e38f, -3.1e38f, std::numeric_limits<float>::infinity()}) {
    StlFacet f = UnitFacet(0, 0, 1);
    f.corners[1][0] = bad;
    f.corners[2][0] = bad;  // also coincident: the range test comes first
    // Makes corners 1 and 2 both (bad, 0, 0). Were equal corners looked for first, the facet would
    // be skipped and no error raised.
    f.corners[2][1] = 0;
    EXPECT_TQ_THROW((ReadFromString<FloatT, true>(StlBytes().Add(f).Bytes())), misc::tqException, 3514,
                    "Operation failed because meshes have infinity points");
  }
  StlFacet f = UnitFacet(0, 0, 1);
  f.corners[1][2] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ((ReadFromString<FloatT, true>(StlBytes().Add(f).Bytes()).GetTriangles().size()), 1u)
      << "NaN is not out of range";
}

// Every stream kind, every truncation of a valid file.
class BinaryStlTruncation : public ::testing::Test {
 protected:
  void SetUp() override {
    StlBytes file;
    file.HeaderAt(0, "COLOR=abcd");
    for (int i = 0; i < 3; ++i) file.Add(UnitFacet(0, 0, 1, static_cast<float>(2 * i)));
    // 84 + 3 * 50 = 234 bytes, so the tests below go through the lengths 0 to 234.
    valid = file.Bytes();
    dir = tqtest::MakeTempDir("stltrunc");
  }
  // 0 bytes: empty mesh; all bytes: 3 triangles; anything between: 3501.
  // A binary input stream ends with its own 10012 where a read gets no byte:
  // with no input at all and where the data stops between two facets.
  template <class Read>
  void EveryLength(const char* kind, Read read, bool binaryInputStream = false) {
    for (std::size_t length = 0; length <= valid.size(); ++length) {
      SCOPED_TRACE(std::string(kind) + ", " + std::to_string(length) + " bytes");
      const std::string bytes = valid.substr(0, length);
      // True for 0, 84, 134, 184 and the full 234. At 84 the count of 3 has been read and no facet
      // follows.
      const bool atFacetBoundary = length == 0 || (length >= 84 && (length - 84) % 50 == 0);
      // Has to come before the boundary test, because the full length is a facet boundary too and
      // would be expected to fail there.
      if (length == valid.size()) {
        EXPECT_EQ(read(bytes), 3u) << kind;
      } else if (length == 0 && !binaryInputStream) {
        EXPECT_EQ(read(bytes), 0u) << kind;
      } else if (atFacetBoundary && binaryInputStream) {
        EXPECT_TQ_THROW(read(bytes), tqmiscException, 10012, "Unexpected end of input stream!");
      } else {
        EXPECT_TQ_THROW(read(bytes), cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
      }
    }
  }
  std::string valid;
  std::string dir;
};

TEST_F(BinaryStlTruncation, StandardStream) {
  EveryLength("std::istream", [](const std::string& bytes) {
    return ReadFromString<FloatT, true, true>(bytes).GetTriangles().size();
  });
}

TEST_F(BinaryStlTruncation, BinaryInputStream) {
  EveryLength(
      "tqBinInputStream",
      [](const std::string& bytes) {
        std::istringstream in(bytes);
        misc::tqStdInputStream stream(&in);
        tqTMesh<double> mesh(tqUnitsFactory::METRIC);
        DoubleT::HeaderData header;
        cadcam::ParseSTLStream<DoubleT, misc::tqBinInputStream, true, true> reader(
            stream, mesh, &header, Handler(new interact::tqUpdateHandlerEmpty));
        return mesh.GetTriangles().size();
      },
      true);
}

TEST_F(BinaryStlTruncation, ReadAheadFileReader) {
  int n = 0;
  EveryLength("tqBufferedBinaryIFStream", [&](const std::string& bytes) {
    // Each length gets a file of its own, numbered by n.
    const std::string path = dir + "/t" + std::to_string(n++) + ".stl";
    // The unnamed ofstream is destroyed at the end of the statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    misc::tqBufferedBinaryIFStream stream(tqtest::U(path.c_str()), 64, 16);
    tqTMesh<float> mesh(tqUnitsFactory::METRIC);
    Header header;
    cadcam::ParseSTLStream<FloatT, misc::tqBufferedBinaryIFStream, false, true> reader(
        stream, mesh, &header, Handler(new interact::tqUpdateHandlerEmpty));
    return mesh.GetTriangles().size();
  });
}

// ParseSTLStream takes the stream type as a template argument, so ReadThrough needs a branch with
// its own instantiation for each value.
enum class StreamKind { kStandard, kBinaryInput, kReadAhead };

// The facets read from bytes through one stream kind (float, b1 and b2 true).
std::size_t ReadThrough(StreamKind kind, const std::string& bytes, const std::string& dir) {
  tqTMesh<float> mesh(tqUnitsFactory::METRIC);
  Header header;
  const Handler empty(new interact::tqUpdateHandlerEmpty);
  if (kind == StreamKind::kStandard) {
    std::istringstream in(bytes);
    cadcam::ParseSTLStream<FloatT, std::istream, true, true> reader(in, mesh, &header, empty);
  } else if (kind == StreamKind::kBinaryInput) {
    std::istringstream in(bytes);
    misc::tqStdInputStream stream(&in);
    cadcam::ParseSTLStream<FloatT, misc::tqBinInputStream, true, true> reader(stream, mesh, &header, empty);
  } else {
    const std::string path = dir + "/ends.stl";
    // The path is the same for each call, so the old content has to go: bytes left from a longer
    // case would lie behind a shorter one.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    misc::tqBufferedBinaryIFStream stream(tqtest::U(path.c_str()), 4096, 1024);
    cadcam::ParseSTLStream<FloatT, misc::tqBufferedBinaryIFStream, true, true> reader(stream, mesh, &header,
                                                                                      empty);
  }
  return mesh.GetTriangles().size();
}

// Data that stops before the count's facets: where it stops between two
// facets a binary input stream's end-of-input error passes, as a facet read
// that gets no byte lets it pass; a facet cut short stays a bad file.
TEST(BinaryStlReader, DataEndingBeforeTheCount) {
  // Bytes(n) writes n as the count whatever was added, which lets count and data disagree; without
  // an argument the count matches the facets.
  StlBytes one;
  one.Add(UnitFacet(0, 0, 1));
  StlBytes many;
  for (int i = 0; i < 250; ++i) many.Add(UnitFacet(0, 0, 1, static_cast<float>(2 * i)));
  std::string bigEndian = one.Bytes();
  const unsigned char countOfOne[4] = {0, 0, 0, 1};  // 16777216 read little-endian
  std::memcpy(&bigEndian[80], countOfOne, 4);
  const struct {
    const char* what;
    std::string bytes;
    bool atFacetBoundary;
  } cases[] = {
      {"count 2, one facet", one.Bytes(2), true},
      {"count 100, no facet", StlBytes().Bytes(100), true},
      {"big-endian count", bigEndian, true},
      {"count 300, 250 facets (past the first batches)", many.Bytes(300), true},
      {"count 2, one and a half facets", one.Bytes(2) + std::string(25, '\0'), false},
      {"count 1, 49 bytes of its facet", one.Bytes().substr(0, 84 + 49), false},
  };
  const std::string dir = tqtest::MakeTempDir("ends");
  for (const auto& c : cases) {
    for (StreamKind kind : {StreamKind::kStandard, StreamKind::kBinaryInput, StreamKind::kReadAhead}) {
      SCOPED_TRACE(std::string(c.what) + ", stream kind " + std::to_string(static_cast<int>(kind)));
      // Where the data stops decides the error for the binary input stream alone; the other two
      // kinds give 3501 in all six cases.
      if (c.atFacetBoundary && kind == StreamKind::kBinaryInput) {
        EXPECT_TQ_THROW(ReadThrough(kind, c.bytes, dir), tqmiscException, 10012,
                        "Unexpected end of input stream!");
      } else {
        EXPECT_TQ_THROW(ReadThrough(kind, c.bytes, dir), cadcam::tqSTLParserException, 3501,
                        "Invalid .stl file format!");
      }
    }
  }
}

// A host's stream that delivers at most chunk bytes a call, as a pipe or a
// socket does; at its end it throws the end-of-input error as the standard
// stream does, or (endsQuietly) delivers nothing.
class ChunkedStream : public misc::tqBinInputStream {
 public:
  ChunkedStream(const std::string& bytes, std::size_t chunk, bool endsQuietly)
      : bytes(bytes), chunk(chunk), endsQuietly(endsQuietly) {}
  using misc::tqBinInputStream::read;
  // On entry count is the number of bytes wanted, on return the number delivered, which may be
  // smaller. With a chunk of 49, a request for 84 bytes brings 49, and the caller has to ask again
  // for the other 35.
  void read(void* buffer, std::uint64_t& count) override {
    // at grows only by n, which is capped by what is left, so the unsigned subtraction cannot
    // wrap.
    const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(count), chunk, bytes.size() - at});
    if (n == 0 && !endsQuietly) throw tqmiscException(misc::codes::kEndOfInput);
    std::memcpy(buffer, bytes.data() + at, n);
    at += n;
    count = n;
  }

 private:
  // A copy, so the stream does not depend on the caller's string staying alive.
  const std::string bytes;
  const std::size_t chunk;
  const bool endsQuietly;
  std::size_t at = 0;
};

// What a read gives: the triangles, or the error's code.
struct ReadOutcome {
  int code = 0;
  std::size_t triangles = 0;
  // Flat floats, so that two outcomes compare with one ==. That works because the facets used hold
  // no NaN, which would make equal meshes differ.
  std::vector<float> values;  // the points, then the normals
};

// Turns a failure into a value, so that two reads can be compared whether they succeed or not.
// After an error only the code is set; triangles stays 0 and values empty, whatever had been read
// by then.
template <bool b2>
ReadOutcome ReadChunked(misc::tqBinInputStream& stream) {
  ReadOutcome r;
  tqTMesh<float> mesh(tqUnitsFactory::METRIC);
  Header header;
  try {
    cadcam::ParseSTLStream<FloatT, misc::tqBinInputStream, true, b2> reader(
        stream, mesh, &header, Handler(new interact::tqUpdateHandlerEmpty));
  } catch (const misc::tqException& e) {
    r.code = e.GetErrorCode();
    return r;
  }
  r.triangles = mesh.GetTriangles().size();
  for (const auto& p : mesh.GetPoints()) r.values.insert(r.values.end(), {p.x, p.y, p.z});
  for (const auto& t : mesh.GetTriangles()) r.values.insert(r.values.end(), {t.normal.x, t.normal.y, t.normal.z});
  return r;
}

// A stream that delivers in pieces reads as one that delivers all that is
// asked: the same mesh, and at the real end the same error (10012 at a
// facet boundary, 3501 inside a facet or the header).
TEST(BinaryStlReader, StreamsThatDeliverInPieces) {
  StlBytes many;
  for (int i = 0; i < 2500; ++i) many.Add(UnitFacet(0, 0, 1, static_cast<float>(2 * i)));
  const std::string file = many.Bytes();
  const struct {
    const char* what;
    std::string bytes;
    int code;  // of a stream that throws at its end
  } files[] = {
      {"2500 facets", file, 0},
      {"one facet", StlBytes().Add(UnitFacet()).Bytes(), 0},
      {"count 0", StlBytes().Bytes(), 0},
      {"ends between facets 1700 and 1701", file.substr(0, 84 + 50 * 1700), 10012},
      {"ends inside facet 1700", file.substr(0, 84 + 50 * 1700 + 7), 3501},
      {"ends inside the header", file.substr(0, 40), 3501},
      {"ends inside the count", file.substr(0, 82), 3501},
  };
  // 1 splits each float, 49 and 50 lie just below and at the size of a facet, and 84 ends with the
  // count. 49999 to 50001 straddle the 50000 bytes of 1000 facets, so a large read comes up one
  // byte short, exact or capped one byte later. The last delivers the whole file at once.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{49}, std::size_t{50}, std::size_t{84},
                                  std::size_t{4096}, std::size_t{8192}, std::size_t{49999}, std::size_t{50000},
                                  std::size_t{50001}, file.size()}) {
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(f.what) + ", " + std::to_string(chunk) + " bytes a read");
      std::istringstream whole(f.bytes);
      misc::tqStdInputStream reference(&whole);
      const ReadOutcome expected = ReadChunked<false>(reference);
      // Checks the reference against the table first; otherwise two reads that are wrong in the
      // same way would pass.
      ASSERT_EQ(expected.code, f.code);
      // A fresh stream for each read, since the position only moves forward.
      ChunkedStream pieces(f.bytes, chunk, false);
      const ReadOutcome got = ReadChunked<false>(pieces);
      EXPECT_EQ(got.code, expected.code);
      EXPECT_EQ(got.triangles, expected.triangles);
      EXPECT_EQ(got.values, expected.values);
      // A stream that delivers nothing at its end instead of throwing: a
      // valid file reads the same, data that ends early is a bad file.
      ChunkedStream quiet(f.bytes, chunk, true);
      const ReadOutcome quietly = ReadChunked<true>(quiet);
      // Without a throw at the end there is no 10012 to pass on, so the data ending after 1700
      // facets gives 3501 here, like the data cut inside a facet.
      EXPECT_EQ(quietly.code, f.code == 0 ? 0 : 3501);
      EXPECT_EQ(quietly.triangles, expected.triangles);
    }
  }
}

TEST(BinaryStlReader, BogusCountsAreRejectedWithoutHugeReservations) {
  const std::string oneFacet = StlBytes().Add(UnitFacet()).Bytes();
  // The first three sit at the limits of signed and unsigned 32 bits. 1431655766 * 3 is
  // 4294967298, which wraps to 2 in 32 bits, so a corner count worked out that narrowly would look
  // tiny. 100000 is an ordinary count that the single facet does not bear out.
  for (std::uint32_t count : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 1431655766u, 100000u}) {
    std::string bytes = oneFacet;
    std::memcpy(&bytes[80], &count, 4);
    EXPECT_TQ_THROW((ReadFromString<FloatT, true>(bytes)), cadcam::tqSTLParserException, 3501,
                    "Invalid .stl file format!");
    // A stream without a known length.
    const std::string path = tqtest::MakeTempDir("bogus") + "/b.stl";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    misc::tqBufferedBinaryIFStream stream(tqtest::U(path.c_str()), 4096, 1024);
    tqTMesh<float> mesh(tqUnitsFactory::METRIC);
    Header header;
    using Reader = cadcam::ParseSTLStream<FloatT, misc::tqBufferedBinaryIFStream, true, false>;
    // With no length to compare the count with, the error has to come from the data running out
    // after one facet, and it must be the same one.
    EXPECT_TQ_THROW(Reader(stream, mesh, &header, Handler(new interact::tqUpdateHandlerEmpty)),
                    cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
  }
}

TEST(StlFloat, ClampToSTLFloat) {
  struct Case {
    double in;
    float out;
  };
  // 1e39 does not fit a float and stops at 3e38, the largest value the reader accepts. 1e-40 would
  // be a subnormal float and becomes zero; the comparison does not tell +0 from -0, so the sign of
  // that zero is left open.
  for (const Case& c : {Case{1e39, 3e38f}, Case{-1e39, -3e38f}, Case{1e-40, 0.0f}, Case{-1e-40, 0.0f},
                        Case{1.5, 1.5f}, Case{std::numeric_limits<double>::infinity(), 3e38f},
                        Case{-std::numeric_limits<double>::infinity(), -3e38f}, Case{0.1, 0.1f}}) {
    EXPECT_EQ(cadcam::ClampToSTLFloat(c.in), c.out) << c.in;
  }
  EXPECT_TRUE(std::isnan(cadcam::ClampToSTLFloat(std::numeric_limits<double>::quiet_NaN())));
}

TEST(StlTranslator, ReadFacetStoresTheValuesInFileOrder) {
  StlFacet f{{1, 2, 3}, {{{4, 5, 6}, {7, 8, 9}, {10, 11, FloatFromBits(1u)}}}, 0};
  // Skips the 84 bytes before the first facet and takes its twelve floats, 48 bytes, without the
  // attribute word.
  const std::string bytes = StlBytes().Add(f).Bytes().substr(84, 48);
  std::istringstream in(bytes);
  tqTPoint3d<double> n, a, b, c;
  unsigned char scratch[48];
  EXPECT_TRUE(DoubleT::ReadFacet(in, n, a, b, c, scratch));
  EXPECT_EQ(n, tqTPoint3d<double>(1, 2, 3));
  EXPECT_EQ(a, tqTPoint3d<double>(4, 5, 6));
  EXPECT_EQ(b, tqTPoint3d<double>(7, 8, 9));
  // The smallest subnormal float is an ordinary number as a double, so it survives the widening.
  // The flush to zero belongs to the reading of a whole file, not to this step.
  EXPECT_EQ(c.z, static_cast<double>(FloatFromBits(1u))) << "no subnormal flush here";
}

TEST(StlTranslator, AssignmentsReturnTheObject) {
  FloatT a, b;
  // Comparing addresses shows that the result is a itself and not another object, as chained
  // assignments need.
  EXPECT_EQ(&(a = b), &a);
  EXPECT_EQ(&(a = std::move(b)), &a);
}

}  // namespace
