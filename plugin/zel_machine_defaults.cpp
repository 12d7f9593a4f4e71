/*
 * Maps a bare geometry name to a file in the machine's folder, trying the base class's STL
 * extension before kdx, and later tells from a candidate's extension whether it holds meshes.
 */
#include "plugin/zel_machine_defaults.h"

const misc::tqstring tqZelMachineDefaults::kdxExtension(u"kdx");

tqZelMachineDefaults::tqZelMachineDefaults(misc::tqstring machineDirectory)
    : tqMachineDefaults(std::move(machineDirectory)) {}

tqZelMachineDefaults::tqZelMachineDefaults(const tqZelMachineDefaults& other) = default;

tqZelMachineDefaults::~tqZelMachineDefaults() = default;

bool tqZelMachineDefaults::QueryMachineSTLFileName(misc::tqFileName& out, misc::tqstring name) const {
  out = LocateMachineFile(name, GetSTLExtension());
  if (Find(out)) return true;
  // The second try overwrites out, so when neither file exists the caller gets false with the kdx
  // candidate still in out.
  out = LocateMachineFile(name, kdxExtension);
  return Find(out);
}

bool tqZelMachineDefaults::HasMeshesInsteadOfStl(const misc::tqFileName& file) const {
  // The candidate may name a file found as PART.KDX.
  return EqualIgnoringAsciiCase(file.GetExtension().view(), kdxExtension.view());
}

misc::tqFileName tqZelMachineDefaults::BuildFileName(misc::tqstring name, misc::tqstring extension) const {
  misc::tqFileName file(name, false);
  file.SetExtension(extension);
  return file;
}

misc::tqstring tqZelMachineDefaults::GetGeometryKDXExtension() { return kdxExtension; }
