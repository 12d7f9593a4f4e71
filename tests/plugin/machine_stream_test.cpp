/*
 * Checks the base stream and the plug-in stream against real files in a machine folder m, from
 * names and policies up to whole geometry requests. A geometry request turns the given name into a
 * candidate file; a KDX candidate is offered to the KDX road first, and only a mesh with points
 * ends the request there, while otherwise the same candidate goes on to the STL road. Exposed
 * opens the shared policy object to the tests, and RecordingKdxRoad overrides the KDX step to log
 * or replace it. Many tests change the folder between checks, so their statements depend on their
 * order.
 */
#include "plugin/machine_stream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "host/kdxreader/KDXReader.h"
#include "plugin/kdx_reader.h"
#include "plugin/zel_machine_defaults.h"
#include "plugin/zel_machine_stream.h"
#include "runtime/exception.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"
#include "tests/support/watchdog.h"

namespace {

using misc::tqFileName;
using misc::tqstring;
using tqtest::U;

// Opens the policy to the tests.
template <class Stream>
class Exposed : public Stream {
 public:
  using Stream::Stream;
  // The base class depends on the template parameter, so the member is found only through this->.
  // Returning a reference lets tests compare the held pointer itself.
  const misc::tqAutoPointer<tqMachineDefaults>& Policy() const { return this->defaults; }
};

class MachineStreamTest : public tqtest::MachineFolderTest {
 protected:
  // Gives only a path: the definition file does not exist until a test touches it, which
  // BaseQueriesAndSwitches relies on.
  tqstring Definition() const { return Path("m/m1.xml"); }
  // Writes a KDX file with three points and one polygon, so a successful read gives 3 points and 1
  // triangle.
  void WriteKdxTriangle(const std::string& relative) const {
    KdxFileWriter w;
    w.Header(KdxFileWriter::MakeHeader("(converted from STL)", 3, 0, 1));
    w.Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0).Polygon(0, 1, 2);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(w.Save(Native(relative)));
  }
};

TEST_F(MachineStreamTest, NamesOfTheDefinitionPath) {
  tqIMachineStream stream(Definition());
  EXPECT_EQ(stream.GetMachineFileName(), U("m1.xml"));
  EXPECT_EQ(stream.GetMachineName(), U("m1"));
  EXPECT_EQ(stream.GetMachineDirectory(), MachineDir());

  // Without a folder in the path the machine directory is empty, not ".", and the definition keeps
  // its bare name.
  tqIMachineStream bare(U("m1.xml"));
  EXPECT_EQ(bare.GetMachineDirectory(), tqstring());
  EXPECT_EQ(bare.GetMachineXMLStream()->GetFileName(), U("m1.xml"));
}

TEST_F(MachineStreamTest, FileNameStreamDeletesOnlyTemporaryFiles) {
  Touch("m/keep.bmp");
  Touch("m/temp.bmp");
  {
    // The inner scope makes both destructors run before the files are looked for below.
    const tqIMachineStream::tqFileNameStream keep(false, Path("m/keep.bmp"));
    const tqIMachineStream::tqFileNameStream temp(true, Path("m/temp.bmp"));
    EXPECT_TRUE(temp.IsTemporary());
    EXPECT_EQ(temp.GetFileName(), Path("m/temp.bmp"));
  }
  EXPECT_TRUE(std::filesystem::exists(Native("m/keep.bmp")));
  EXPECT_FALSE(std::filesystem::exists(Native("m/temp.bmp")));
}

TEST_F(MachineStreamTest, ResolveFileNamePlacesFilesInTheMachineFolder) {
  tqIMachineStream stream(Definition());
  struct Case {
    const char* given;
    std::string expected;
  };
  // A plain subfolder is dropped, but a path that climbs with ".." is appended to the machine
  // folder and left unnormalized: "../parts/base.stl" becomes "m/../parts/base.stl".
  const Case cases[] = {{"base.stl", "m/base.stl"},
                        {"sub/base.stl", "m/base.stl"},
                        {"../parts/base.stl", "m/../parts/base.stl"}};
  for (const Case& c : cases) {
    tqFileName file(U(c.given), false);
    stream.ResolveFileName(file);
    EXPECT_EQ(file.GetFullPath(), Path(c.expected)) << c.given;
  }
  // An absolute name is resolved in three states of the disk, built up in order: neither file
  // exists, only d/base.stl exists, then both exist. Touching m/base.stl any earlier would hide
  // the middle case, where the absolute path is kept.
  const tqstring absolute = Path("d/base.stl");
  tqFileName file(absolute, false);
  stream.ResolveFileName(file);
  EXPECT_EQ(file.GetFullPath(), Path("m/base.stl")) << "absolute file missing";
  Touch("d/base.stl");
  // ResolveFileName rewrites its argument, so the name is built anew; otherwise this step would
  // start from the m/base.stl of the previous one.
  file = tqFileName(absolute, false);
  stream.ResolveFileName(file);
  EXPECT_EQ(file.GetFullPath(), absolute);
  Touch("m/base.stl");
  file = tqFileName(absolute, false);
  stream.ResolveFileName(file);
  EXPECT_EQ(file.GetFullPath(), Path("m/base.stl")) << "the machine folder's file wins";
}

