// Every row of the road from GetStreamer to a mesh, in this process: the
// plug-in loaded with dlopen as a host loads it, the stand-in reader library
// on the library path, a machine folder of fixtures in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "host/kdxreader/KDXReader.h"
#include "platform/module_loader.h"
#include "plugin/velnor.h"
#include "runtime/exception.h"
#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"
#include "tests/support/watchdog.h"

namespace {

using tqtest::AsciiSTL;
using tqtest::BinarySTL;
using tqtest::StlFacet;
using tqtest::UnitSquare;
using HeaderData = tqIMachineStream::HeaderData;
using MeshPtr = tqIMachineStream::MeshPtr;
using Units = measures::tqUnitsFactory::Units;

GetStreamerFunction Plugin() {
  static const misc::tqstring path = tqtest::U(TQ_VELNOR_LIBRARY);
  static tq::platform::ModuleHandle module = tq::platform::LoadModule(path.wstr());
  static GetStreamerFunction getStreamer =
      module
          ? reinterpret_cast<GetStreamerFunction>(tq::platform::FindModuleSymbol(module, kGetStreamerSymbol))
          : nullptr;
  return getStreamer;
}

// A tetrahedron in the stand-in KDX layout: 4 points, 4 triangles.
std::string TetrahedronKdx(const char* description = "part (converted from STL)") {
  KdxFileWriter kdx;
  kdx.Header(KdxFileWriter::MakeHeader(description, 4, 0, 4));
  kdx.Vector(0, 0, 0).Vector(10, 0, 0).Vector(0, 10, 0).Vector(0, 0, 10);
  kdx.Polygon(0, 2, 1).Polygon(0, 1, 3).Polygon(1, 2, 3).Polygon(0, 3, 2);
  return kdx.Bytes();
}

class GeometryRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Plugin(), nullptr) << "cannot load " TQ_VELNOR_LIBRARY;
    folder = tqtest::MakeTempDir("road");
    stream = Plugin()(tqtest::U((folder + "/Mill.xml").c_str()));
    ASSERT_FALSE(stream->GetListOfCustomFilesToSaveInPresentation().empty()) << "reader library not loaded";
    // Relative names must not find the machine folder's files by accident.
    elsewhere = std::filesystem::current_path();
    std::filesystem::current_path(tqtest::MakeTempDir("cwd"));
  }
  void TearDown() override {
    delete stream;
    if (!elsewhere.empty()) std::filesystem::current_path(elsewhere);
  }

  void Put(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(tqtest::WriteFile(folder + "/" + name, bytes)) << name;
  }
  MeshPtr Mesh(const char* name, misc::tqAutoPointer<HeaderData> header = misc::tqAutoPointer<HeaderData>(),
               Units units = measures::tqUnitsFactory::METRIC) {
    return stream->GetGeometryMesh(tqtest::U(name), units, header);
  }

  std::string folder;
  std::filesystem::path elsewhere;
  tqZelMachineStream* stream = nullptr;
};

