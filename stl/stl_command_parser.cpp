/*
 * Reads ASCII STL line by line into a record and builds the mesh from it at the end. ReadSTLWide
 * makes the record and the parser; the parser lower-cases each line and passes it to the base
 * class, which works with the commands registered here. The commands keep no state of their own:
 * they share the record's inSolid, inFacet and inLoop flags, the facet normal and the loop's
 * corners, and use these to refuse lines that come out of order. CheckContinue looks at the same
 * flags to decide whether another solid follows.
 */
#include "stl/stl_command_parser.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "geometry/mesh.h"
#include "runtime/conversion.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "runtime/tokenizer.h"

namespace cadcam {

namespace detail {

// NaN fails the range test and takes the plain cast, which is defined for it. 1e39 becomes
// infinity and -1e39 minus infinity.
float NarrowToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest float and 2^128: from here on IEEE rounding
  // goes to infinity (the tie too, the largest float being odd).
  constexpr double kOverflow = kMax + 0x1p103;
  // The range is tested on the magnitude, and signbit puts the sign back afterwards.
  const double magnitude = std::fabs(value);
  if (magnitude > kMax) {
    // The largest float is 2^128 - 2^104, so the halfway point lies 2^103 above it. Values between
    // the two round down to the largest float.
    const float rounded =
        magnitude >= kOverflow ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max();
    return std::signbit(value) ? -rounded : rounded;
  }
  return static_cast<float>(value);
}

}  // namespace detail

namespace {

using stl_codes::kEndFacetWords;
using stl_codes::kEndLoopWords;
using stl_codes::kEndWord;
using stl_codes::kFacetWords;
using stl_codes::kInvalidSyntax;
using stl_codes::kOuterLoop;
using stl_codes::kVertexWords;

// Words split at runs of spaces and tabs; double quotes group a word.
misc::tqStringTokenizer SplitWords(const misc::tqstring& line) {
  misc::tqStringTokenizer words(misc::tqstring(u" "), misc::tqstring(u"\""), true);
  // Replaces the single-space delimiter given above and has to precede Tokenize, or tabs would not
  // separate words.
  words.SetDelimiters(misc::tqstring(u" \t"));
  words.Tokenize(line);
  return words;
}

// Numbers are parsed as double for both value types; float then goes through NarrowToFloat,
// because casting a value such as 1e39 directly is undefined.
template <class T>
T ToCoordinate(const misc::tqstring& word) {
  double value = 0;
  misc::to_value(word, value);
  if constexpr (std::is_same_v<T, float>) {
    return detail::NarrowToFloat(value);
  } else {
    return value;
  }
}

// Words first, first, first + 1 and first + 2 as a point.
template <class T>
tqTPoint3d<T> ToPoint(const misc::tqStringTokenizer& words, std::size_t first) {
  // Separate statements fix the order x, y, z, which function arguments would not. The caller must
  // have checked the word count, so that first + 2 exists.
  const T x = ToCoordinate<T>(words.GetToken(first));
  const T y = ToCoordinate<T>(words.GetToken(first + 1));
  const T z = ToCoordinate<T>(words.GetToken(first + 2));
  return tqTPoint3d<T>(x, y, z);
}

}  // namespace

// The parser.

template <class T>
void tqParserSTL<T>::RegisterCommands() {
  using CommandPtr = typename Base::CommandPtr;
  // Names are registered in lower case because ExecuteLine lower-cases the line first; a name with
  // a capital would not match.
  this->RegisterCommand(misc::tqstring(u"solid"), CommandPtr(new tqParserCmdSolid<T>));
  this->RegisterCommand(misc::tqstring(u"facet"), CommandPtr(new tqParserCmdFacet<T>));
  // "outer loop" and "outerloop" share one command class, which tells them apart by the word
  // count.
  this->RegisterCommand(misc::tqstring(u"outer"), CommandPtr(new tqParserCmdOuter<T>));
  this->RegisterCommand(misc::tqstring(u"outerloop"), CommandPtr(new tqParserCmdOuter<T>));
  this->RegisterCommand(misc::tqstring(u"vertex"), CommandPtr(new tqParserCmdVertex<T>));
  this->RegisterCommand(misc::tqstring(u"endloop"), CommandPtr(new tqParserCmdEndLoop<T>));
  this->RegisterCommand(misc::tqstring(u"endfacet"), CommandPtr(new tqParserCmdEndFacet<T>));
  this->RegisterCommand(misc::tqstring(u"endsolid"), CommandPtr(new tqParserCmdEndSolid<T>));
  // Serves the spellings with a space, such as "end loop"; the joined ones have their own commands
  // above.
  this->RegisterCommand(misc::tqstring(u"end"), CommandPtr(new tqParserCmdEndBlock<T>));
}

