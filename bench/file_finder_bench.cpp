// Recursive search over a generated tree of many small folders, sorted by
// name and by size (sizes read once per sort), and the tree's copy.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "services/files/file_finder.h"
#include "services/files/file_system.h"

namespace {

// folders x files, each file of a size that varies with its index.
struct Removed {
  // Empty until a tree exists, which keeps the destructor from removing anything before that.
  std::string root;
  ~Removed() {
    // The error_code form reports failure without throwing, as an exception leaving a destructor
    // would end the program.
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
};

// Keeps one tree at a time and rebuilds it when the counts change. That also overwrites the string
// behind the returned reference, so callers make their own copy at once.
const std::string& Tree(int folders, int files) {
  static Removed removed;
  std::string& root = removed.root;
  static int made = -1;
  // 50 folders of 20 files give 5,000,020. The key is unambiguous while files stays below 100,000.
  if (made == folders * 100000 + files) return root;
  if (!root.empty()) std::filesystem::remove_all(root);
  // mkdtemp replaces the X's in place, so it needs a writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "tqfinder-XXXXXX").string();
  root = mkdtemp(tmpl.data());
  for (int d = 0; d < folders; ++d) {
    // Folder 23 becomes d3/e23: at most ten folders at the top, the rest below them.
    const std::string dir = root + "/d" + std::to_string(d % 10) + "/e" + std::to_string(d);
    std::filesystem::create_directories(dir);
    for (int f = 0; f < files; ++f) {
      if (std::FILE* out = std::fopen((dir + "/f" + std::to_string(f) + ".stl").c_str(), "wb")) {
        // Sizes run from 0 to 9 bytes, so sorting by size meets many ties.
        std::fwrite("0123456789", 1, static_cast<std::size_t>((d * 7 + f) % 10), out);
        std::fclose(out);
      }
    }
  }
  made = folders * 100000 + files;
  return root;
}

void BM_FindFiles(benchmark::State& state) {
  const misc::tqstring root(Tree(static_cast<int>(state.range(0)), 20));
  const int mode = static_cast<int>(state.range(1));
  for (auto _ : state) {
    misc::tqFileFinder finder(root, u"*.stl");
    benchmark::DoNotOptimize(finder.FindFiles(true, mode));
    state.counters["files"] = static_cast<double>(finder.GetFiles().size());
  }
}
BENCHMARK(BM_FindFiles)
    ->Args({50, 1})
    ->Args({50, 2})
    ->Args({500, 1})
    ->Args({500, 2})
    ->Unit(benchmark::kMillisecond);

void BM_CopyDirectory(benchmark::State& state) {
  const misc::tqstring root(Tree(static_cast<int>(state.range(0)), 20));
  // Beside the tree, not inside it, so the copy can't take in itself. Removing root doesn't reach
  // it, hence the delete after the loop.
  const misc::tqstring target = root + u"-copy";
  for (auto _ : state) benchmark::DoNotOptimize(misc::tqFileSystem::CopyDirectory(root, target, false));
  misc::tqFileSystem::DeleteDirectory(target);
}
BENCHMARK(BM_CopyDirectory)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
