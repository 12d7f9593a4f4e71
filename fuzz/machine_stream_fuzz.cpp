// GetStreamer on a fuzzed definition path, then geometry and file requests
// on fuzzed names, over a machine folder of this process (binary, ASCII,
// empty and KDX geometry, a picture and a bitmap). The working folder is the
// machine folder, so names the file road takes as given stay inside it.
//
// Input: one byte of choices (bit 0: names are UTF-16 pairs, not one unit
// per byte; bit 1: the definition path as given, not below the machine
// folder), the definition path up to '\n', then requests: each an operation
// byte and a name up to '\n'.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/kdxreader/KDXReader.h"
#include "platform/module_loader.h"
#include "platform/module_name.h"
#include "plugin/velnor.h"
#include "runtime/exception.h"
#include "services/files/file_name.h"
#include "services/streams/bin_stream.h"

namespace {

using measures::tqUnitsFactory;

std::string BinaryTriangle() {
  std::string out(80, '\0');
  const std::uint32_t count = 1;
  out.append(reinterpret_cast<const char*>(&count), 4);
  const float values[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  out.append(reinterpret_cast<const char*>(values), sizeof values);
  out.append(2, '\0');
  return out;
}

// The machine folder, made once; its native path.
const std::string& MachineFolder() {
  static const std::string dir = [] {
    const std::string m = tqfuzz::ScratchDir() + "/m";
    tqfuzz::Check(::mkdir(m.c_str(), 0700) == 0, "cannot make the machine folder");
    tqfuzz::WriteScratchFile("m/mill.xml", "<machine/>\n");
    tqfuzz::WriteScratchFile("m/base.stl", BinaryTriangle());
    tqfuzz::WriteScratchFile("m/table.stl",
                             "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                             "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n");
    tqfuzz::WriteScratchFile("m/empty.stl", "");
    tqfuzz::WriteScratchFile("m/short.stl", std::string(90, 'x'));
    KdxFileWriter kdx;
    kdx.Header(KdxFileWriter::MakeHeader("(converted from STL)", 3, 0, 1));
    kdx.Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0).Polygon(0, 1, 2);
    tqfuzz::WriteScratchFile("m/spindle.kdx", kdx.Bytes());
    tqfuzz::WriteScratchFile("m/junk.kdx", "KDX1H");
    tqfuzz::WriteScratchFile("m/mill.gif", "GIF89a");
    tqfuzz::WriteScratchFile("m/b1.bmp", "BM");
    tqfuzz::Check(::chdir(m.c_str()) == 0, "cannot enter the machine folder");
    // The streams load and release the reader library; a library that libFuzzer
    // counts coverage in must never be unloaded, so one reference stays.
    static const tq::platform::ModuleHandle reader =
        tq::platform::LoadModule(tq::platform::ModuleFileName(u"KDXReader.dll"));
    tqfuzz::Check(static_cast<bool>(reader), "the reader library is not on the library path");
    return m;
  }();
  return dir;
}

void CheckMesh(const tqIMachineStream::MeshPtr& mesh, tqUnitsFactory::Units units) {
  tqfuzz::Check(!mesh.IsNull(), "GetGeometryMesh answered no mesh");
  tqfuzz::Check(mesh->GetUnits() == units, "the mesh has other units");
  tqfuzz::CheckMesh(*mesh, "geometry mesh");
}

void Request(tqZelMachineStream& stream, std::uint8_t op, const misc::tqstring& name) {
  const tqUnitsFactory::Units units = (op & 0x10) ? tqUnitsFactory::INCH : tqUnitsFactory::METRIC;
  switch (op % 7) {
    case 0:
      CheckMesh(stream.GetGeometryMesh(name, units, misc::tqAutoPointer<tqIMachineStream::HeaderData>()), units);
      break;
    case 1: {
      misc::tqAutoPointer<tqIMachineStream::HeaderData> header(new tqIMachineStream::HeaderData());
      CheckMesh(stream.GetGeometryMesh(name, units, header), units);
      break;
    }
    case 2: {
      misc::tqAutoPointer<misc::tqBinInputStream> in = stream.GetGeometryStream(name);
      if (in.IsNull()) break;
      char buffer[4096];
      for (int reads = 0; reads < 64; ++reads) {
        std::uint64_t count = sizeof buffer;
        in->read(buffer, count);
        if (count == 0) break;
      }
      break;
    }
    case 3: {
      misc::tqFileName file;
      stream.QueryMachineSTLFileName(file, name);
      stream.HasMachineSTLFile(name);
      stream.IsGeometryEmpty(name);
      break;
    }
    case 4:
      stream.HasBMPFile(name);
      tqfuzz::Check(!stream.GetBMPStream(name).IsNull(), "GetBMPStream answered no stream");
      break;
    case 5: {
      misc::tqFileName file(name, false);
      stream.ResolveFileName(file);
      break;
    }
    default:
      stream.HasMachineXMLFile();
      stream.GetMachineXMLStream();
      stream.GetMachineGIFStream();
      stream.GetListOfCustomFilesToSaveInPresentation();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = MachineFolder();
  tqfuzz::Input in(data, size);
  const std::uint8_t choice = in.Byte();
  const bool wide = (choice & 1) != 0;
  std::string definition = in.Line();
  if (!(choice & 2)) definition = folder + "/" + definition;
  std::unique_ptr<tqZelMachineStream> stream;
  try {
    stream.reset(GetStreamer(tqfuzz::Units(definition, wide && (choice & 2))));
  } catch (const misc::tqException&) {
    return 0;
  }
  tqfuzz::Check(stream != nullptr, "GetStreamer answered no stream");
  for (int requests = 0; requests < 8 && !in.Empty(); ++requests) {
    const std::uint8_t op = in.Byte();
    const misc::tqstring name = tqfuzz::Units(in.Line(), wide);
    try {
      Request(*stream, op, name);
    } catch (const misc::tqException&) {
      // missing files (3601, 2255) and the readers' own errors reach the host as they are
    }
  }
  return 0;
}
