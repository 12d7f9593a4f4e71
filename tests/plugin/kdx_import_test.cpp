/*
 * Runs ReadKdxMeshFile on small KDX files that KdxFileWriter builds and saves in a temporary
 * folder, then checks the resulting mesh. The reader library is loaded once for the suite and its
 * resolved operations are shared, while each test gets its own folder. Damaged files must give an
 * empty mesh that still carries the requested units, whereas oversized coordinates must throw. On
 * both paths the reader object must be gone afterwards.
 */
#include "plugin/kdx_import.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <future>
#include <limits>
#include <string>

#include "host/kdxreader/KDXReader.h"
#include "platform/module_loader.h"
#include "runtime/exception.h"
#include "tests/support/tq_test.h"
#include "tests/support/watchdog.h"

namespace {

using detail::KdxReader;
using detail::KdxReaderApi;
using measures::tqUnitsFactory;

constexpr const char* kMarker = "part (converted from STL) v2";

class KdxImportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that the handle ends in TearDownTestSuite and not during static
    // destruction; api is resolved from it and is used only between the two.
    module =
        new tq::platform::ModuleHandle(tq::platform::LoadModule(tqtest::U(TQ_KDX_READER_LIBRARY).view()));
    ASSERT_TRUE(*module);
    ASSERT_TRUE(detail::ResolveKdxReaderApi(*module, api));
  }
  static void TearDownTestSuite() {
    delete module;
    module = nullptr;
  }
  void SetUp() override { dir = tqtest::MakeTempDir("kdx"); }

  // Numbers the files so that several reads in one test don't overwrite each other. It returns a
  // value, so it can't use ASSERT macros. The live count is checked while the mesh still exists,
  // so the mesh can't be what keeps a reader alive.
  detail::KdxMeshPtr Read(const KdxFileWriter& file, tqUnitsFactory::Units units = tqUnitsFactory::METRIC) {
    const std::string path = dir + "/f" + std::to_string(files++) + ".kdx";
    EXPECT_TRUE(file.Save(path));
    detail::KdxMeshPtr mesh = detail::ReadKdxMeshFile(api, tqtest::U(path.c_str()), units);
    EXPECT_EQ(KdxReader::LiveCount(), 0) << "the reader object outlived the import";
    return mesh;
  }

  // Header, three vertices of the unit triangle, three normals.
  static KdxFileWriter Triangle(const char* description, std::uint32_t polygons = 1) {
    KdxFileWriter w;
    // The polygon count is only a claim; callers append the records themselves and may announce
    // more than they supply.
    w.Header(KdxFileWriter::MakeHeader(description, 3, 3, polygons));
    w.Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0);
    // The second and third normals have unit length (0.36 + 0.64 = 1) but differ from the face
    // normal (0, 0, 1), so a test can tell which one an index reached.
    w.Vector(0, 0, 1).Vector(0, 0.6f, 0.8f).Vector(0.6f, 0, 0.8f);
    return w;
  }

  static void ExpectEmpty(const detail::KdxMeshPtr& mesh, const char* what,
                          tqUnitsFactory::Units units = tqUnitsFactory::METRIC) {
    ASSERT_FALSE(mesh.IsNull()) << what;
    EXPECT_TRUE(mesh->GetPoints().empty()) << what;
    EXPECT_TRUE(mesh->GetTriangles().empty()) << what;
    EXPECT_EQ(mesh->GetUnits(), units) << what;
  }

  static tq::platform::ModuleHandle* module;
  static KdxReaderApi api;
  std::string dir;
  int files = 0;
};

tq::platform::ModuleHandle* KdxImportTest::module = nullptr;
KdxReaderApi KdxImportTest::api{};

