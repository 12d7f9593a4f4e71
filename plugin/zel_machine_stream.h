// tqZelMachineStream: the plug-in's machine stream. It loads the host's KDX
// reader library when it can (and works without it), uses the plug-in's
// naming policy (STL first, then KDX), reads KDX geometry before the base's
// STL road, and turns on the end-of-stream check of binary STL streams.
// Copies share one reference to the reader library, released once.
#pragma once

#include <vector>

#include "platform/module_loader.h"
#include "plugin/machine_stream.h"
#include "runtime/export.h"
#include "runtime/tqstring.h"

class TQ_API tqZelMachineStream : public tqIMachineStream {
 public:
  explicit tqZelMachineStream(const misc::tqstring& machineDefinitionPath);
  tqZelMachineStream(const tqZelMachineStream& other);
  tqZelMachineStream& operator=(const tqZelMachineStream& other);
  ~tqZelMachineStream() override;

  // The KDX mesh when the policy locates a KDX file that yields points, else
  // the base's STL road. Never empty.
  MeshPtr GetGeometryMesh(misc::tqstring name, Units units, misc::tqAutoPointer<HeaderData> header) override;
  bool UseStlEOSValidation() override;
  bool UseInitialAxisValueOutOfLimit() const override;
  // With the reader library: the plug-in's file, the reader's, then the
  // companion library of named objects.
  const std::vector<misc::tqFileName> GetListOfCustomFilesToSaveInPresentation() const override;

 protected:
  // An empty mesh with the units when the reader library is unavailable.
  virtual MeshPtr GetGeometryMeshFromKdx(misc::tqstring path, Units units);

 private:
  tq::platform::ModuleHandle readerModule;
  bool readerUnavailable;
};
