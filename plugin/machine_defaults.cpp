/*
 * Turns a name and an extension into a file name and tells whether that file exists. The queries
 * run LocateMachineFile, which builds the candidate, tries the folder given in the name and
 * otherwise moves the candidate to the machine folder; Find then tests the result and settles the
 * case of its extension. The steps BuildFileName, LocateMachineFile and ResolveRelativePath are
 * virtual, so an override of one of them changes the queries as well. Nothing is cached: each
 * query goes to the file system again.
 */
#include "plugin/machine_defaults.h"

#include <vector>

#include "platform/directory_search.h"
#include "services/files/file_system.h"

namespace {

// Only A to Z change, for example S (0x53) to s (0x73); accented letters still differ by case.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

// The parent step "..", followed by the path delimiter.
misc::tqstring ParentStep() {
  misc::tqstring step(u"..");
  step += misc::tqFileSystem::GetPathDelimiter();
  return step;
}

}  // namespace

tqMachineDefaults::tqMachineDefaults(misc::tqstring directory) : machineDirectory(std::move(directory)) {}

tqMachineDefaults::tqMachineDefaults(const tqMachineDefaults& other) = default;

tqMachineDefaults& tqMachineDefaults::operator=(const tqMachineDefaults& other) = default;

tqMachineDefaults::~tqMachineDefaults() = default;

bool tqMachineDefaults::Exists(const misc::tqFileName& file) {
  return misc::tqFileSystem::FileExists(file.GetFullPath());
}

bool tqMachineDefaults::EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// An exact match wins without reading the folder, and file is changed only when a variant is
// found. With part.stl wanted, part.STL is accepted, but PART.STL is refused because its stem
// differs.
bool tqMachineDefaults::Find(misc::tqFileName& file) {
  if (Exists(file)) return true;
  const misc::tqstring& extension = file.GetExtension();
  // Without an extension there is nothing whose case could vary.
  if (extension.empty()) return false;
  const misc::tqstring wanted = file.GetFileName();
  const std::size_t stem = wanted.size() - extension.size();
  misc::tqstring folder = file.GetDirectory();
  if (!folder.empty() && folder.back() != misc::tqFileSystem::GetPathDelimiter())
    folder += misc::tqFileSystem::GetPathDelimiter();
  // Through "." the machine folder may itself be a symbolic link: only names are read here.
  folder += u".";
  std::vector<tq::platform::DirectoryEntry> entries;
  // The search matches ASCII letters in either case; the name before the
  // extension must match exactly (wildcard characters in it included).
  tq::platform::SearchDirectory(folder.view(), wanted.view(), entries);
  for (const tq::platform::DirectoryEntry& entry : entries) {
    const std::u16string_view found(entry.name);
    // The length test must come first: it ensures that stem lies within found, since substr throws
    // for a start beyond the end.
    if (found.size() != wanted.size() || found.substr(0, stem) != wanted.view().substr(0, stem) ||
        !EqualIgnoringAsciiCase(found.substr(stem), extension.view()))
      continue;
    misc::tqFileName variant(file);
    variant.SetExtension(misc::tqstring(found.data() + stem, found.size() - stem));
    // The listing gives only a matching name; this confirms that it can serve as a file.
    if (Exists(variant)) {
      file = variant;
      return true;
    }
  }
  return false;
}

bool tqMachineDefaults::QueryMachineXMLFileName(misc::tqFileName& out, misc::tqstring name) const {
  out = LocateMachineFile(name, GetXMLExtension());
  // If LocateMachineFile already found the file in the name's own folder, this repeats the test on
  // the same candidate. For the machine folder it is the first test.
  return Find(out);
}

bool tqMachineDefaults::QueryMachineMPSFileName(misc::tqFileName& out, misc::tqstring name) const {
  out = LocateMachineFile(name, GetMPSExtension());
  return Find(out);
}

bool tqMachineDefaults::QueryComponentSTLFileName(misc::tqFileName& out, misc::tqstring,
                                                  misc::tqstring name) const {
  // The component is ignored. The call is virtual, so an override of the machine query also
  // decides for components.
  return QueryMachineSTLFileName(out, std::move(name));
}