TEST_F(KdxImportTest, TriangleWithMarkerHasFaceNormalOnly) {
  KdxFileWriter file = Triangle(kMarker);
  file.Polygon(0, 1, 2, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);  // normal indices unused with the marker
  const detail::KdxMeshPtr mesh = Read(file, tqUnitsFactory::INCH);
  ASSERT_EQ(mesh->GetPoints().size(), 3u);
  ASSERT_EQ(mesh->GetTriangles().size(), 1u);
  EXPECT_EQ(mesh->GetUnits(), tqUnitsFactory::INCH);
  const auto& t = mesh->GetTriangles()[0];
  // Follows from the corner order: (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
  EXPECT_EQ(t.normal, cadcam::tqTPoint3d<float>(0, 0, 1));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(t.normalIndex[k], -1);
  EXPECT_TRUE(mesh->GetNormals().empty());
  // Coordinates come back unscaled although INCH was requested: the units are recorded, not
  // applied.
  EXPECT_EQ(mesh->GetTrianglePoint(0, 0), cadcam::tqTPoint3d<float>(0, 0, 0));
  EXPECT_EQ(mesh->GetTrianglePoint(0, 1), cadcam::tqTPoint3d<float>(1, 0, 0));
  EXPECT_EQ(mesh->GetTrianglePoint(0, 2), cadcam::tqTPoint3d<float>(0, 1, 0));
}

TEST_F(KdxImportTest, WithoutMarkerTheNormalsBecomeVertexNormals) {
  // The marker is exact and case-sensitive.
  for (const char* description : {"plain part", "part (Converted from STL)"}) {
    KdxFileWriter file = Triangle(description);
    // Reversed normal indices: corner 0 must get the third normal and corner 2 the first, which an
    // import that ignored the indices would get wrong.
    file.Polygon(0, 1, 2, 2, 1, 0);
    const detail::KdxMeshPtr mesh = Read(file);
    ASSERT_EQ(mesh->GetTriangles().size(), 1u) << description;
    const auto& t = mesh->GetTriangles()[0];
    EXPECT_EQ(t.normal, cadcam::tqTPoint3d<float>(0, 0, 1)) << description;
    ASSERT_EQ(mesh->GetNormals().size(), 3u) << description;
    ASSERT_GE(t.normalIndex[0], 0) << description;
    EXPECT_EQ(mesh->GetNormals()[t.normalIndex[0]], cadcam::tqTPoint3d<float>(0.6f, 0, 0.8f)) << description;
    EXPECT_EQ(mesh->GetNormals()[t.normalIndex[2]], cadcam::tqTPoint3d<float>(0, 0, 1)) << description;
  }
}

TEST_F(KdxImportTest, MarkerCountsAnywhereInTheFullDescription) {
  // 80 bytes without a zero byte, the marker at the very end.
  std::string text(60, 'a');
  // 60 + 20 characters fill the field, leaving no room for a terminator, so the search has to stop
  // at the field's end.
  text += "(converted from STL)";
  ASSERT_EQ(text.size(), 80u);
  KDXHeader header = KdxFileWriter::MakeHeader("", 3, 3, 1);
  for (int i = 0; i < 80; ++i) header.description[i] = text[i];
  KdxFileWriter file;
  file.Header(header).Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0);
  file.Vector(0, 0, 1).Vector(0, 0, 1).Vector(0, 0, 1).Polygon(0, 1, 2);
  const detail::KdxMeshPtr mesh = Read(file);
  ASSERT_EQ(mesh->GetTriangles().size(), 1u);
  EXPECT_TRUE(mesh->GetNormals().empty());

  // Text after a zero byte is not part of the description.
  KDXHeader cut = KdxFileWriter::MakeHeader("part", 3, 3, 1);
  const char* marker = "(converted from STL)";
  // "part" ends at byte 4 and the marker starts at byte 10, behind the zero.
  for (int i = 0; marker[i]; ++i) cut.description[10 + i] = marker[i];
  KdxFileWriter cutFile;
  cutFile.Header(cut).Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0);
  cutFile.Vector(0, 0, 1).Vector(0, 0, 1).Vector(0, 0, 1).Polygon(0, 1, 2);
  // Three normals show that the marker went unseen. They are equal in the file, yet none is merged
  // away.
  EXPECT_EQ(Read(cutFile)->GetNormals().size(), 3u);
}

