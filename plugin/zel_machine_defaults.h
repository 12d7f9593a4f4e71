// tqZelMachineDefaults: the plug-in's naming policy. The extension of a name
// is always replaced by the one asked for, and geometry comes from the STL
// file when it exists, else from the KDX file (which stands as the candidate
// even when it does not exist either).
#pragma once

#include "plugin/machine_defaults.h"
#include "runtime/export.h"
#include "runtime/tqstring.h"
#include "services/files/file_name.h"

class TQ_API tqZelMachineDefaults : public tqMachineDefaults {
 public:
  explicit tqZelMachineDefaults(misc::tqstring machineDirectory);
  tqZelMachineDefaults(const tqZelMachineDefaults& other);
  ~tqZelMachineDefaults() override;

  // STL first, then KDX.
  bool QueryMachineSTLFileName(misc::tqFileName& out, misc::tqstring name) const override;
  // True for a candidate whose extension is "kdx" in any ASCII case.
  bool HasMeshesInsteadOfStl(const misc::tqFileName& file) const override;
  misc::tqFileName BuildFileName(misc::tqstring name, misc::tqstring extension) const override;

  static misc::tqstring GetGeometryKDXExtension();

 private:
  static const misc::tqstring kdxExtension;
};