bool tqMachineDefaults::QueryMachineSTLFileName(misc::tqFileName& out, misc::tqstring name) const {
  out = LocateMachineFile(name, GetSTLExtension());
  return Find(out);
}

bool tqMachineDefaults::QueryMachineGIFFileName(misc::tqFileName& out, misc::tqstring name) const {
  out = LocateMachineFile(name, GetGIFExtension());
  return Find(out);
}

bool tqMachineDefaults::QueryComponentBMPFileName(misc::tqFileName& out, misc::tqstring,
                                                  misc::tqstring name) const {
  return QueryMachineBMPFileName(out, std::move(name));
}

bool tqMachineDefaults::QueryMachineBMPFileName(misc::tqFileName& out, misc::tqstring name) const {
  out = LocateMachineFile(name, GetBMPExtension());
  return Find(out);
}

// Leaves file alone when givenName has no folder or file's folder already contains a parent step.
// An absolute givenName replaces file only if file is missing and the given one exists. A relative
// one matters only with a parent step in its folder: ../a.stl passes its folder on to file, while
// sub/a.stl changes nothing.
void tqMachineDefaults::ResolveRelativePath(const misc::tqstring& givenName, misc::tqFileName& file) const {
  const misc::tqFileName given(givenName, false);
  if (given.GetDirectory().empty()) return;
  const misc::tqstring parent = ParentStep();
  if (file.GetDirectory().find(parent) != misc::tqstring::npos) return;
  if (misc::tqFileSystem::IsAbsolutePath(given.GetFullPath())) {
    if (!Exists(file) && Exists(given)) file = given;
    return;
  }
  if (given.GetDirectory().find(parent) != misc::tqstring::npos)
    file.SetRelativeDirectory(given.GetDirectory());
}

bool tqMachineDefaults::HasMeshesInsteadOfStl(const misc::tqFileName&) const { return false; }

misc::tqFileName tqMachineDefaults::BuildFileName(misc::tqstring name, misc::tqstring extension) const {
  misc::tqFileName file(name, false);
  // A name that brings its own extension keeps it, even when the caller asks for another kind of
  // file.
  if (file.GetExtension().empty()) file.AssignExtension(extension);
  return file;
}

misc::tqFileName tqMachineDefaults::LocateMachineFile(const misc::tqstring& name,
                                                      const misc::tqstring& extension) const {
  misc::tqFileName file = BuildFileName(name, extension);
  // For the name sub/part and the extension stl, sub/part.stl is tried first. Find may already
  // have changed the case of the extension in file at this point.
  if (!file.GetDirectory().empty() && Find(file)) {
    ResolveRelativePath(name, file);
    return file;
  }
  // The name's own folder is dropped here, so sub/part becomes part.stl in the machine folder.
  // Whether it exists there is left to the caller.
  file.SetDirectory(GetMachineDirectoryFileName().GetFullPath());
  return file;
}

misc::tqstring tqMachineDefaults::GetMachineDirectory() const { return machineDirectory; }

misc::tqFileName tqMachineDefaults::GetMachineDirectoryFileName() const {
  return misc::tqFileName(machineDirectory, false);
}

// Only the name part of name is used; a folder or an extension in it is dropped, and the extension
// argument is taken instead.
void tqMachineDefaults::SetFileNameAndExtension(misc::tqFileName& file, misc::tqstring name,
                                                misc::tqstring extension) {
  const misc::tqFileName parsed(name, false);
  file.SetName(parsed.GetName());
  file.AssignExtension(extension);
}

misc::tqstring tqMachineDefaults::GetSTLExtension() { return misc::tqstring(u"stl"); }
misc::tqstring tqMachineDefaults::GetGIFExtension() { return misc::tqstring(u"gif"); }
misc::tqstring tqMachineDefaults::GetBMPExtension() { return misc::tqstring(u"bmp"); }
misc::tqstring tqMachineDefaults::GetXMLExtension() { return misc::tqstring(u"xml"); }
misc::tqstring tqMachineDefaults::GetMPSExtension() { return misc::tqstring(u"mps"); }
