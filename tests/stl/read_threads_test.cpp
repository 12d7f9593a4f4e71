// The threads a welded read runs, and when it asks the thread setting. The
// setting is read once per process, so every case runs in a child process of
// its own (a death test that exits normally).
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "geometry/mesh.h"
#include "platform/environment.h"
#include "runtime/exception.h"
#include "services/openmp_params.h"
#include "services/params/param_storage_exception.h"
#include "services/streams/std_input_stream.h"
#include "stl/binary_stl_reader.h"
#include "stl/stl_import.h"
#include "tests/support/child_process.h"
#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"

namespace {

using cadcam::tqTMesh;
using measures::tqUnitsFactory;
using tqtest::StlFacet;

// In the child: a fresh registry (a hive that does not parse where asked),
// then the case; prints "ok" or what failed.
[[noreturn]] void RunChild(bool corruptSettings, const std::function<std::string()>& body) {
  const std::string root = tqtest::MakeTempDir("reads");
  tq::platform::WriteNativeEnvironment("TQ_REGISTRY_ROOT", root.c_str());
  if (corruptSettings) std::ofstream(root + "/HKEY_CURRENT_USER.tqreg") << "corrupt\n";
  tqtest::ExitWithOutcome(body);
}

#define EXPECT_CHILD_OK(corrupt, body) \
  EXPECT_EXIT(RunChild((corrupt), (body)), ::testing::ExitedWithCode(0), "^ok\n$")

// A grid of facets whose corners repeat (a closed surface's way), or a soup.
std::string GridFile(std::size_t facets, bool soup) {
  std::vector<StlFacet> list;
  list.reserve(facets);
  for (std::size_t i = 0; i < facets; ++i) {
    const float x = static_cast<float>((i / 2) % 500), y = static_cast<float>(i / 1000);
    const float dz = soup ? static_cast<float>(i) * 1e-3f : 0.0f;
    StlFacet f{{0, 0, 1}, {{{x, y, dz}, {x + 1, y, dz}, {x, y + 1, dz}}}, 0};
    if (i % 2) f.corners = {{{x + 1, y, dz}, {x + 1, y + 1, dz}, {x, y + 1, dz}}};
    list.push_back(f);
  }
  return tqtest::BinarySTL("grid", list);
}

tqTMesh<float> ReadWelded(const std::string& bytes) {
  std::istringstream in(bytes);
  misc::tqStdInputStream stream(&in);
  tqTMesh<float> mesh(tqUnitsFactory::METRIC);
  cadcam::STLHeaderData<float> header;
  // The plug-in's form: a binary input stream, file normals, welded.
  cadcam::ReadBinarySTL(stream, mesh, &header);
  return mesh;
}

bool FailsAsTheStore(const std::function<void()>& f) {
  try {
    f();
  } catch (const misc::tqParamStorageException& e) {
    return e.GetErrorType() == 0;
  }
  return false;
}

TEST(ReadThreads, OnlyAReadThatMayRunThreadsAsksTheSetting) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_CHILD_OK(true, [] {
    // Twelve facets, as the sample machine's base: never the settings store.
    const tqTMesh<float> small = ReadWelded(GridFile(12, false));
    if (small.GetTriangles().size() != 12) return std::string("the small read lost facets");
    // Below the size that welds on threads, still none.
    const tqTMesh<float> below = ReadWelded(GridFile(32767, false));
    if (below.GetTriangles().size() != 32767) return std::string("the read below the line lost facets");
    // A large read asks, and meets the store's failure (once: then the
    // setting's default stands).
    if (!FailsAsTheStore([] { ReadWelded(GridFile(40000, false)); }))
      return std::string("the large read did not ask the setting");
    if (ReadWelded(GridFile(40000, false)).GetTriangles().size() != 40000)
      return std::string("the large read failed again");
    return std::string();
  });
}

// The threads of the process, now.
int ThreadsNow() {
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
  ::closedir(d);
  return n;
}

// The most threads beside the calling one while read() runs.
int ThreadsBeside(const std::function<void()>& read) {
  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  std::thread watcher([&] {
    while (!done.load()) {
      most.store(std::max(most.load(), ThreadsNow()));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  // This thread and the watcher.
  while (ThreadsNow() < 2) std::this_thread::yield();
  const int before = ThreadsNow();
  read();
  done = true;
  watcher.join();
  return most.load() - before;
}

TEST(ReadThreads, AReadStaysWithinTheThreadCount) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool soup : {false, true}) {
    for (const int count : {1, 2, 4}) {
      const std::string what = std::string(soup ? "soup, " : "grid, ") + std::to_string(count) + " threads";
      // Through the setting, teams by pace and idle cores.
      EXPECT_CHILD_OK(false, ([count, soup, what] {
        tqOpenMPParams::SetThreadCount(count, false);
        const std::string bytes = GridFile(400000, soup);
        const int extra = ThreadsBeside([&] { ReadWelded(bytes); });
        if (extra > count - 1) return what + ": " + std::to_string(extra) + " threads beside the reading one";
        return std::string();
      }));
      // Through the read's own budget, teams wherever they can have one, so
      // every thread the read may start does start on any machine.
      EXPECT_CHILD_OK(false, ([count, soup, what] {
        const std::string bytes = GridFile(400000, soup);
        cadcam::tqTMesh<float> mesh(tqUnitsFactory::METRIC);
        const int extra = ThreadsBeside([&] {
          std::istringstream in(bytes);
          cadcam::STLHeaderData<float> header;
          cadcam::ParseSTLStream<cadcam::tqSTLTranslatorFloat, std::istream, true, true> reader(
              in, mesh, &header, misc::tqAutoPointer<interact::tqUpdateHandlerBase>(new interact::tqUpdateHandlerEmpty),
              cadcam::detail::ThreadBudget(count, cadcam::detail::TeamChoice::kWhereverItCan));
        });
        if (extra > count - 1) return what + ", teams wherever: " + std::to_string(extra) + " threads beside";
        // The same mesh as the setting's read.
        tqOpenMPParams::SetThreadCount(1, false);
        if (!(ReadWelded(bytes).GetPoints() == mesh.GetPoints())) return what + ": another mesh";
        return std::string();
      }));
    }
  }
}

}  // namespace
