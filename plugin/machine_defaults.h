// tqMachineDefaults: which file on disk serves which purpose of a machine
// (definition, picture, bitmaps, geometry, the "mps" file). It composes a
// candidate from a name and an extension, keeps the name's own folder when the
// file exists there and otherwise takes it from the machine folder. Queries
// fill the candidate whether or not the file exists; the answer only tells
// existence. A candidate that is missing under its exact name is found as the
// file whose name differs only in the ASCII case of the extension (exporters
// write PART.STL), and then names that file. Immutable after construction.
#pragma once

#include <string_view>

#include "runtime/export.h"
#include "runtime/tqstring.h"
#include "services/files/file_name.h"

class TQ_API tqMachineDefaults {
 public:
  // machineDirectory as tqFileName gives directories: ending in the path
  // delimiter, or empty.
  explicit tqMachineDefaults(misc::tqstring machineDirectory);
  tqMachineDefaults(const tqMachineDefaults& other);
  tqMachineDefaults& operator=(const tqMachineDefaults& other);

  // Virtual operations, in their slot order.
  virtual ~tqMachineDefaults();
  virtual bool QueryMachineXMLFileName(misc::tqFileName& out, misc::tqstring name) const;
  virtual bool QueryMachineMPSFileName(misc::tqFileName& out, misc::tqstring name) const;
  virtual bool QueryComponentSTLFileName(misc::tqFileName& out, misc::tqstring component,
                                         misc::tqstring name) const;
  virtual bool QueryMachineSTLFileName(misc::tqFileName& out, misc::tqstring name) const;
  virtual bool QueryMachineGIFFileName(misc::tqFileName& out, misc::tqstring name) const;
  virtual bool QueryComponentBMPFileName(misc::tqFileName& out, misc::tqstring component,
                                         misc::tqstring name) const;
  virtual bool QueryMachineBMPFileName(misc::tqFileName& out, misc::tqstring name) const;
  // Adjusts file for an absolute or parent-relative givenName.
  virtual void ResolveRelativePath(const misc::tqstring& givenName, misc::tqFileName& file) const;
  // Whether file is a mesh file to be read instead of STL; here never.
  virtual bool HasMeshesInsteadOfStl(const misc::tqFileName& file) const;
  // The candidate before any folder decision: an extension of the name wins.
  virtual misc::tqFileName BuildFileName(misc::tqstring name, misc::tqstring extension) const;
  virtual misc::tqFileName LocateMachineFile(const misc::tqstring& name,
                                             const misc::tqstring& extension) const;

  misc::tqstring GetMachineDirectory() const;
  misc::tqFileName GetMachineDirectoryFileName() const;

  // Appends name's name part and extension to those of file.
  static void SetFileNameAndExtension(misc::tqFileName& file, misc::tqstring name, misc::tqstring extension);
  static misc::tqstring GetSTLExtension();
  static misc::tqstring GetGIFExtension();
  static misc::tqstring GetBMPExtension();
  static misc::tqstring GetXMLExtension();
  static misc::tqstring GetMPSExtension();

 protected:
  // Whether the candidate's full path names an existing regular file.
  static bool Exists(const misc::tqFileName& file);
  // Exists, else whether a regular file of the candidate's folder has a name
  // that differs only in the ASCII case of the extension; of several the
  // first in UTF-16 order, whose extension file then takes.
  static bool Find(misc::tqFileName& file);
  // Equal but for the case of ASCII letters.
  static bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

 private:
  misc::tqstring machineDirectory;
};
