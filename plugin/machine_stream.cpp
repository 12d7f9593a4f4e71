/*
 * Splits the definition path once, in the constructor, into file name, name and folder, and
 * answers questions about the machine's files from these parts and the policy object in defaults.
 * The yes-or-no operations run a policy query with a throwaway candidate. The operations that
 * return file-name streams ignore the query's answer and wrap the candidate's path, so a holder
 * must be ready for a file that does not exist.
 */
#include "plugin/machine_stream.h"

#include "runtime/exception.h"
#include "services/files/file_system.h"

tqIMachineStream::tqFileNameStream::tqFileNameStream(bool deleteOnDestroy, const misc::tqstring& fileName)
    : fileName(fileName), deleteOnDestroy(deleteOnDestroy) {}

// The class cannot be copied, so two objects never both delete one file through a copied flag.
tqIMachineStream::tqFileNameStream::~tqFileNameStream() {
  if (deleteOnDestroy) misc::tqFileSystem::DeleteFile(fileName);
}

misc::tqstring tqIMachineStream::tqFileNameStream::GetFileName() const { return fileName; }

bool tqIMachineStream::tqFileNameStream::IsTemporary() const { return deleteOnDestroy; }

tqIMachineStream::tqIMachineStream(const misc::tqstring& machineDefinitionPath) {
  const misc::tqFileName path(machineDefinitionPath, false);
  machineFileName = path.GetFileName();
  machineName = path.GetName();
  machineDirectory = path.GetDirectory();
  // The policy receives the folder here and keeps it: a derived stream that overrides
  // GetMachineDirectory affects ResolveFileName, but not where the policy searches.
  defaults = misc::tqAutoPointer<tqMachineDefaults>(new tqMachineDefaults(machineDirectory));
}

tqIMachineStream::tqIMachineStream(const tqIMachineStream& other) = default;

tqIMachineStream& tqIMachineStream::operator=(const tqIMachineStream& other) = default;

tqIMachineStream::~tqIMachineStream() = default;

void tqIMachineStream::ResolveFileName(misc::tqFileName& file) {
  misc::tqFileName moved(file);
  moved.SetDirectory(GetMachineDirectory());
  // The original path goes along as the given name, so the policy can undo the move. With machine
  // folder /m/, /data/a.stl becomes /m/a.stl, but returns to /data/a.stl if only that file exists.
  defaults->ResolveRelativePath(file.GetFullPath(), moved);
  file = moved;
}

bool tqIMachineStream::HasMachineXMLFile() {
  misc::tqFileName candidate;
  return defaults->QueryMachineXMLFileName(candidate, GetMachineFileName());
}

bool tqIMachineStream::QueryMachineSTLFileName(misc::tqFileName& out, misc::tqstring name) {
  return defaults->QueryMachineSTLFileName(out, std::move(name));
}

bool tqIMachineStream::HasMachineSTLFile(misc::tqstring name) {
  misc::tqFileName candidate;
  // Asks the policy directly, so an override of QueryMachineSTLFileName in a derived stream has no
  // effect here, whereas IsGeometryEmpty follows it.
  return defaults->QueryMachineSTLFileName(candidate, std::move(name));
}

bool tqIMachineStream::QueryMachineGIFFileName(misc::tqFileName& out) {
  return defaults->QueryMachineGIFFileName(out, GetMachineFileName());
}

bool tqIMachineStream::HasBMPFile(misc::tqstring name) {
  misc::tqFileName candidate;
  return defaults->QueryMachineBMPFileName(candidate, std::move(name));
}

bool tqIMachineStream::IsGeometryEmpty(misc::tqstring name) {
  misc::tqFileName candidate;
  if (!QueryMachineSTLFileName(candidate, std::move(name))) return true;
  // A negative size also counts as empty.
  return misc::tqFileSystem::GetFileSize(candidate.GetFullPath()) <= 0;
}

tqIMachineStream::FileNameStreamPtr tqIMachineStream::GetMachineXMLStream() {
  misc::tqFileName candidate;
  defaults->QueryMachineXMLFileName(candidate, GetMachineFileName());
  // False because the file belongs to the machine and must survive the stream object.
  return FileNameStreamPtr(new tqFileNameStream(false, candidate.GetFullPath()));
}

tqIMachineStream::FileNameStreamPtr tqIMachineStream::GetMachineGIFStream() {
  misc::tqFileName candidate;
  defaults->QueryMachineGIFFileName(candidate, GetMachineFileName());
  // Made through the virtual MakeFileNameStream, so a derived stream can substitute its own; the
  // XML and BMP streams are constructed directly.
  return MakeFileNameStream(candidate);
}

tqIMachineStream::FileNameStreamPtr tqIMachineStream::MakeFileNameStream(const misc::tqFileName& file) {
  return FileNameStreamPtr(new tqFileNameStream(false, file.GetFullPath()));
}

tqIMachineStream::FileNameStreamPtr tqIMachineStream::GetBMPStream(misc::tqstring name) {
  misc::tqFileName candidate;
  defaults->QueryMachineBMPFileName(candidate, std::move(name));
  return FileNameStreamPtr(new tqFileNameStream(false, candidate.GetFullPath()));
}

// GetGeometryStream and GetGeometryMesh: machine_stream_geometry.cpp.

bool tqIMachineStream::UseStlEOSValidation() { return false; }

// The base gives fixed answers to these option queries; a derived stream changes them by
// overriding.
bool tqIMachineStream::UseExtraOption() { return false; }

bool tqIMachineStream::UseInitialAxisValueOutOfLimit() const { return false; }

const std::vector<misc::tqFileName> tqIMachineStream::GetListOfCustomFilesToSaveInPresentation() const {
  return std::vector<misc::tqFileName>();
}

misc::tqstring tqIMachineStream::GetMachineName() { return machineName; }

// The definition lookup calls this virtually, so an override also changes which definition file is
// sought.
misc::tqstring tqIMachineStream::GetMachineFileName() { return machineFileName; }

misc::tqstring tqIMachineStream::GetMachineDirectory() { return machineDirectory; }