TEST_F(MachineStreamTest, BaseQueriesAndSwitches) {
  tqIMachineStream stream(Definition());
  EXPECT_FALSE(stream.HasMachineXMLFile());
  // The definition's stream carries its name even while the file is missing.
  EXPECT_EQ(stream.GetMachineXMLStream()->GetFileName(), Path("m/m1.xml"));
  EXPECT_FALSE(stream.GetMachineXMLStream()->IsTemporary());
  Touch("m/m1.xml");
  EXPECT_TRUE(stream.HasMachineXMLFile());
  // The general policy keeps the definition's extension for the picture.
  tqFileName picture;
  EXPECT_TRUE(stream.QueryMachineGIFFileName(picture));
  EXPECT_EQ(picture.GetFullPath(), Path("m/m1.xml"));

  // A missing file counts as empty just as one of 0 bytes does. The five bytes "solid" further
  // down hold no facet, yet already count as not empty.
  EXPECT_TRUE(stream.IsGeometryEmpty(U("base")));
  Touch("m/base.stl", "");
  EXPECT_TRUE(stream.HasMachineSTLFile(U("base")));
  EXPECT_TRUE(stream.IsGeometryEmpty(U("base"))) << "0 bytes";
  Touch("m/base.stl", "solid");
  EXPECT_FALSE(stream.IsGeometryEmpty(U("base")));

  EXPECT_FALSE(stream.UseStlEOSValidation());
  EXPECT_FALSE(stream.UseExtraOption());
  EXPECT_FALSE(stream.UseInitialAxisValueOutOfLimit());
  EXPECT_TRUE(stream.GetListOfCustomFilesToSaveInPresentation().empty());
}

TEST_F(MachineStreamTest, PluginStreamUsesThePluginPolicy) {
  Exposed<tqZelMachineStream> stream(Definition());
  // The cast gives null for a policy of another type, so this checks the run-time class and not
  // just that a policy is set.
  EXPECT_NE(dynamic_cast<const tqZelMachineDefaults*>(stream.Policy().Get()), nullptr);
  EXPECT_EQ(stream.GetMachineXMLStream()->GetFileName(), Path("m/m1.xml"));
  EXPECT_EQ(stream.GetMachineGIFStream()->GetFileName(), Path("m/m1.gif"));
  // The given extension is replaced, not extended: pic.png is looked up as pic.bmp, and so is a
  // bare pic.
  EXPECT_EQ(stream.GetBMPStream(U("pic.png"))->GetFileName(), Path("m/pic.bmp"));
  EXPECT_FALSE(stream.HasBMPFile(U("pic")));
  Touch("m/pic.bmp");
  EXPECT_TRUE(stream.HasBMPFile(U("pic.png")));

  tqFileName geometry;
  // The query returns false for a missing file but still fills in the candidate. With no file
  // present the candidate is the KDX name, even though base.stl was asked for.
  EXPECT_FALSE(stream.QueryMachineSTLFileName(geometry, U("base.stl")));
  EXPECT_EQ(geometry.GetFullPath(), Path("m/base.kdx"));
  EXPECT_TRUE(stream.IsGeometryEmpty(U("base")));
  WriteKdxTriangle("m/base.kdx");
  EXPECT_TRUE(stream.HasMachineSTLFile(U("base")));
  EXPECT_FALSE(stream.IsGeometryEmpty(U("base")));

  EXPECT_TRUE(stream.UseStlEOSValidation());
  EXPECT_TRUE(stream.UseInitialAxisValueOutOfLimit());
  EXPECT_FALSE(stream.UseExtraOption());
}

