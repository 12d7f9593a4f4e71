// tqhost: a small host for the plug-in. It loads libVelnor.so at run time,
// asks GetStreamer for the machine stream of a definition file and prints
// what the stream answers: the machine's name, its definition and picture
// files, and for each geometry name the mesh's counts, units and bounding box,
// or the error code and message of a request that fails.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/module_loader.h"
#include "platform/module_name.h"
#include "plugin/velnor.h"
#include "runtime/encoding.h"
#include "runtime/exception.h"
#include "runtime/tqstring.h"
#include "runtime/units.h"
#include "services/files/file_name.h"
#include "services/files/file_system.h"

namespace {

constexpr int kExitRequestFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoPlugin = 3;

using Units = measures::tqUnitsFactory::Units;

void PrintUsage(std::ostream& out) {
  out << "usage: tqhost [--plugin <libVelnor.so>] [--inch] <machine-definition-file> [geometry-name ...]\n"
         "  Loads the plug-in (by default ../lib/libVelnor.so beside this program), opens the\n"
         "  machine definition file and prints the machine's files; for each geometry name it\n"
         "  prints the mesh's point and triangle counts, units and bounding box, or the error\n"
         "  code and message of a request that fails. Meshes come in millimetres, with --inch\n"
         "  in inches. The exit status is 1 when a geometry request failed, 2 for a usage\n"
         "  error and 3 when the plug-in cannot be loaded.\n";
}

std::string Utf8(const misc::tqstring& text) { return misc::to_utf8(text); }

misc::tqstring Text(const char* utf8) { return misc::from_utf8(utf8); }

std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

misc::tqstring DefaultPluginPath() {
  const misc::tqFileName program(misc::tqFileSystem::GetExecutablePath(), false);
  misc::tqstring folder = program.GetDirectory();
  folder += u"../lib/";
  return folder + misc::tqstring(tq::platform::ModuleFileName(u"Velnor.dll"));
}

// The message may span lines (ASCII syntax errors do); later lines are indented.
void PrintError(const std::string& prefix, int code, const std::string& message) {
  std::string indented;
  for (char c : message) {
    indented += c;
    if (c == '\n') indented += "    ";
  }
  while (!indented.empty() && (indented.back() == ' ' || indented.back() == '\n')) indented.pop_back();
  std::cout << prefix << "error " << code << ": " << indented << "\n";
}

void PrintFile(const char* label, const misc::tqstring& path) {
  const bool exists = misc::tqFileSystem::FileExists(path);
  std::cout << label << Utf8(path) << (exists ? "" : " (missing)") << "\n";
}

bool PrintGeometry(tqIMachineStream& stream, const misc::tqstring& name, Units units) {
  std::cout << "geometry " << Utf8(name) << "\n";
  try {
    misc::tqFileName file;
    stream.QueryMachineSTLFileName(file, name);
    std::cout << "  file: " << Utf8(file.GetFullPath()) << "\n";
    misc::tqAutoPointer<tqIMachineStream::HeaderData> header(new tqIMachineStream::HeaderData());
    tqIMachineStream::MeshPtr mesh = stream.GetGeometryMesh(name, units, header);
    std::cout << "  points: " << mesh->GetPoints().size() << "\n";
    std::cout << "  triangles: " << mesh->GetTriangles().size() << "\n";
    std::cout << "  units: " << (mesh->GetUnits() == measures::tqUnitsFactory::INCH ? "inch" : "mm") << "\n";
    if (!mesh->GetTriangles().empty()) {
      const cadcam::tqBoundingBox<float>& box = mesh->GetBoundingBox();
      std::cout << "  bounding box: (" << Number(box.min.x) << ", " << Number(box.min.y) << ", "
                << Number(box.min.z) << ") - (" << Number(box.max.x) << ", " << Number(box.max.y) << ", "
                << Number(box.max.z) << ")\n";
    }
    if (header->hasColor) {
      std::cout << "  colour bytes:";
      for (unsigned char b : header->color) std::cout << " " << static_cast<unsigned>(b);
      std::cout << "\n";
    }
    return true;
  } catch (const misc::tqException& e) {
    PrintError("  ", e.GetErrorCode(), Utf8(e.GetErrorMessage()));
  } catch (const std::exception& e) {
    PrintError("  ", 0, e.what());
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  misc::tqstring pluginPath;
  Units units = measures::tqUnitsFactory::METRIC;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--plugin") == 0 && arg + 1 < argc) {
      pluginPath = Text(argv[++arg]);
    } else if (std::strcmp(argv[arg], "--inch") == 0) {
      units = measures::tqUnitsFactory::INCH;
    } else if (std::strcmp(argv[arg], "--help") == 0) {
      PrintUsage(std::cout);
      return 0;
    } else {
      PrintUsage(std::cerr);
      return kExitUsage;
    }
  }
  if (arg >= argc) {
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  if (pluginPath.empty()) pluginPath = DefaultPluginPath();

  std::u16string loadError;
  tq::platform::ModuleHandle plugin = tq::platform::LoadModule(pluginPath.wstr(), &loadError);
  if (!plugin) {
    std::cerr << "tqhost: cannot load " << Utf8(pluginPath) << ": " << Utf8(misc::tqstring(loadError))
              << "\n";
    return kExitNoPlugin;
  }
  auto getStreamer = reinterpret_cast<GetStreamerFunction>(
      tq::platform::FindModuleSymbol(plugin, kGetStreamerSymbol, &loadError));
  if (!getStreamer) {
    std::cerr << "tqhost: " << Utf8(pluginPath) << " has no " << kGetStreamerSymbol << ": "
              << Utf8(misc::tqstring(loadError)) << "\n";
    return kExitNoPlugin;
  }

  int status = 0;
  tqZelMachineStream* stream = nullptr;
  try {
    stream = getStreamer(Text(argv[arg]));
  } catch (const misc::tqException& e) {
    PrintError("", e.GetErrorCode(), Utf8(e.GetErrorMessage()));
    return kExitRequestFailed;
  }
  try {
    std::cout << "machine: " << Utf8(stream->GetMachineName()) << "\n";
    PrintFile("definition: ", stream->GetMachineXMLStream()->GetFileName());
    PrintFile("picture: ", stream->GetMachineGIFStream()->GetFileName());
    const bool readerLoaded = !stream->GetListOfCustomFilesToSaveInPresentation().empty();
    std::cout << "KDX reader library: " << (readerLoaded ? "loaded" : "not available") << "\n";
    for (++arg; arg < argc; ++arg) {
      if (!PrintGeometry(*stream, Text(argv[arg]), units)) status = kExitRequestFailed;
    }
  } catch (const misc::tqException& e) {
    PrintError("", e.GetErrorCode(), Utf8(e.GetErrorMessage()));
    status = kExitRequestFailed;
  }
  delete stream;
  return status;
}
