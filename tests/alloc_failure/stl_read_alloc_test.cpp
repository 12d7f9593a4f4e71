// Reads of valid STL files while memory runs out: each allocation of a read
// made to fail in turn, every read either gives the mesh (or bytes) it gives
// with memory to spare or leaves as std::bad_alloc; never as a broken file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "plugin/machine_stream.h"
#include "runtime/encoding.h"
#include "runtime/exception.h"
#include "services/streams/read_ahead_streambuf.h"
#include "services/streams/std_input_stream.h"
#include "stl/astl_reader.h"
#include "stl/stl_import.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"

namespace {

using tqtest::allocator::failCountdown;
using tqtest::allocator::totalAllocations;

using Read = std::function<std::string()>;

// What a mesh holds, as text, to compare reads. Built with string appends,
// which throw when memory runs out (a string stream would only stop writing).
std::string Summary(
    const cadcam::tqContainerMesh<float, cadcam::tqTPoint3d<float>, cadcam::tqTPoint3d<float>>& m) {
  std::string out;
  for (const auto& p : m.GetPoints())
    out += std::to_string(p.x) + ' ' + std::to_string(p.y) + ' ' + std::to_string(p.z) + ';';
  for (const auto& t : m.GetTriangles())
    out += std::to_string(t.pointIndex[0]) + ' ' + std::to_string(t.pointIndex[1]) + ' ' +
           std::to_string(t.pointIndex[2]) + ';';
  return out;
}

// Fails each allocation of the read in turn.
void ExpectEachFailureLeavesAsBadAlloc(const std::string& what, const Read& read) {
  SCOPED_TRACE(what);
  const long before = totalAllocations.load();
  const std::string want = read();
  const long allocations = totalAllocations.load() - before;
  ASSERT_GT(allocations, 0);
  ASSERT_FALSE(want.empty());
  long failed = 0;
  for (long k = 1; k <= allocations; ++k) {
    failCountdown = static_cast<int>(k);
    try {
      const std::string got = read();
      failCountdown = 0;
      EXPECT_EQ(got, want) << "allocation " << k << " of " << allocations;
    } catch (const std::bad_alloc&) {
      failCountdown = 0;
      ++failed;
    } catch (const misc::tqException& e) {
      failCountdown = 0;
      ADD_FAILURE() << "allocation " << k << " of " << allocations << " failed: code " << e.GetErrorCode()
                    << ", \"" << misc::to_utf8(e.GetErrorMessage()) << "\"";
    }
  }
  EXPECT_GT(failed, 0);
}

std::vector<tqtest::StlFacet> Facets(int n) {
  std::vector<tqtest::StlFacet> facets;
  for (int i = 0; i < n; ++i) facets.push_back(tqtest::UnitFacet(0, 0, 1, static_cast<float>(i % 40)));
  return facets;
}

std::string Put(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(StlReadAllocation, ExhaustedMemoryIsNeverABrokenFile) {
  const std::string folder = tqtest::MakeTempDir("alloc");
  const std::string ascii = tqtest::AsciiSTL("part", Facets(3));
  const std::string asciiPath = Put(folder, "ascii.stl", ascii);
  const std::string binaryPath = Put(folder, "binary.stl", tqtest::BinarySTL("part", Facets(3)));
  // Three pages of the read-ahead reader: its worker starts while it is read.
  const std::string large = tqtest::BinarySTL("large", Facets(6000));
  const std::string largePath = Put(folder, "large.stl", large);

  using Mesh = cadcam::tqTMesh<float>;
  auto file = [](const std::string& path) {
    return [path] {
      Mesh mesh(measures::tqUnitsFactory::METRIC);
      cadcam::ReadSTLFile(misc::tqFileName(tqtest::U(path.c_str()), false), mesh, false, false, true,
                          cadcam::STLUpdateHandler());
      return Summary(mesh);
    };
  };
  ExpectEachFailureLeavesAsBadAlloc("ASCII file", file(asciiPath));
  ExpectEachFailureLeavesAsBadAlloc("binary file", file(binaryPath));

  ExpectEachFailureLeavesAsBadAlloc("ASCII binary input stream", [&ascii] {
    std::istringstream source(ascii, std::ios::binary);
    misc::tqStdInputStream stream(&source);
    Mesh mesh(measures::tqUnitsFactory::METRIC);
    cadcam::STLHeaderData<float> header;
    cadcam::ReadSTLStream(stream, mesh, &header, false, true, false);
    return Summary(mesh);
  });
  ExpectEachFailureLeavesAsBadAlloc("ASCII standard stream", [&ascii] {
    std::istringstream source(ascii, std::ios::binary);
    Mesh mesh(measures::tqUnitsFactory::METRIC);
    cadcam::STLHeaderData<float> header;
    cadcam::ReadSTLStream<float, std::istream>(source, mesh, &header, cadcam::STLUpdateHandler(), false, true,
                                               false);
    return Summary(mesh);
  });

  // The stream a machine hands out, read to its end as a host would.
  ExpectEachFailureLeavesAsBadAlloc("geometry stream", [&largePath] {
    misc::tqAutoPointer<misc::tqBinInputStream> stream(
        misc::CreateReadAheadInputStream(tqtest::U(largePath.c_str())));
    std::string got;
    char block[50000];
    for (;;) {
      std::uint64_t count = sizeof block;
      stream->read(block, count);
      got.append(block, count);
      if (count < sizeof block) break;
    }
    return got;
  });
  // The machine's road for both kinds of file.
  tqIMachineStream machine(tqtest::U((folder + "/m.xml").c_str()));
  for (const char* name : {"ascii.stl", "large.stl"}) {
    const std::string path = folder + "/" + name;
    ExpectEachFailureLeavesAsBadAlloc(std::string("road, ") + name, [&machine, path] {
      return Summary(*machine.GetGeometryMesh(tqtest::U(path.c_str()), measures::tqUnitsFactory::METRIC,
                                              misc::tqAutoPointer<tqIMachineStream::HeaderData>()));
    });
  }
}

}  // namespace