TEST_F(MachineStreamTest, PresentationListNamesThePlatformFiles) {
  // The test runs with the stand-in reader on the library path.
  const tqZelMachineStream stream(Definition());
  const std::vector<tqFileName> files = stream.GetListOfCustomFilesToSaveInPresentation();
  // Stops the test on a wrong size, since the lines below index up to files[2].
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].GetFullPath(), U("libVelnor.so"));
  EXPECT_EQ(files[1].GetFullPath(), U("libKDXReader.so"));
  // The companion every copy of the plug-in loads beside itself.
  EXPECT_EQ(files[2].GetFullPath(),
            U(std::filesystem::path(TQ_NAMED_OBJECTS_LIBRARY).filename().string().c_str()));
  for (const tqFileName& file : files) EXPECT_TRUE(file.GetDirectory().empty()) << file.GetFullPath();
}

TEST_F(MachineStreamTest, CopiesShareThePolicyAndKeepTheReader) {
  WriteKdxTriangle("m/base.kdx");
  // Lives on the heap so that it can be destroyed before its copies are used.
  auto* source = new Exposed<tqZelMachineStream>(Definition());
  Exposed<tqZelMachineStream> copy(*source);
  // Starts with another folder and definition, so the checks below can tell that the assignment
  // replaced them.
  Exposed<tqZelMachineStream> assigned(Path("other/o.xml"));
  assigned = *source;
  // Equal pointers show that a copy shares the one policy object and does not clone it.
  EXPECT_EQ(copy.Policy().Get(), source->Policy().Get());
  EXPECT_EQ(assigned.Policy().Get(), source->Policy().Get());
  EXPECT_EQ(assigned.GetMachineDirectory(), MachineDir());
  // Self-assignment through a reference; the stream must still know its machine name afterwards.
  const Exposed<tqZelMachineStream>& same = assigned;
  assigned = same;
  EXPECT_EQ(assigned.GetMachineName(), U("m1"));
  delete source;
  // The reader library stays usable after the stream that loaded it is gone.
  for (tqZelMachineStream* s :
       {static_cast<tqZelMachineStream*>(&copy), static_cast<tqZelMachineStream*>(&assigned)}) {
    const auto mesh = s->GetGeometryMesh(U("base"), measures::tqUnitsFactory::INCH,
                                         misc::tqAutoPointer<tqIMachineStream::HeaderData>());
    EXPECT_EQ(mesh->GetPoints().size(), 3u);
    EXPECT_EQ(mesh->GetUnits(), measures::tqUnitsFactory::INCH);
    EXPECT_EQ(s->GetListOfCustomFilesToSaveInPresentation().size(), 3u);
  }
  // Both copies are still alive here, so the count shows that no reader object outlives the read
  // it served.
  EXPECT_EQ(detail::KdxReader::LiveCount(), 0);
}

TEST_F(MachineStreamTest, KdxRoadFallsBackToTheStlRoad) {
  tqZelMachineStream stream(Definition());
  // Header record untouched on the KDX road.
  WriteKdxTriangle("m/part.kdx");
  // The flag is set beforehand so that a header record reset on the KDX road would be noticed.
  misc::tqAutoPointer<tqIMachineStream::HeaderData> header(new tqIMachineStream::HeaderData);
  header->hasColor = true;
  const auto mesh = stream.GetGeometryMesh(U("part.stl"), measures::tqUnitsFactory::METRIC, header);
  EXPECT_EQ(mesh->GetTriangles().size(), 1u);
  EXPECT_TRUE(header->hasColor);

  // A KDX file without points goes on to the STL road, which judges its
  // bytes: binary by size, with bytes after its (empty) facet list.
  KdxFileWriter empty;
  empty.Header(KdxFileWriter::MakeHeader("", 0, 0, 0));
  ASSERT_TRUE(empty.Save(Native("m/hollow.kdx")));
  // The file exists, so the failure concerns its format (3501) and not its loading (3601).
  EXPECT_TQ_THROW(stream.GetGeometryMesh(U("hollow"), measures::tqUnitsFactory::METRIC, header),
                  cadcam::tqSTLParserException, 3501, "Invalid .stl file format!");
  // The byte stream is handed out without judging the content: the file the mesh request has just
  // rejected still gives one.
  EXPECT_FALSE(stream.GetGeometryStream(U("hollow")).IsNull());
}

// Records what reaches the KDX road; with a mesh of its own, answers with it
// instead of the reader.
class RecordingKdxRoad : public tqZelMachineStream {
 public:
  using tqZelMachineStream::tqZelMachineStream;
  // Gathers paths over the life of the stream, one entry for each call, in call order.
  std::vector<misc::tqstring> paths;
  MeshPtr answer;

 protected:
  MeshPtr GetGeometryMeshFromKdx(misc::tqstring path, Units units) override {
    // Recorded before the path is moved into the base call, after which its value could no longer
    // be relied on.
    paths.push_back(path);
    if (!answer.IsNull()) return answer;
    return tqZelMachineStream::GetGeometryMeshFromKdx(std::move(path), units);
  }
};

