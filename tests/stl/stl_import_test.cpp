/*
 * Checks reading STL data into a mesh through the stream, file and copying entry points, for float
 * and double. The bytes are mostly built from a unit square of two facets and read from a string
 * stream, a wrapped stream or a temporary file; then mesh, header record and error code are
 * compared with what the bytes call for. Normals that point down in the input show whether they
 * were kept or recomputed, and the point count shows whether corners were welded. Cut, overlong,
 * empty and failing inputs check where a read stops and what it leaves in the mesh.
 */
#include "stl/stl_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "runtime/exception.h"
#include "services/streams/std_input_stream.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"

namespace {

using tqtest::AsciiSTL;
using tqtest::BinarySTL;
using tqtest::StlFacet;
using tqtest::UnitSquare;

template <class T>
using Mesh = cadcam::tqTMesh<T>;
template <class T>
using Header = cadcam::STLHeaderData<T>;

constexpr auto kMetric = measures::tqUnitsFactory::METRIC;

// The unit square with its file normals pointing down: kept with b1, turned
// up (recomputed) without.
std::vector<StlFacet> DownSquare() {
  std::vector<StlFacet> facets = UnitSquare();
  for (StlFacet& f : facets) f.normal = {0, 0, -1};
  return facets;
}

// Packs value type, stream type and two flags into one type, because a typed test receives a
// single type parameter. b1 true keeps the normals of the file, b2 true welds equal corners.
template <class T, class S, bool b1, bool b2>
struct Member {
  using Value = T;
  using Stream = S;
  static constexpr bool keepNormals = b1;
  static constexpr bool weld = b2;
};

// One byte source of each kind over the same bytes.
template <class S>
struct Source;
template <>
struct Source<std::istream> {
  // The unnamed second parameter gives the three specialisations the same constructor call, so the
  // test can write Source<S>(bytes, dir) whatever S is.
  explicit Source(const std::string& bytes, const std::string&) : raw(bytes) {}
  std::istream& Get() { return raw; }
  std::istringstream raw;
};
template <>
struct Source<misc::tqBinInputStream> {
  explicit Source(const std::string& bytes, const std::string&) : raw(bytes), stream(&raw) {}
  misc::tqBinInputStream& Get() { return stream; }
  // Must stay declared before stream: members are initialised in declaration order, and stream is
  // given the address of raw.
  std::istringstream raw;
  misc::tqStdInputStream stream;
};
template <>
struct Source<misc::tqBufferedBinaryIFStream> {
  // The comma expression writes the file and then yields its path, so the file is there before
  // stream is constructed on it. This depends on path being declared before stream.
  Source(const std::string& bytes, const std::string& dir)
      : path((tqtest::WriteFile(dir + "/src.stl", bytes), dir + "/src.stl")),
        stream(tqtest::U(path.c_str()), 4096, 1024) {}
  misc::tqBufferedBinaryIFStream& Get() { return stream; }
  std::string path;
  misc::tqBufferedBinaryIFStream stream;
};

template <class M>
class StlReadMembers : public ::testing::Test {};

// Gives the four flag combinations for one value type and one stream type. The six uses below make
// 24 types, and the typed test is instantiated for each of them.
#define TQ_MEMBERS_OF(T, S) \
  Member<T, S, true, true>, Member<T, S, true, false>, Member<T, S, false, true>, Member<T, S, false, false>
using AllMembers =
    ::testing::Types<TQ_MEMBERS_OF(float, std::istream), TQ_MEMBERS_OF(float, misc::tqBinInputStream),
                     TQ_MEMBERS_OF(float, misc::tqBufferedBinaryIFStream),
                     TQ_MEMBERS_OF(double, std::istream), TQ_MEMBERS_OF(double, misc::tqBinInputStream),
                     TQ_MEMBERS_OF(double, misc::tqBufferedBinaryIFStream)>;
#undef TQ_MEMBERS_OF
TYPED_TEST_SUITE(StlReadMembers, AllMembers);

// Every member reads both formats through ReadSTLStream and binary through
// its ReadBinarySTL member, with its own normal rule and weld.
TYPED_TEST(StlReadMembers, ReadBothFormatsWithTheirFlags) {
  using T = typename TypeParam::Value;
  using S = typename TypeParam::Stream;
  const std::string dir = tqtest::MakeTempDir("members");
  // Two triangles with a common edge have 4 distinct corners but 6 corner entries, so the number
  // of points tells whether welding took place.
  const std::size_t points = TypeParam::weld ? 4u : 6u;
  // The input says -1 while the order of the corners gives +1, so the sign tells a kept normal
  // from a recomputed one.
  const T normalZ = TypeParam::keepNormals ? T(-1) : T(1);
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    const std::string bytes = binary ? BinarySTL("COLOR=abcd", DownSquare()) : AsciiSTL("s", DownSquare());
    Source<S> source(bytes, dir);
    Mesh<T> mesh(kMetric);
    Header<T> header;
    // Both flags start as true, so that a reader which clears a flag can be told from one which
    // leaves it alone.
    header.hasColor = true;
    header.hasMaterial = true;
    // Here the two flags are run-time arguments and binary names the format. ReadBinarySTL further
    // down takes the same flags as template arguments.
    cadcam::ReadSTLStream<T, S>(source.Get(), mesh, &header, cadcam::STLUpdateHandler(),
                                TypeParam::keepNormals, TypeParam::weld, binary);
    EXPECT_EQ(mesh.GetPoints().size(), points);
    ASSERT_EQ(mesh.GetTriangles().size(), 2u);
    EXPECT_EQ(mesh.GetTriangles()[1].normal.z, normalZ);
    EXPECT_EQ(header.hasColor, binary);      // ASCII clears it, binary finds it
    EXPECT_EQ(header.hasMaterial, !binary);  // binary: no material field; ASCII keeps it
  }
  // The source of the loop is destroyed by now, so the buffered variant can write src.stl again
  // without touching a file still in use.
  Source<S> source(BinarySTL("plain", DownSquare()), dir);
  Mesh<T> mesh(kMetric);
  Header<T> header;
  cadcam::ReadBinarySTL<T, S, TypeParam::keepNormals, TypeParam::weld>(
      source.Get(), mesh, &header, cadcam::STLUpdateHandler(new interact::tqUpdateHandlerEmpty()));
  EXPECT_EQ(mesh.GetPoints().size(), points);
  EXPECT_FALSE(header.hasColor);
}

