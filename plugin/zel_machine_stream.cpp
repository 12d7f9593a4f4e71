#include "plugin/zel_machine_stream.h"

#include "platform/module_name.h"
#include "plugin/geometry_lookup.h"
#include "plugin/kdx_import.h"
#include "plugin/kdx_reader.h"
#include "plugin/zel_machine_defaults.h"

namespace {

// The reader library by its plain name along the library path, else beside
// the current folder's parent. One whose operations do not all resolve counts
// as missing.
tq::platform::ModuleHandle LoadReaderLibrary() {
  for (const char16_t* name : {u"KDXReader.dll", u"..\\KDXReader.dll"}) {
    tq::platform::ModuleHandle module = tq::platform::LoadModule(tq::platform::ModuleFileName(name));
    detail::KdxReaderApi api;
    if (module && detail::ResolveKdxReaderApi(module, api)) return module;
  }
  return tq::platform::ModuleHandle();
}

}  // namespace

tqZelMachineStream::tqZelMachineStream(const misc::tqstring& machineDefinitionPath)
    : tqIMachineStream(machineDefinitionPath), readerModule(), readerUnavailable(false) {
  readerModule = LoadReaderLibrary();
  readerUnavailable = !readerModule;
  const misc::tqFileName path(machineDefinitionPath, false);
  defaults = misc::tqAutoPointer<tqMachineDefaults>(new tqZelMachineDefaults(path.GetDirectory()));
}

tqZelMachineStream::tqZelMachineStream(const tqZelMachineStream& other) = default;

tqZelMachineStream& tqZelMachineStream::operator=(const tqZelMachineStream& other) = default;

tqZelMachineStream::~tqZelMachineStream() = default;

tqIMachineStream::MeshPtr tqZelMachineStream::GetGeometryMesh(misc::tqstring name, Units units,
                                                              misc::tqAutoPointer<HeaderData> header) {
  MeshPtr result;
  // Looked up once for the whole request, the base's STL road included.
  const detail::GeometryLookup lookup(this, *defaults, name);
  const misc::tqFileName& candidate = lookup.Candidate();
  // A KDX candidate is asked for whether or not it exists: a derived stream
  // may answer for it. The reader opens regular files only, without blocking,
  // so a FIFO or device of that name fails there as a missing file does.
  if (defaults->HasMeshesInsteadOfStl(candidate))
    result = GetGeometryMeshFromKdx(candidate.GetFullPath(), units);
  if (result.IsNull() || result->GetPoints().empty())
    return tqIMachineStream::GetGeometryMesh(std::move(name), units, std::move(header));
  return result;
}

tqIMachineStream::MeshPtr tqZelMachineStream::GetGeometryMeshFromKdx(misc::tqstring path, Units units) {
  const detail::KdxReaderApi* api = readerUnavailable ? nullptr : detail::BindKdxReader(readerModule);
  if (!api) return MeshPtr(new cadcam::tqTMesh<float>(units));
  return detail::ReadKdxMeshFile(*api, path, units);
}

bool tqZelMachineStream::UseStlEOSValidation() { return true; }

bool tqZelMachineStream::UseInitialAxisValueOutOfLimit() const { return true; }

const std::vector<misc::tqFileName> tqZelMachineStream::GetListOfCustomFilesToSaveInPresentation() const {
  std::vector<misc::tqFileName> files;
  if (readerModule) {
    files.emplace_back(misc::tqstring(tq::platform::ModuleFileName(u"Velnor.dll")), false);
    files.emplace_back(misc::tqstring(tq::platform::ModuleFileName(u"KDXReader.dll")), false);
    // A service of the operating system where the plug-in was made; here a
    // companion library that has to travel with it.
    files.emplace_back(misc::tqstring(tq::platform::NamedObjectsModuleFileName()), false);
  }
  return files;
}