TEST_F(KdxImportTest, ReaderFailuresGiveAnEmptyMesh) {
  struct Case {
    const char* what;
    KdxFileWriter file;
  };
  KdxFileWriter fourthOfFiveVertices;
  fourthOfFiveVertices.Header(KdxFileWriter::MakeHeader("", 5, 0, 1));
  // The polygon needs only the three vertices before the failure, so an empty mesh shows that one
  // failed vertex read abandons the whole import.
  fourthOfFiveVertices.Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0).Fail().Vector(1, 1, 0).Polygon(0, 1,
                                                                                                      2);
  KdxFileWriter polygonFails = Triangle(kMarker, 3);
  // Two good polygons precede the failure and must be discarded with it.
  polygonFails.Polygon(0, 1, 2).Polygon(0, 1, 2).Fail();
  KdxFileWriter vertexIndexOut = Triangle(kMarker);
  // With three vertices the valid indices are 0 to 2, so 3 is the first one outside.
  vertexIndexOut.Polygon(0, 1, 3);
  KdxFileWriter normalIndexOut = Triangle("plain");
  normalIndexOut.Polygon(0, 1, 2, 0, 1, 3);
  KdxFileWriter unsetNormals = Triangle("plain");
  // The same indices are accepted when the marker is present, because the normals are not
  // consulted then.
  unsetNormals.Polygon(0, 1, 2, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
  KdxFileWriter fewerVerticesThanClaimed;
  // Claims 4294967295 vertices but supplies one.
  fewerVerticesThanClaimed.Header(KdxFileWriter::MakeHeader("", 0xFFFFFFFFu, 0, 1)).Vector(0, 0, 0);
  KdxFileWriter noPolygons = Triangle(kMarker, 0);
  KdxFileWriter nothing;
  nothing.Header(KdxFileWriter::MakeHeader(kMarker, 0, 0, 0));
  KdxFileWriter degenerate;
  degenerate.Header(KdxFileWriter::MakeHeader(kMarker, 3, 0, 1));
  // Corners 0 and 2 are 5e-7 apart: the area is not exactly zero, but the triangle still counts as
  // degenerate.
  degenerate.Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 0, 5e-7f).Polygon(0, 1, 2);

  const Case cases[] = {
      {"no signature", KdxFileWriter("XXXX")},
      {"header read fails", KdxFileWriter().Fail()},
      {"fourth of five vertex reads fails", fourthOfFiveVertices},
      {"third polygon read fails", polygonFails},
      {"vertex index out of range", vertexIndexOut},
      {"normal index out of range", normalIndexOut},
      {"normal indices left unset", unsetNormals},
      {"vertex count far beyond the file", fewerVerticesThanClaimed},
      {"no polygons", noPolygons},
      {"no vertices, no polygons", nothing},
      {"only a degenerate triangle", degenerate},
  };
  // INCH is not the helpers' default, so this shows that the requested units survive a failure.
  for (const Case& c : cases) ExpectEmpty(Read(c.file, tqUnitsFactory::INCH), c.what, tqUnitsFactory::INCH);

  const detail::KdxMeshPtr missing =
      detail::ReadKdxMeshFile(api, tqtest::U((dir + "/missing.kdx").c_str()), tqUnitsFactory::METRIC);
  ExpectEmpty(missing, "missing file");
  EXPECT_EQ(KdxReader::LiveCount(), 0);
}

TEST_F(KdxImportTest, EveryTruncationGivesAnEmptyMesh) {
  KdxFileWriter full = Triangle("plain");
  full.Polygon(0, 1, 2);
  const std::string bytes = full.Bytes();
  // Covers each proper prefix, from the empty file to one byte short.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    ExpectEmpty(Read(KdxFileWriter(bytes.substr(0, length))), ("length " + std::to_string(length)).c_str());
  }
  // The uncut file does import, so the empty meshes above come from the cuts alone.
  EXPECT_EQ(Read(full)->GetTriangles().size(), 1u);
}

