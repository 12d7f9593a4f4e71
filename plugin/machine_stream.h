// tqIMachineStream: the host's view of one machine. It answers which files
// serve the machine's definition, picture, bitmaps and geometry, hands them
// out as file-name streams or binary input streams, and reads geometry into
// meshes. All file decisions go to the naming policy it holds. The order of
// the virtual operations is part of the binary interface with the host.
#pragma once

#include <vector>

#include "geometry/mesh.h"
#include "geometry/point.h"
#include "plugin/machine_defaults.h"
#include "runtime/autopointer.h"
#include "runtime/export.h"
#include "runtime/tqstring.h"
#include "runtime/units.h"
#include "services/files/file_name.h"
#include "services/streams/bin_stream.h"
#include "stl/stl_translator.h"

class TQ_API tqIMachineStream {
 public:
  // Stands for a file by its name; reading it is up to the holder.
  class TQ_API tqFileNameStream {
   public:
    // With deleteOnDestroy the file is deleted when the object goes.
    tqFileNameStream(bool deleteOnDestroy, const misc::tqstring& fileName);
    tqFileNameStream(const tqFileNameStream&) = delete;
    tqFileNameStream& operator=(const tqFileNameStream&) = delete;
    virtual ~tqFileNameStream();
    virtual misc::tqstring GetFileName() const;
    virtual bool IsTemporary() const;

   private:
    misc::tqstring fileName;
    bool deleteOnDestroy;
  };

  using Units = measures::tqUnitsFactory::Units;
  using HeaderData = cadcam::tqSTLTranslatorFloat::HeaderData;
  using FileNameStreamPtr = misc::tqAutoPointer<tqFileNameStream>;
  using MeshPtr = misc::tqAutoPointer<cadcam::tqTMesh<float>>;

  explicit tqIMachineStream(const misc::tqstring& machineDefinitionPath);
  // Copies share the policy object.
  tqIMachineStream(const tqIMachineStream& other);
  tqIMachineStream& operator=(const tqIMachineStream& other);

  // Virtual operations, in their slot order.
  virtual ~tqIMachineStream();
  // Places file in the machine folder; see tqMachineDefaults::ResolveRelativePath.
  virtual void ResolveFileName(misc::tqFileName& file);
  virtual bool HasMachineXMLFile();
  virtual bool QueryMachineSTLFileName(misc::tqFileName& out, misc::tqstring name);
  virtual bool HasMachineSTLFile(misc::tqstring name);
  virtual bool QueryMachineGIFFileName(misc::tqFileName& out);
  virtual bool HasBMPFile(misc::tqstring name);
  // True without a geometry file or with one of 0 bytes.
  virtual bool IsGeometryEmpty(misc::tqstring name);
  virtual FileNameStreamPtr GetMachineXMLStream();
  virtual FileNameStreamPtr GetMachineGIFStream();
  virtual FileNameStreamPtr MakeFileNameStream(const misc::tqFileName& file);
  virtual FileNameStreamPtr GetBMPStream(misc::tqstring name);
  virtual misc::tqAutoPointer<misc::tqBinInputStream> GetGeometryStream(misc::tqstring name);
  // Never empty. header may be empty.
  virtual MeshPtr GetGeometryMesh(misc::tqstring name, Units units, misc::tqAutoPointer<HeaderData> header);
  virtual bool UseStlEOSValidation();
  virtual bool UseExtraOption();
  virtual bool UseInitialAxisValueOutOfLimit() const;
  virtual const std::vector<misc::tqFileName> GetListOfCustomFilesToSaveInPresentation() const;
  virtual misc::tqstring GetMachineName();
  virtual misc::tqstring GetMachineFileName();
  virtual misc::tqstring GetMachineDirectory();

 protected:
  misc::tqAutoPointer<tqMachineDefaults> defaults;

 private:
  misc::tqstring machineFileName;
  misc::tqstring machineName;
  misc::tqstring machineDirectory;
};