template <class T>
void tqParserSTL<T>::ExecuteLine(misc::tqstring line, std::int32_t lineNumber) {
  // The parameter is a copy, so the caller's text keeps its case. The whole line is lowered,
  // including a solid's name and the E of an exponent.
  misc::ToLower(line);
  Base::ExecuteLine(line, lineNumber);
}

template <class T>
void tqParserSTL<T>::OnParseEnd() {}

template <class T>
void tqParserSTL<T>::CheckContinue(std::wistream& stream) {
  const tqSTLFile<T>& record = *this->targetRecord;
  // Inside an open block there is nothing to decide: the flag and the stream position stay as they
  // are.
  if (record.inFacet || record.inLoop || record.inSolid) return;
  const std::wistream::pos_type saved = stream.tellg();
  wchar_t buffer[misc::detail::kParserLineBuffer];
  misc::tqstring text;
  while (text.empty()) {
    stream.getline(buffer, misc::detail::kParserLineBuffer);
    // Reached at the end of the input, and also for a line too long for the buffer.
    // continueParsing then keeps its value and the position is not restored.
    if (stream.fail()) return;
    if (buffer[0] == L'\0') continue;
    // A line of blanks only comes out empty, so the loop goes on to the next one.
    text = misc::detail::TrimLineStart(misc::detail::LineFromBuffer(buffer));
  }
  // Only a space ends the word here: "solid\tname" does not go on.
  const misc::tqstring keyword = text.substr(0, text.find(u' '));
  // "solid part2" gives the keyword "solid" and goes on; "solidpart" does not match. A line
  // without a space is compared whole.
  this->continueParsing = keyword == u"solid" && this->commands.count(keyword) != 0;
  // Goes back so that the line just looked at is read again as a normal command line.
  stream.seekg(saved);
}

// The commands.

template <class T>
tqParserCmdSolid<T>::~tqParserCmdSolid() = default;

template <class T>
void tqParserCmdSolid<T>::Execute(misc::tqAutoPointer<tqSTLFile<T>>& targetRecord, const misc::tqstring&,
                                  const std::int32_t&) {
  tqSTLFile<T>& record = *targetRecord;
  // A solid cannot open inside another. The rest of the line, such as a name, is not examined.
  if (record.inSolid) throw tqSTLParserException(kInvalidSyntax);
  record.inSolid = true;
}

template <class T>
tqParserCmdFacet<T>::~tqParserCmdFacet() = default;

template <class T>
void tqParserCmdFacet<T>::Execute(misc::tqAutoPointer<tqSTLFile<T>>& targetRecord, const misc::tqstring& line,
                                  const std::int32_t&) {
  const misc::tqStringTokenizer words = SplitWords(line);
  // "facet normal 0 0 1" has five words, and the numbers start at word 2.
  if (words.GetTokenCount() != 5) throw tqSTLParserException(kFacetWords);
  const tqTPoint3d<T> normal = ToPoint<T>(words, 2);
  tqSTLFile<T>& record = *targetRecord;
  // An open solid is not required here; the vertex command checks all three flags, so a facet
  // outside a solid fails at its first vertex.
  if (record.inFacet) throw tqSTLParserException(kInvalidSyntax);
  record.inFacet = true;
  record.facetNormal = normal;
}

template <class T>
tqParserCmdOuter<T>::~tqParserCmdOuter() = default;

template <class T>
void tqParserCmdOuter<T>::Execute(misc::tqAutoPointer<tqSTLFile<T>>& targetRecord, const misc::tqstring& line,
                                  const std::int32_t&) {
  const misc::tqStringTokenizer words = SplitWords(line);
  // The second word is compared only when there are exactly two, so the single word "outerloop"
  // passes.
  if (words.GetTokenCount() == 2 && words.GetToken(1) != u"loop") throw tqSTLParserException(kOuterLoop);
  tqSTLFile<T>& record = *targetRecord;
  if (record.inLoop) throw tqSTLParserException(kInvalidSyntax);
  record.inLoop = true;
}

template <class T>
tqParserCmdVertex<T>::~tqParserCmdVertex() = default;

template <class T>
void tqParserCmdVertex<T>::Execute(misc::tqAutoPointer<tqSTLFile<T>>& targetRecord,
                                   const misc::tqstring& line, const std::int32_t&) {
  const misc::tqStringTokenizer words = SplitWords(line);
  // The keyword and three coordinates: "vertex 1 2 3".
  if (words.GetTokenCount() != 4) throw tqSTLParserException(kVertexWords);
  const tqTPoint3d<T> corner = ToPoint<T>(words, 1);
  tqSTLFile<T>& record = *targetRecord;
  // Tested after the numbers are converted, so a malformed number is reported ahead of a misplaced
  // vertex.
  if (!(record.inSolid && record.inFacet && record.inLoop)) throw tqSTLParserException(kInvalidSyntax);
  // A fourth corner and beyond are dropped.
  if (record.loopPoints.size() < 3) record.loopPoints.push_back(corner);
}

template <class T>
tqParserCmdEndLoop<T>::~tqParserCmdEndLoop() = default;