// Unlike a failed vertex or polygon read, a failed normal read is not fatal. The header promises
// five normals, the third read fails, and the import goes on to the polygon.
TEST_F(KdxImportTest, FailedNormalReadOnlyEndsTheNormalList) {
  KdxFileWriter file;
  file.Header(KdxFileWriter::MakeHeader("plain", 3, 5, 1));
  file.Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0);
  file.Vector(0, 0, 1).Vector(0, 1, 0).Fail();
  file.Polygon(0, 1, 2, 0, 1, 2);  // index 2 is the record the failed read left
  const detail::KdxMeshPtr mesh = Read(file);
  ASSERT_EQ(mesh->GetTriangles().size(), 1u);
  const auto& t = mesh->GetTriangles()[0];
  ASSERT_EQ(mesh->GetNormals().size(), 3u);
  // The third entry repeats the second normal: the failed read's record still holds the previous
  // values and stays in the list.
  EXPECT_EQ(mesh->GetNormals()[t.normalIndex[2]], cadcam::tqTPoint3d<float>(0, 1, 0));
}

TEST_F(KdxImportTest, PolygonsAreWeldedAndDegenerateOnesDropped) {
  KdxFileWriter file;
  file.Header(KdxFileWriter::MakeHeader(kMarker, 4, 0, 3));
  file.Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0).Vector(1, 1, 0);
  // The first two triangles share the edge 1-2, so their six corners weld to four points. The
  // third uses vertex 0 twice and is dropped.
  file.Polygon(0, 1, 2).Polygon(1, 3, 2).Polygon(0, 0, 1);
  const detail::KdxMeshPtr mesh = Read(file);
  EXPECT_EQ(mesh->GetPoints().size(), 4u);
  EXPECT_EQ(mesh->GetTriangles().size(), 2u);
}

TEST_F(KdxImportTest, CoordinatesBeyondTheLimitThrow3514) {
  // 3.1e38 is still a finite float (the maximum is about 3.4e38), so the limit is tighter than the
  // type's range. Negative infinity covers the other sign.
  for (const float bad : {3.1e38f, -std::numeric_limits<float>::infinity()}) {
    KdxFileWriter file;
    file.Header(KdxFileWriter::MakeHeader(kMarker, 3, 0, 1));
    file.Vector(0, 0, 0).Vector(bad, 0, 0).Vector(0, 1, 0).Polygon(0, 1, 2);
    const std::string path = dir + "/big" + std::to_string(files++) + ".kdx";
    ASSERT_TRUE(file.Save(path));
    EXPECT_TQ_THROW(detail::ReadKdxMeshFile(api, tqtest::U(path.c_str()), tqUnitsFactory::METRIC),
                    misc::tqException, 3514, "Operation failed because meshes have infinity points");
    EXPECT_EQ(KdxReader::LiveCount(), 0) << "the reader object survived the exception";
  }
}

// The stand-in reader opens regular files only, and never waits for a FIFO's
// writer.
TEST_F(KdxImportTest, ReaderOpensRegularFilesOnly) {
  const std::string fifo = dir + "/fifo.kdx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Links are followed and the target's type decides: this one leads to a device and must be
  // refused, while the link to a regular file below must open.
  std::filesystem::create_symlink("/dev/null", dir + "/device.kdx");
  std::filesystem::create_directory(dir + "/folder.kdx");
  ASSERT_TRUE(Triangle("t").Save(dir + "/file.kdx"));
  std::filesystem::create_symlink(dir + "/file.kdx", dir + "/link.kdx");
  struct Case {
    const char* name;
    bool opens;
  } cases[] = {{"fifo", false}, {"device", false}, {"folder", false}, {"file", true}, {"link", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const misc::tqstring path = tqtest::U((dir + "/" + c.name + ".kdx").c_str());
    // Runs on another thread because opening a FIFO without a writer can block. The future is
    // declared after path, so it is destroyed first and waits for the task, which uses path by
    // reference.
    std::future<bool> open = std::async(std::launch::async, [&path] { return KdxReader(api).Open(path); });
    // A future from std::async blocks in its destructor until the task ends, so a stuck open must
    // be released through the FIFO's writing end before continue leaves this iteration.
    if (!tqtest::FinishesInTime(open, c.name, [&fifo] { tqtest::VisitFifoAsWriter(fifo); })) continue;
    EXPECT_EQ(open.get(), c.opens);
  }
}

}  // namespace
