// A minimal host: loads the plug-in with dlopen, creates a machine stream
// through GetStreamer and prints what the tests compare. Run as a process of
// its own, so the library path and the working folder are the test's choice.
//   tq_plugin_probe <libVelnor.so> <machine definition path> [kdx geometry name]
#include <dlfcn.h>

#include <cstdio>
#include <exception>
#include <string>

#include "plugin/velnor.h"
#include "runtime/exception.h"

namespace {

// Whether the reader library is mapped now; takes no reference of its own.
int ReaderMapped() {
  void* handle = dlopen("libKDXReader.so", RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return 0;
  dlclose(handle);
  return 1;
}

std::string Narrow(const misc::tqstring& s) { return std::string(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <plug-in> <machine definition> [geometry]\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::printf("dlopen failed: %s\n", dlerror());
    return 1;
  }
  const auto getStreamer = reinterpret_cast<GetStreamerFunction>(dlsym(library, kGetStreamerSymbol));
  if (!getStreamer) {
    std::printf("GetStreamer missing\n");
    return 1;
  }
  // A reader library that the plug-in depended on would be loaded by now.
  std::printf("reader loaded with plug-in: %d\n", ReaderMapped());
  int status = 0;
  try {
    tqIMachineStream* stream = getStreamer(misc::tqstring(argv[2]));
    const std::vector<misc::tqFileName> files = stream->GetListOfCustomFilesToSaveInPresentation();
    std::printf("files: %zu\n", files.size());
    for (const misc::tqFileName& f : files) std::printf("file: %s\n", Narrow(f.GetFullPath()).c_str());
    if (argc > 3) {
      const auto mesh = stream->GetGeometryMesh(misc::tqstring(argv[3]), measures::tqUnitsFactory::METRIC,
                                                misc::tqAutoPointer<tqIMachineStream::HeaderData>());
      std::printf("points: %zu triangles: %zu\n", mesh->GetPoints().size(), mesh->GetTriangles().size());
    }
    // Each stream holds a reference of its own; a KDX read binds the reader for good.
    tqIMachineStream* second = getStreamer(misc::tqstring(argv[2]));
    delete stream;
    std::printf("mapped with one stream: %d\n", ReaderMapped());
    delete second;
    std::printf("mapped with none: %d\n", ReaderMapped());
  } catch (const misc::tqException& e) {
    std::printf("exception %d: %s\n", e.GetErrorCode(), Narrow(e.GetErrorMessage()).c_str());
    status = 1;
  } catch (const std::exception& e) {
    std::printf("exception: %s\n", e.what());
    status = 1;
  }
  dlclose(library);
  return status;
}