class StlReadFiles : public ::testing::Test {
 protected:
  // A failed write is reported but does not stop the test; the path is returned either way.
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(tqtest::WriteFile(path, bytes));
    return path;
  }
  misc::tqFileName Name(const std::string& name) const {
    return misc::tqFileName(tqtest::U((dir + "/" + name).c_str()), false);
  }
  std::string dir = tqtest::MakeTempDir("stl-read");
};

TEST_F(StlReadFiles, ReadSTLFileFailuresAndEmptyFiles) {
  Put("empty.stl", "");
  Put("trailing.stl", BinarySTL("binary", UnitSquare()) + "x");
  Put("short-trailing.stl", BinarySTL("binary", {UnitSquare()[0]}) + "x");
  // One mesh and one record serve all steps, so their order matters: the mesh is still empty after
  // the refused files, holds one triangle after short-trailing.stl and must keep it through
  // empty.stl.
  Mesh<float> mesh(kMetric);
  Header<float> header;
  // A missing file and a folder are errors here, unlike in detection by file name, which answers
  // binary for both.
  EXPECT_TQ_THROW(cadcam::ReadSTLFile(Name("missing.stl"), mesh, &header, true, false, true, nullptr),
                  cadcam::tqSTLParserException, 2255, "File not found !");
  EXPECT_TQ_THROW(cadcam::ReadSTLFile(misc::tqFileName(tqtest::U(dir.c_str()), false), mesh, &header, true,
                                      false, true, nullptr),
                  cadcam::tqSTLParserException, 2255, "File not found !");
  EXPECT_TQ_THROW(cadcam::ReadSTLFile(Name("trailing.stl"), mesh, &header, true, false, true, nullptr),
                  cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
  // The 185 bytes of trailing.stl are refused before a facet is stored.
  EXPECT_TRUE(mesh.GetTriangles().empty());

  // Below 160 bytes the size rule does not apply.
  cadcam::ReadSTLFile(Name("short-trailing.stl"), mesh, &header, true, false, true, nullptr);
  EXPECT_EQ(mesh.GetTriangles().size(), 1u);
  // An empty file leaves mesh and record as they were.
  header.hasColor = true;
  cadcam::ReadSTLFile(Name("empty.stl"), mesh, &header, true, false, true, nullptr);
  EXPECT_EQ(mesh.GetTriangles().size(), 1u);
  EXPECT_TRUE(header.hasColor);
}

// Covers the call with a path string, with a file name, and with a header record added. The first
// flag keeps the normals of the file and the third welds: false and false give 6 points and a
// normal turned up to 1, true and true give 4 points and -1.
TEST_F(StlReadFiles, ReadSTLFileForms) {
  Put("a.stl", AsciiSTL("a", DownSquare()));
  Put("b.stl", BinarySTL("COLOR=wxyz", DownSquare()));
  Mesh<double> ascii(kMetric);
  cadcam::ReadSTLFile(tqtest::U((dir + "/a.stl").c_str()), ascii, false, true, false, nullptr);
  EXPECT_EQ(ascii.GetPoints().size(), 6u);
  EXPECT_EQ(ascii.GetTriangles()[0].normal.z, 1.0);
  Mesh<float> binary(kMetric);
  cadcam::ReadSTLFile(Name("b.stl"), binary, true, false, true, nullptr);
  EXPECT_EQ(binary.GetPoints().size(), 4u);
  EXPECT_EQ(binary.GetTriangles()[0].normal.z, -1.0f);
  Header<float> header;
  cadcam::ReadSTLFile(Name("b.stl"), binary, &header, true, false, true, nullptr);
  ASSERT_TRUE(header.hasColor);
  // The colour is compared as four raw bytes, so nothing here relies on a terminating zero.
  EXPECT_EQ(std::memcmp(header.color, "wxyz", 4), 0);
}

TEST_F(StlReadFiles, AFileOfFourGigabytesIsNotTakenForAnEmptyOne) {
  // Sparse, exactly 2^32 bytes: its low 32 bits say 0, which would skip the
  // read and report success. Its real size fails the size rule.
  const std::string path = Put("four.stl", BinarySTL("binary", UnitSquare()));
  // The count of 2 asks for 184 bytes while the file now has 2^32; the part behind the facets is a
  // hole that reads as zeros.
  ASSERT_EQ(truncate(path.c_str(), std::int64_t{1} << 32), 0);
  Mesh<float> mesh(kMetric);
  EXPECT_TQ_THROW(cadcam::ReadSTLFile(Name("four.stl"), mesh, true, false, true, nullptr),
                  cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
}

TEST_F(StlReadFiles, ProgressArrivesInPercentAndCancelStops) {
  Put("a.stl", AsciiSTL("a", UnitSquare()));
  Put("b.stl", BinarySTL("b", UnitSquare()));
  for (const char* name : {"a.stl", "b.stl"}) {
    SCOPED_TRACE(name);
    // Kept as a raw pointer beside handler, which lives for the whole loop body: the test looks at
    // the recorded values after the first read and sets cancel before the second.
    auto* recorder = new tqtest::RecordingHandler;
    const cadcam::STLUpdateHandler handler(recorder);
    Mesh<float> mesh(kMetric);
    cadcam::ReadSTLFile(Name(name), mesh, false, false, true, handler);
    const std::vector<double> values = recorder->Progress();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100.0);
    // Equal neighbours are allowed; a step backwards fails.
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_LE(values[i - 1], values[i]) << i;

    // The same file is read again into the same mesh, now with a handler that asks to stop. The
    // read has to end with error 6000 and not return normally.
    recorder->cancel = true;
    EXPECT_TQ_THROW(cadcam::ReadSTLFile(Name(name), mesh, false, false, true, handler), tqmiscException, 6000,
                    "USER_BREAK");
  }
}

// Serves its bytes, then fails with the given error instead of reporting the end.
class FailingAfterItsBytes : public misc::tqBinInputStream {
 public:
  FailingAfterItsBytes(std::string bytes, int code) : bytes(std::move(bytes)), code(code) {}
  using misc::tqBinInputStream::read;
  // count is the wanted length on entry and the delivered length on return. A request beyond the
  // remaining bytes is shortened without an error, and the next call throws code. The using
  // declaration above keeps the read overloads of the base class visible, which this override
  // would otherwise hide by name.
  void read(void* buffer, std::uint64_t& count) override {
    if (at == bytes.size()) throw tqmiscException(code);
    count = std::min<std::uint64_t>(count, bytes.size() - at);
    std::memcpy(buffer, bytes.data() + at, static_cast<std::size_t>(count));
    at += static_cast<std::size_t>(count);
  }

 private:
  std::string bytes;
  int code;
  // Number of bytes already served. It cannot pass bytes.size(), because count is cut to the
  // remainder before it is added.
  std::size_t at = 0;
};

// Only the end of the input ends the trailing-byte check quietly; any other
// failure of the stream there reaches the caller.
TEST(StlRead, BinaryToTheEndPassesOtherStreamErrors) {
  const std::string exact = BinarySTL("binary", UnitSquare());
  Mesh<float> mesh(kMetric);
  Header<float> header;
  // 10012 is the code that the check takes for the end of the input. It is thrown once the 184
  // bytes have been delivered, so the facets are complete and just the look for a trailing byte
  // meets it.
  FailingAfterItsBytes ended(exact, 10012);
  cadcam::ReadBinarySTLToEnd(ended, mesh, &header);
  EXPECT_EQ(mesh.GetTriangles().size(), 2u);
  // 3601 at the same place must come through unchanged, neither taken for the end nor turned into
  // 3501.
  FailingAfterItsBytes broken(exact, 3601);
  EXPECT_TQ_THROW(cadcam::ReadBinarySTLToEnd(broken, mesh, &header), tqmiscException, 3601,
                  "The requested file couldn't be loaded!");
}

TEST(StlRead, BinaryToTheEndOfTheStream) {
  const std::string exact = BinarySTL("binary", UnitSquare());
  {
    std::istringstream raw(exact);
    misc::tqStdInputStream stream(&raw);
    Mesh<float> mesh(kMetric);
    Header<float> header;
    cadcam::ReadBinarySTLToEnd(stream, mesh, &header);
    EXPECT_EQ(mesh.GetPoints().size(), 4u);
  }
  {
    // The facets are read first and the surplus byte is looked for afterwards, so the mesh is
    // already filled when 3501 is thrown. ReadSTLFile differs: it refuses such a file by its size
    // and leaves the mesh empty.
    std::istringstream raw(exact + "x");
    misc::tqStdInputStream stream(&raw);
    Mesh<double> mesh(kMetric);
    Header<double> header;
    EXPECT_TQ_THROW(cadcam::ReadBinarySTLToEnd(stream, mesh, &header), cadcam::tqSTLParserException, 3501,
                    "Invalid .stl file format!");
    EXPECT_EQ(mesh.GetTriangles().size(), 2u);  // read before the check
  }
  {
    std::istringstream raw(exact + "x");
    misc::tqStdInputStream stream(&raw);
    Mesh<float> mesh(kMetric);
    Header<float> header;
    cadcam::ReadBinarySTL(stream, mesh, &header);  // no end check
    EXPECT_EQ(mesh.GetTriangles().size(), 2u);
  }
}

// ReadSTL finds the format itself, so no case names one. No bytes at all count as binary without
// facets, while abc is refused as too short. The 185 bytes with a surplus x are refused as well.
TEST(StlRead, FromAStandardStreamCopy) {
  struct Case {
    const char* name;
    std::string bytes;
    // Compared only when code is 0.
    std::size_t triangles;
    int code;  // 0: no error
  } cases[] = {
      {"empty source: binary, no facets", "", 0, 0},
      {"ascii", AsciiSTL("s", UnitSquare()), 2, 0},
      {"binary", BinarySTL("b", UnitSquare()), 2, 0},
      {"binary with a trailing byte", BinarySTL("b", UnitSquare()) + "x", 0, 3501},
      {"too short", "abc", 0, 3501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream source(c.bytes);
    Mesh<float> mesh(kMetric);
    Header<float> header;
    if (c.code) {
      EXPECT_TQ_THROW(cadcam::ReadSTL(source, mesh, &header, true, false, true, nullptr),
                      cadcam::tqSTLParserException, c.code, "Invalid .stl file format!");
    } else {
      cadcam::ReadSTL(source, mesh, &header, true, false, true, nullptr);
      EXPECT_EQ(mesh.GetTriangles().size(), c.triangles);
    }
  }
  // Only what is left in the source's buffer is read.
  std::istringstream source("skip" + AsciiSTL("s", UnitSquare()));
  // The source now stands at the s of solid. Six points show that the text was read from there
  // without welding, and afterwards the source has to be used up.
  source.ignore(4);
  Mesh<double> mesh(kMetric);
  Header<double> header;
  cadcam::ReadSTL(source, mesh, &header, true, false, false, nullptr);
  EXPECT_EQ(mesh.GetPoints().size(), 6u);
  EXPECT_TRUE(source.eof() || source.peek() == EOF);
}

}  // namespace

namespace {

// Every truncation of a valid file, binary and ASCII, through the stream and
// the file entry points: a mesh or one of the reader's own failures, nothing
// else (no crash, no foreign exception), and never more facets than the file.
TEST(StlRead, EveryTruncationReadsOrFailsCleanly) {
  const std::string dir = tqtest::MakeTempDir("truncations");
  const std::string path = dir + "/cut.stl";
  // Built once; the file behind it is overwritten for each length.
  const misc::tqFileName name(tqtest::U(path.c_str()), false);
  for (const std::string& full :
       {BinarySTL("COLOR=abcd,MATERIAL=0123456789ab", UnitSquare()), AsciiSTL("square", UnitSquare())}) {
    // The full length is included, so the 184-byte binary gives 185 cuts. They fall inside the
    // header, the count, the normals and the corners, and in the text inside words and numbers.
    for (std::size_t length = 0; length <= full.size(); ++length) {
      SCOPED_TRACE(length);
      const std::string cut = full.substr(0, length);
      ASSERT_TRUE(tqtest::WriteFile(path, cut));
      // Road 0 reads from a stream and keeps the normals, road 1 reads the file by name and
      // recomputes them.
      for (int road = 0; road < 2; ++road) {
        // New for each read, so the limit of 2 triangles below concerns this cut alone.
        Mesh<float> mesh(kMetric);
        Header<float> header;
        try {
          if (road == 0) {
            std::istringstream source(cut);
            cadcam::ReadSTL(source, mesh, &header, true, false, true, nullptr);
          } else {
            cadcam::ReadSTLFile(name, mesh, &header, false, false, true, nullptr);
          }
          EXPECT_LE(mesh.GetTriangles().size(), 2u);
        } catch (const misc::tqException& e) {
          const int code = e.GetErrorCode();
          // Code 0 is accepted beside 3501. An exception that is not a misc::tqException is not
          // caught above and fails the test.
          EXPECT_TRUE(code == 3501 || code == 0) << "road " << road << ": code " << code;
        }
      }
    }
  }
}

}  // namespace
