// The base stream's geometry requests: the STL road.
#include "geometry/mesh.h"
#include "plugin/geometry_lookup.h"
#include "plugin/machine_stream.h"
#include "services/files/file_name.h"
#include "services/streams/read_ahead_streambuf.h"
#include "services/streams/std_input_stream.h"
#include "stl/stl_detection.h"
#include "stl/stl_import.h"

misc::tqAutoPointer<misc::tqBinInputStream> tqIMachineStream::GetGeometryStream(misc::tqstring name) {
  const detail::GeometryLookup lookup(this, *defaults, name);
  // A missing candidate fails to open with 3601, as it would as binary STL.
  // The stream reads ahead on a thread of its own while it is read, as the
  // library's file reader does; held and not read, it keeps none.
  auto* file = misc::CreateReadAheadInputStream(lookup.Candidate().GetFullPath());
  misc::tqAutoPointer<misc::tqBinInputStream> stream(file);
  // Detected on the stream handed out: the file is opened once.
  if (!cadcam::IsBinarySTL<float>(*file, false)) return misc::tqAutoPointer<misc::tqBinInputStream>();
  return stream;
}

tqIMachineStream::MeshPtr tqIMachineStream::GetGeometryMesh(misc::tqstring name, Units units,
                                                            misc::tqAutoPointer<HeaderData> header) {
  MeshPtr mesh(new cadcam::tqTMesh<float>(units));
  if (header.IsNull()) header = misc::tqAutoPointer<HeaderData>(new HeaderData());
  const detail::GeometryLookup lookup(this, *defaults, name);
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
  cadcam::ReadSTLFile(lookup.Candidate(), *mesh, header.Get(), false, false, true,
                      cadcam::STLUpdateHandler());
  return mesh;
}
