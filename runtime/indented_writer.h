// misc::tqIndentedWriter: a tab-indented dump of named, typed values written
// straight to a caller's standard wide stream (one UTF-16 unit per wchar_t).
// The writer reports nothing: the stream's own state records failures.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "runtime/export.h"
#include "runtime/tqstring.h"

namespace misc {

class TQ_API tqIndentedWriter {
 public:
  // The stream is not owned and must outlive the writer.
  explicit tqIndentedWriter(std::wostream& stream, std::int32_t depth = 0);

  // depth tabs; nothing at a depth of 0 or below.
  void Indent();
  // Tabs, name and ": ", then one level deeper; no line end.
  void BeginSection(const tqstring& name);
  // One level back; writes nothing.
  void EndSection();
  // Tabs, name, ": ", type, " = ", value and the line end.
  std::wostream& WriteValue(const tqstring& name, const tqstring& value, const tqstring& type);
  // The text and the line end, without indentation.
  std::wostream& WriteLine(const tqstring& text);
  std::wostream& WriteLine(const std::u16string& text);

  std::int32_t GetDepth() const { return depth; }

 private:
  void Put(const tqstring& text);

  std::wostream* stream;
  std::int32_t depth;
};

}  // namespace misc
