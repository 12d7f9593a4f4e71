// misc::tqFileName: a path held as directory, name and extension, taken apart
// at the last path delimiter and the last dot and put together again.
#pragma once

#include "runtime/export.h"
#include "runtime/tqstring.h"

namespace misc {

class TQ_API tqFileName {
 public:
  tqFileName();
  tqFileName(const tqstring& path, bool lowerCase);
  tqFileName(const tqstring& directory, const tqstring& name, const tqstring& extension, bool lowerCase);
  tqFileName(const tqFileName& other);
  tqFileName& operator=(const tqFileName& other);
  // Parses into this object: parts the path does not supply keep their values.
  tqFileName& operator=(const tqstring& path);
  ~tqFileName();

  bool operator==(const tqFileName& other) const;
  bool operator!=(const tqFileName& other) const;

  const tqstring& GetDirectory() const { return directory; }
  const tqstring& GetName() const { return name; }
  const tqstring& GetExtension() const { return extension; }
  tqstring GetFileName() const;
  tqstring GetFullPath() const;
  bool GetLowerCaseFlag() const { return lowerCase; }
  bool IsDirectoryEmpty() const { return directory.empty(); }

  void SetDirectory(const tqstring& text);
  // Appends text (less one leading delimiter) to the directory.
  void SetRelativeDirectory(const tqstring& text);
  void PrependDirectory(const tqstring& text);
  // Appends text to the name.
  void SetName(const tqstring& text);
  void ReplaceName(const tqstring& text);
  void PrependName(const tqstring& text);
  // Replaces the extension; one leading dot is dropped.
  void SetExtension(const tqstring& text);
  // Appends text to the extension as given, dot included.
  void AssignExtension(const tqstring& text);
  void PrependExtension(const tqstring& text);
  void SetNameAndExtension(const tqstring& text);
  void SetLowerCaseFlag(bool flag) { lowerCase = flag; }
  // Removes prefix (normalised as a directory) from the start of the directory.
  bool RemoveDirectoryPrefix(const tqstring& prefix);

 private:
  void Parse(const tqstring& path);

  tqstring directory;
  tqstring name;
  tqstring extension;
  bool lowerCase;
};

}  // namespace misc
