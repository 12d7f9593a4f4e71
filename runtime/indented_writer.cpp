/*
 * Writes an indented dump piece by piece. One depth counter sets the tabs: BeginSection raises it
 * and EndSection lowers it, so each opened section needs its own close before values of the outer
 * level follow.
 */
#include "runtime/indented_writer.h"

#include "runtime/constants.h"

namespace misc {

tqIndentedWriter::tqIndentedWriter(std::wostream& out, std::int32_t startDepth)
    : stream(&out), depth(startDepth) {}

void tqIndentedWriter::Put(const tqstring& text) {
  // Each 16-bit unit becomes one wchar_t, so a surrogate pair goes out as two.
  const std::wstring units(text.begin(), text.end());
  *stream << units;
}

void tqIndentedWriter::Indent() {
  for (std::int32_t i = 0; i < depth; ++i) *stream << L'\t';
}

void tqIndentedWriter::BeginSection(const tqstring& name) {
  Indent();
  Put(name);
  *stream << L": ";
  ++depth;
}

void tqIndentedWriter::EndSection() { --depth; }

std::wostream& tqIndentedWriter::WriteValue(const tqstring& name, const tqstring& value,
                                            const tqstring& type) {
  Indent();
  Put(name);
  *stream << L": ";
  Put(type);
  *stream << L" = ";
  Put(value);
  Put(LineEnd);
  return *stream;
}

std::wostream& tqIndentedWriter::WriteLine(const tqstring& text) {
  Put(text);
  Put(LineEnd);
  return *stream;
}

// Converting to tqstring first selects the other overload; passing the text on unchanged would
// recurse.
std::wostream& tqIndentedWriter::WriteLine(const std::u16string& text) { return WriteLine(tqstring(text)); }

}  // namespace misc
