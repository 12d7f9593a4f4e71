#include "plugin/zel_machine_defaults.h"

const misc::tqstring tqZelMachineDefaults::kdxExtension(u"kdx");

tqZelMachineDefaults::tqZelMachineDefaults(misc::tqstring machineDirectory)
    : tqMachineDefaults(std::move(machineDirectory)) {}

tqZelMachineDefaults::tqZelMachineDefaults(const tqZelMachineDefaults& other) = default;

tqZelMachineDefaults::~tqZelMachineDefaults() = default;

bool tqZelMachineDefaults::QueryMachineSTLFileName(misc::tqFileName& out, misc::tqstring name) const {
  out = LocateMachineFile(name, GetSTLExtension());
  if (Exists(out)) return true;
  out = LocateMachineFile(name, kdxExtension);
  return Exists(out);
}

bool tqZelMachineDefaults::HasMeshesInsteadOfStl(const misc::tqFileName& file) const {
  return file.GetExtension() == kdxExtension;
}

misc::tqFileName tqZelMachineDefaults::BuildFileName(misc::tqstring name, misc::tqstring extension) const {
  misc::tqFileName file(name, false);
  file.SetExtension(extension);
  return file;
}

misc::tqstring tqZelMachineDefaults::GetGeometryKDXExtension() { return kdxExtension; }
