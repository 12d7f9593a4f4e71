// cadcam::tqParserSTL<T>: the command-object reader of ASCII STL from a wide
// text stream (one UTF-16 unit per wchar_t). Lines are lower-cased before
// dispatch, so keywords match in any case. One command class per keyword;
// the commands keep the reading state in the target cadcam::tqSTLFile<T> and
// turn each loop of three vertices into a triangle of its soup.
//
// cadcam::ReadSTLWide runs one parser over a stream and builds the mesh from
// the soup. After a closed solid the parser goes on only when the next line
// starts a further "solid"; anything else ends the reading without an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>

#include "geometry/container_mesh.h"
#include "geometry/point.h"
#include "runtime/autopointer.h"
#include "runtime/tqstring.h"
#include "stl/keyword_line_parser.h"
#include "stl/stl_file.h"

namespace cadcam {

template <class T>
class tqParserSTL : public misc::tqParser<tqSTLFile<T>> {
  using Base = misc::tqParser<tqSTLFile<T>>;

 public:
  explicit tqParserSTL(const misc::tqAutoPointer<tqSTLFile<T>>& targetRecord) : Base(targetRecord) {}

  void RegisterCommands() override;
  void ExecuteLine(misc::tqstring line, std::int32_t lineNumber) override;
  void OnParseEnd() override;
  // With solid, facet and loop all closed: looks at the next line that is not
  // blank and keeps reading only when its first word is "solid".
  void CheckContinue(std::wistream& stream) override;
};

// The commands. Word checks come first, then the numbers, then the state, so
// a failing line changes nothing in the record.
#define TQ_STL_PARSER_COMMAND(Name)                                                           \
  template <class T>                                                                          \
  class Name : public misc::tqParserCommand<tqSTLFile<T>> {                                   \
   public:                                                                                    \
    ~Name() override;                                                                         \
    void Execute(misc::tqAutoPointer<tqSTLFile<T>>& targetRecord, const misc::tqstring& line, \
                 const std::int32_t& lineNumber) override;                                    \
  };

TQ_STL_PARSER_COMMAND(tqParserCmdSolid)
TQ_STL_PARSER_COMMAND(tqParserCmdFacet)
TQ_STL_PARSER_COMMAND(tqParserCmdOuter)
TQ_STL_PARSER_COMMAND(tqParserCmdVertex)
TQ_STL_PARSER_COMMAND(tqParserCmdEndLoop)
TQ_STL_PARSER_COMMAND(tqParserCmdEndFacet)
TQ_STL_PARSER_COMMAND(tqParserCmdEndSolid)
TQ_STL_PARSER_COMMAND(tqParserCmdEndBlock)

#undef TQ_STL_PARSER_COMMAND

// Reads ASCII STL from the stream into the mesh (replacing its content). On
// a failure the mesh is left as it was.
template <class T>
void ReadSTLWide(std::wistream& stream, tqContainerMesh<T, tqTPoint3d<T>, tqTPoint3d<T>>& mesh);

// point = (values[index], values[index + 1], values[index + 2]); always true.
bool LoadPointFromFloats(tqTPoint3d<float>& point, const float* values, const std::size_t& index);
bool LoadPointFromFloats(tqTPoint3d<double>& point, const float* values, const std::size_t& index);

namespace detail {

// A double rounded to float as IEEE round-to-nearest does, with values beyond
// the float range made infinite explicitly (the plain cast is undefined there).
float NarrowToFloat(double value);

}  // namespace detail

extern template class tqParserSTL<float>;
extern template class tqParserSTL<double>;

}  // namespace cadcam
