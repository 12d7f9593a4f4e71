// The base stream's geometry requests: the STL road.
#include "geometry/mesh.h"
#include "plugin/machine_stream.h"
#include "services/files/file_name.h"
#include "services/streams/std_input_stream.h"
#include "stl/stl_detection.h"
#include "stl/stl_import.h"

misc::tqAutoPointer<misc::tqBinInputStream> tqIMachineStream::GetGeometryStream(misc::tqstring name) {
  misc::tqFileName candidate;
  defaults->QueryMachineSTLFileName(candidate, std::move(name));
  // A missing candidate counts as binary, so its stream fails with 3601.
  if (!cadcam::IsBinarySTL<float>(candidate, false)) return misc::tqAutoPointer<misc::tqBinInputStream>();
  return misc::tqAutoPointer<misc::tqBinInputStream>(new misc::tqStdInputStream(candidate.GetFullPath()));
}

tqIMachineStream::MeshPtr tqIMachineStream::GetGeometryMesh(misc::tqstring name, Units units,
                                                            misc::tqAutoPointer<HeaderData> header) {
  MeshPtr mesh(new cadcam::tqTMesh<float>(units));
  if (header.IsNull()) header = misc::tqAutoPointer<HeaderData>(new HeaderData());
  misc::tqAutoPointer<misc::tqBinInputStream> stream = GetGeometryStream(name);
  if (!stream.IsNull()) {
    if (UseStlEOSValidation()) {
      cadcam::ReadBinarySTLToEnd(*stream, *mesh, header.Get());
    } else {
      cadcam::ReadBinarySTL(*stream, *mesh, header.Get());
    }
    return mesh;
  }
  // The file the policy located, as on the binary branch: the bare name would
  // be taken relative to the current folder and miss the machine folder.
  misc::tqFileName candidate;
  defaults->QueryMachineSTLFileName(candidate, std::move(name));
  cadcam::ReadSTLFile(candidate, *mesh, header.Get(), false, false, true, cadcam::STLUpdateHandler());
  return mesh;
}