// Every KDX candidate reaches GetGeometryMeshFromKdx, whether it exists, is
// no regular file or is missing; what is not a readable KDX file then ends on
// the STL road (a FIFO never hangs the reader's open). An STL candidate does
// not.
TEST_F(MachineStreamTest, EveryKdxCandidateReachesTheKdxRoad) {
  // Opening a FIFO for reading can block until a writer comes, which is why each request below
  // runs on a thread of its own.
  ASSERT_EQ(::mkfifo(Native("m/fifo.kdx").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", Native("m/device.kdx"));
  std::filesystem::create_directory(Native("m/folder.kdx"));
  WriteKdxTriangle("m/real.kdx");
  std::filesystem::create_symlink(Native("m/real.kdx"), Native("m/link.kdx"));
  // Two facets, so the result cannot be confused with the single triangle of the KDX files.
  Touch("m/plain.stl", tqtest::BinarySTL("two", {tqtest::UnitFacet(), tqtest::UnitFacet(0, 0, 0, 5)}));
  struct Case {
    const char* name;
    const char* kdxPath;    // null: the KDX road is not asked
    std::size_t triangles;  // 0: the request fails with 3601
  } cases[] = {{"fifo", "m/fifo.kdx", 0},     {"device", "m/device.kdx", 0},
               {"folder", "m/folder.kdx", 0}, {"missing", "m/missing.kdx", 0},
               {"real", "m/real.kdx", 1},     {"link", "m/link.kdx", 1},
               {"plain", nullptr, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stream for each case keeps paths down to that case's calls. It is declared before the
    // future, whose destructor waits for the task, so the task never uses a destroyed stream.
    RecordingKdxRoad stream(Definition());
    std::future<tqIMachineStream::MeshPtr> request = std::async(std::launch::async, [&stream, &c] {
      return stream.GetGeometryMesh(U(c.name), measures::tqUnitsFactory::METRIC,
                                    misc::tqAutoPointer<tqIMachineStream::HeaderData>());
    });
    const std::string fifo = Native("m/fifo.kdx");
    // If the request hangs on the FIFO, a writer's visit lets its open return; otherwise the
    // future's destructor would wait forever when the loop moves on.
    if (!tqtest::FinishesInTime(request, c.name, [&fifo] { tqtest::VisitFifoAsWriter(fifo); })) continue;
    if (c.triangles) {
      EXPECT_EQ(request.get()->GetTriangles().size(), c.triangles);
    } else {
      // get() rethrows on this thread what the request threw on its own.
      EXPECT_TQ_THROW(request.get(), tqmiscException, 3601, "The requested file couldn't be loaded!");
    }
    if (c.kdxPath) {
      // Comparing the whole list also shows that the candidate was offered exactly once.
      EXPECT_EQ(stream.paths, std::vector<misc::tqstring>{Path(c.kdxPath)});
    } else {
      EXPECT_TRUE(stream.paths.empty());
    }
  }
}

// A derived stream answers for a KDX candidate that does not exist, and its
// mesh is the result; one without points sends the request on to the STL
// road, where the missing file gives 3601.
TEST_F(MachineStreamTest, ADerivedKdxRoadAnswersForAMissingCandidate) {
  RecordingKdxRoad stream(Definition());
  stream.answer = tqIMachineStream::MeshPtr(new cadcam::tqTMesh<float>(measures::tqUnitsFactory::INCH));
  // One point and no triangle is enough for the mesh to count as an answer.
  stream.answer->GetPoints().push_back(cadcam::tqTPoint3d<float>(1, 2, 3));
  const auto mesh = stream.GetGeometryMesh(U("nowhere"), measures::tqUnitsFactory::METRIC,
                                           misc::tqAutoPointer<tqIMachineStream::HeaderData>());
  // The very same object comes back, still in inches although metric was requested.
  EXPECT_EQ(mesh.Get(), stream.answer.Get());
  EXPECT_EQ(stream.paths, std::vector<misc::tqstring>{Path("m/nowhere.kdx")});

  stream.answer = tqIMachineStream::MeshPtr(new cadcam::tqTMesh<float>(measures::tqUnitsFactory::INCH));
  EXPECT_TQ_THROW(stream.GetGeometryMesh(U("nowhere"), measures::tqUnitsFactory::METRIC,
                                         misc::tqAutoPointer<tqIMachineStream::HeaderData>()),
                  tqmiscException, 3601, "The requested file couldn't be loaded!");
  // One path from each request: the second also asked the KDX road before it failed.
  EXPECT_EQ(stream.paths.size(), 2u);
}

}  // namespace