template <class T>
void tqParserCmdEndLoop<T>::Execute(misc::tqAutoPointer<tqSTLFile<T>>& targetRecord,
                                    const misc::tqstring& line, const std::int32_t&) {
  // Extra words are an error here, while the "end loop" spelling tolerates them.
  if (SplitWords(line).GetTokenCount() != 1) throw tqSTLParserException(kEndLoopWords);
  targetRecord->EndLoop();
}

template <class T>
tqParserCmdEndFacet<T>::~tqParserCmdEndFacet() = default;

template <class T>
void tqParserCmdEndFacet<T>::Execute(misc::tqAutoPointer<tqSTLFile<T>>& targetRecord,
                                     const misc::tqstring& line, const std::int32_t&) {
  if (SplitWords(line).GetTokenCount() != 1) throw tqSTLParserException(kEndFacetWords);
  targetRecord->EndFacet();
}

template <class T>
tqParserCmdEndSolid<T>::~tqParserCmdEndSolid() = default;

template <class T>
void tqParserCmdEndSolid<T>::Execute(misc::tqAutoPointer<tqSTLFile<T>>& targetRecord, const misc::tqstring&,
                                     const std::int32_t&) {
  // The words are not counted, because a name may follow, as in "endsolid part".
  targetRecord->EndSolid();
}

template <class T>
tqParserCmdEndBlock<T>::~tqParserCmdEndBlock() = default;

template <class T>
void tqParserCmdEndBlock<T>::Execute(misc::tqAutoPointer<tqSTLFile<T>>& targetRecord,
                                     const misc::tqstring& line, const std::int32_t&) {
  const misc::tqStringTokenizer words = SplitWords(line);
  // A lone "end" is ignored and closes nothing.
  if (words.GetTokenCount() < 2) return;
  misc::tqstring what = words.GetToken(1);
  // Quotes can leave blanks inside a word: the second word of end " loop " is trimmed to "loop". A
  // word of blanks only becomes empty and ends in the kEndWord error.
  const misc::tqstring::size_type first = what.find_first_not_of(u" \t");
  what = first == misc::tqstring::npos ? misc::tqstring()
                                       : what.substr(first, what.find_last_not_of(u" \t") - first + 1);
  // The line arrives in lower case, so the word is raised to match the capitals compared below.
  misc::ToUpper(what);
  if (what == u"LOOP") {
    targetRecord->EndLoop();
  } else if (what == u"FACET") {
    targetRecord->EndFacet();
  } else if (what == u"SOLID") {
    targetRecord->EndSolid();
  } else {
    throw tqSTLParserException(kEndWord);
  }
}

// The entry point.

template <class T>
void ReadSTLWide(std::wistream& stream, tqContainerMesh<T, tqTPoint3d<T>, tqTPoint3d<T>>& mesh) {
  // The soup uses the default precision of tqTMesh<T>, not the one set on the target mesh. The
  // parser is given the same record, which is how the triangles get back to this function.
  misc::tqAutoPointer<tqSTLFile<T>> record(new tqSTLFile<T>(tqTMesh<T>::DefaultPrecision()));
  misc::tqAutoPointer<tqParserSTL<T>> parser(new tqParserSTL<T>(record));
  parser->Parse(stream);
  mesh.SetFromTriangleSoup(*record);
}

// index counts floats, not points: in a tightly packed array point k starts at 3 * k. The caller
// must ensure that index + 2 is still inside the array.
bool LoadPointFromFloats(tqTPoint3d<float>& point, const float* values, const std::size_t& index) {
  point = tqTPoint3d<float>(values[index], values[index + 1], values[index + 2]);
  return true;
}

bool LoadPointFromFloats(tqTPoint3d<double>& point, const float* values, const std::size_t& index) {
  // Each float widens to double without loss.
  point = tqTPoint3d<double>(values[index], values[index + 1], values[index + 2]);
  return true;
}

// The template bodies are in this file, so only the types instantiated below can be linked from
// elsewhere. A further value type needs its own line here.
#define TQ_STL_PARSER_INSTANCES(T)       \
  template class tqParserSTL<T>;         \
  template class tqParserCmdSolid<T>;    \
  template class tqParserCmdFacet<T>;    \
  template class tqParserCmdOuter<T>;    \
  template class tqParserCmdVertex<T>;   \
  template class tqParserCmdEndLoop<T>;  \
  template class tqParserCmdEndFacet<T>; \
  template class tqParserCmdEndSolid<T>; \
  template class tqParserCmdEndBlock<T>; \
  template void ReadSTLWide<T>(std::wistream&, tqContainerMesh<T, tqTPoint3d<T>, tqTPoint3d<T>>&);

TQ_STL_PARSER_INSTANCES(float)
TQ_STL_PARSER_INSTANCES(double)

#undef TQ_STL_PARSER_INSTANCES

}  // namespace cadcam