TEST_F(GeometryRoad, StlFirstKdxSecond) {
  Put("base.stl", BinarySTL("binary square", UnitSquare()));
  Put("base.kdx", TetrahedronKdx());
  Put("part.kdx", TetrahedronKdx());
  struct Case {
    const char* name;
    std::size_t points, triangles;
  } cases[] = {{"base", 4, 2}, {"base.kdx", 4, 2}, {"part", 4, 4}, {"part.stl", 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr mesh = Mesh(c.name);
    EXPECT_EQ(mesh->GetPoints().size(), c.points);
    EXPECT_EQ(mesh->GetTriangles().size(), c.triangles);
  }
}

TEST_F(GeometryRoad, KdxMeshLeavesTheHeaderRecordAlone) {
  Put("part.kdx", TetrahedronKdx());
  misc::tqAutoPointer<HeaderData> header(new HeaderData());
  header->hasColor = true;
  std::memcpy(header->color, "abcd", 4);
  MeshPtr mesh = Mesh("part", header);
  EXPECT_EQ(mesh->GetTriangles().size(), 4u);
  EXPECT_TRUE(header->hasColor);
  EXPECT_EQ(std::memcmp(header->color, "abcd", 4), 0);
}

// A KDX file with no polygons whose bytes are also a one-facet binary STL:
// the empty KDX mesh sends the request down the STL road, which reads the
// same file as binary STL.
std::string EmptyKdxThatIsBinaryStl() {
  KDXHeader h{};
  std::strcpy(h.description, "no polygons");
  h.description[75] = 1;                                  // file bytes 80 to 83: an STL count of 1
  std::string bytes = KdxFileWriter().Header(h).Bytes();  // 113 bytes, ends with zeros
  const float rest[] = {1, 0, 1, 0, 0};                   // corner 1 y, z; corner 2
  std::string tail(reinterpret_cast<const char*>(rest), sizeof rest);
  bytes.append(tail.substr(1));  // the first byte of corner 1's y is the header's last zero
  bytes.append(2, '\0');         // attribute word: 134 bytes in all
  return bytes;
}

TEST_F(GeometryRoad, EmptyKdxMeshFallsBackToTheStlRoad) {
  const std::string dual = EmptyKdxThatIsBinaryStl();
  ASSERT_EQ(dual.size(), 134u);
  Put("dual.kdx", dual);
  MeshPtr mesh = Mesh("dual");
  ASSERT_EQ(mesh->GetTriangles().size(), 1u);
  EXPECT_EQ(mesh->GetBoundingBox().max.x, 1.0f);
  EXPECT_EQ(mesh->GetBoundingBox().max.y, 1.0f);

  // A plain KDX file without polygons is no valid binary STL: bytes follow
  // the (empty) facet list.
  Put("empty.kdx", KdxFileWriter().Header(KdxFileWriter::MakeHeader("empty", 0, 0, 0)).Bytes());
  EXPECT_TQ_THROW(Mesh("empty"), cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
  // So is one whose header read fails.
  Put("broken.kdx", KdxFileWriter().Fail().Bytes() + std::string(200, '\0'));
  EXPECT_TQ_THROW(Mesh("broken"), cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
}

TEST_F(GeometryRoad, FailuresOfTheStlRoad) {
  std::string truncated = BinarySTL("three facets promised", UnitSquare(), 3);
  Put("trailing.stl", BinarySTL("binary", UnitSquare()) + "x");
  Put("truncated.stl", truncated);
  EXPECT_TQ_THROW(Mesh("nothing"), tqmiscException, 3601, "The requested file couldn't be loaded!");
  EXPECT_TQ_THROW(Mesh("trailing"), cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
  // Data that stops between two facets ends with the stream's own 10012.
  EXPECT_TQ_THROW(Mesh("truncated"), tqmiscException, 10012, "Unexpected end of input stream!");

  // The geometry stream itself ends with 10012.
  misc::tqAutoPointer<misc::tqBinInputStream> bin = stream->GetGeometryStream(tqtest::U("truncated"));
  ASSERT_FALSE(bin.IsNull());
  std::string all(truncated.size() + 10, '\0');
  std::uint64_t n = all.size();
  bin->read(&all[0], n);
  EXPECT_EQ(n, truncated.size());
  n = 1;
  EXPECT_TQ_THROW(bin->read(&all[0], n), tqmiscException, 10012, "Unexpected end of input stream!");
}

// Binary files whose data ends before their count, through GetGeometryMesh:
// at a facet boundary the geometry stream's end-of-input error reaches the
// host; a facet cut short is a bad file.
TEST_F(GeometryRoad, BinaryDataEndingBeforeItsCount) {
  const std::vector<StlFacet> one = {UnitSquare()[0]};
  std::string bigEndian = BinarySTL("count written big-endian", one);
  const char countOfOne[4] = {0, 0, 0, 1};
  std::memcpy(&bigEndian[80], countOfOne, 4);
  std::vector<StlFacet> many;
  for (int i = 0; i < 250; ++i) many.push_back(UnitSquare()[i % 2]);
  const struct {
    const char* name;
    std::string bytes;
    bool atFacetBoundary;
  } cases[] = {
      {"two-promised", BinarySTL("count 2, one facet", one, 2), true},
      {"hundred-promised", BinarySTL("count 100, no facet", {}, 100), true},
      {"big-endian", bigEndian, true},
      {"many-promised", BinarySTL("count 300, 250 facets", many, 300), true},
      {"cut-facet", BinarySTL("count 2, one and a half facets", one, 2) + std::string(25, '\0'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(std::string(c.name) + ".stl", c.bytes);
    if (c.atFacetBoundary) {
      EXPECT_TQ_THROW(Mesh(c.name), tqmiscException, 10012, "Unexpected end of input stream!");
    } else {
      EXPECT_TQ_THROW(Mesh(c.name), cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
    }
  }
}

TEST_F(GeometryRoad, AsciiFileInTheMachineFolderIsRead) {
  // The file the policy located is read, not the bare name relative to the
  // current folder (which would fail with 2255).
  std::vector<StlFacet> facets = UnitSquare();
  facets[0].normal = {0, 0, 5};  // recomputed from the corners
  Put("table.stl", AsciiSTL("table", facets));
  misc::tqAutoPointer<HeaderData> header(new HeaderData());
  header->hasColor = header->hasMaterial = true;
  MeshPtr mesh = Mesh("table", header);
  EXPECT_EQ(mesh->GetPoints().size(), 4u);  // welded
  ASSERT_EQ(mesh->GetTriangles().size(), 2u);
  EXPECT_EQ(mesh->GetTriangles()[0].normal.z, 1.0f);
  EXPECT_FALSE(header->hasColor);
  EXPECT_TRUE(header->hasMaterial);
  EXPECT_TRUE(stream->GetGeometryStream(tqtest::U("table")).IsNull());
}

TEST_F(GeometryRoad, AsciiSyntaxErrorsCarryTheirThreeLineText) {
  Put("lf.stl", "solid x\nfacet normal 0 0 1\n outer  loop\n");
  Put("crlf.stl", "solid x\r\nfacet normal 0 0 1\r\n outer  loop\r\n");
  EXPECT_TQ_THROW(Mesh("lf"), misc::tqException, 0,
                  "\tUnexpected symbol at: 2:8\n Previous line: 'facet normal 0 0 1'\n"
                  " Current line: \" outer  \"\n");
  EXPECT_TQ_THROW(Mesh("crlf"), misc::tqException, 0,
                  "\tUnexpected symbol at: 2:8\n Previous line: 'facet normal 0 0 1\r'\n"
                  " Current line: \" outer  \"\n");
  // Cut off before any facet: not an STL file.
  Put("cut.stl", "solid x\n  facet normal 0 0 1\n    outer loop\n      vertex 0 0 0\n");
  EXPECT_TQ_THROW(Mesh("cut"), cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
}

TEST_F(GeometryRoad, UnitsLabelTheMeshAndScaleNothing) {
  Put("base.stl", BinarySTL("binary", UnitSquare()));
  Put("table.stl", AsciiSTL("table", UnitSquare()));
  Put("part.kdx", TetrahedronKdx());
  for (const char* name : {"base", "table", "part"}) {
    SCOPED_TRACE(name);
    for (Units units : {measures::tqUnitsFactory::METRIC, measures::tqUnitsFactory::INCH}) {
      MeshPtr mesh = Mesh(name, misc::tqAutoPointer<HeaderData>(), units);
      EXPECT_EQ(mesh->GetUnits(), units);
      EXPECT_EQ(mesh->GetBoundingBox().min.x, 0.0f);
      EXPECT_EQ(mesh->GetBoundingBox().max.y, std::string(name) == "part" ? 10.0f : 1.0f);
    }
  }
}

TEST_F(GeometryRoad, BinaryHeaderColourReachesTheCallersRecord) {
  Put("base.stl", BinarySTL("COLOR=\x10\x20\x30\x40,MATERIAL=abcdefghijkl", UnitSquare()));
  misc::tqAutoPointer<HeaderData> header(new HeaderData());
  MeshPtr mesh = Mesh("base", header);
  EXPECT_EQ(mesh->GetTriangles().size(), 2u);
  ASSERT_TRUE(header->hasColor);
  EXPECT_EQ(std::memcmp(header->color, "\x10\x20\x30\x40", 4), 0);
  ASSERT_TRUE(header->hasMaterial);
  EXPECT_EQ(std::memcmp(header->material, "abcdefghijkl", 12), 0);
  // Without a record the same mesh comes back.
  EXPECT_EQ(Mesh("base")->GetTriangles().size(), 2u);

  misc::tqAutoPointer<misc::tqBinInputStream> bin = stream->GetGeometryStream(tqtest::U("base"));
  ASSERT_FALSE(bin.IsNull());
  char first[6];
  std::uint64_t n = sizeof first;
  bin->read(first, n);
  EXPECT_EQ(std::string(first, n), "COLOR=");
}

// Names of the policy's KDX candidate that are no regular file: none reaches
// the reader (a blocking open of a FIFO would hang), and each ends where a
// missing file ends, on the STL road.
TEST_F(GeometryRoad, SpecialFilesNamedLikeGeometryEndOnTheStlRoad) {
  ASSERT_EQ(::mkfifo((folder + "/fifo.kdx").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", folder + "/device.kdx");
  std::filesystem::create_directory(folder + "/folder.kdx");
  for (const char* name : {"fifo", "device", "folder"}) {
    SCOPED_TRACE(name);
    std::future<MeshPtr> request = std::async(std::launch::async, [this, name] { return Mesh(name); });
    const std::string fifo = folder + "/" + name + ".kdx";
    if (!tqtest::FinishesInTime(request, name, [&fifo] { tqtest::VisitFifoAsWriter(fifo); })) continue;
    EXPECT_TQ_THROW(request.get(), tqmiscException, 3601, "The requested file couldn't be loaded!");
  }
}

// Exporters write upper-case extensions; a name finds such a file when the
// exact candidate is missing, and reads it by its own road.
TEST_F(GeometryRoad, UpperCaseExtensionsAreFound) {
  Put("BASE.STL", BinarySTL("binary square", UnitSquare()));
  Put("Table.Stl", AsciiSTL("table", UnitSquare()));
  Put("PART.KDX", TetrahedronKdx());
  struct Case {
    const char* name;
    std::size_t triangles;
    float maxY;
  } cases[] = {{"BASE", 2, 1.0f}, {"Table.stl", 2, 1.0f}, {"PART", 4, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr mesh = Mesh(c.name);
    EXPECT_EQ(mesh->GetTriangles().size(), c.triangles);
    EXPECT_EQ(mesh->GetBoundingBox().max.y, c.maxY);
  }
  // The case of the name itself is kept.
  EXPECT_TQ_THROW(Mesh("base"), tqmiscException, 3601, "The requested file couldn't be loaded!");
  EXPECT_FALSE(stream->IsGeometryEmpty(tqtest::U("BASE")));
  EXPECT_TRUE(stream->IsGeometryEmpty(tqtest::U("base")));
}

}  // namespace
