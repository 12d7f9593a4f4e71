// The language of the ASCII STL grammar and the bytes its actions fire on.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "stl/astl_grammar.h"
#include "tests/stl_grammar/grammar_run.h"

namespace {

using tqtest::GrammarRun;
using tqtest::RunGrammar;
using Facet = std::array<double, 12>;

// Twelve values in the order the grammar's facets are compared: normal x, y, z, then the three
// vertices. It must stay in step with the numbers in kFacet, since CheckCase compares every facet
// it gets with this one.
const Facet kUnitFacet = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
// The spacing is part of the tests. Inside Solid the lines are 1 facet, 2 outer loop, 3 to 5
// vertex, 6 endloop, 7 endfacet, and the expected columns count the leading blanks, so a changed
// indent shifts the positions in Cases.
const std::string kFacet =
    "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n endloop\nendfacet\n";

// Replaces every occurrence of from, which must not be empty or the loop would never end. Text
// that isn't found leaves s unchanged without a warning, so a misspelt pattern makes a case test
// the plain facet.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. Turning "\n" into "\r\n" would otherwise find its
  // own line feed again and never finish.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}
std::string Solid(const std::string& body) { return "solid x\n" + body + "endsolid x\n"; }
std::string FacetWith(const std::string& from, const std::string& to) { return Replace(kFacet, from, to); }

// kComplete and kIncomplete both mean that no byte was refused. They differ in whether the run
// ended in the outside state: "solid x\nendsolid x" is incomplete because the line end that closes
// the solid is absent.
enum class End { kComplete, kIncomplete, kError };

struct Case {
  const char* name;
  std::string input;
  End end;
  // For kError this is the number of facets already output when the wrong byte came. A facet goes
  // out at the end of "endloop", so a break inside "endfacet" still expects 1.
  std::size_t facets;  // all of them the unit facet
  // Used only for kError. Lines count from 0 and advance on line feeds; the column is the number
  // of bytes read on the line, the wrong one included. "Solid x" fails on its second byte, giving
  // 0 and 2. If the wrong byte is itself a line feed, it has already been counted, so the position
  // is the next line, column 0.
  std::uint64_t line = 0, column = 0;
};

const std::vector<Case>& Cases() {
  // Built on the first call, when a test runs, so kFacet is already constructed; later calls share
  // the same table.
  static const std::vector<Case> cases = {
      {"empty solid", "solid x\nendsolid x\n", End::kComplete, 0},
      {"empty solid without last line end", "solid x\nendsolid x", End::kIncomplete, 0},
      {"one facet", Solid(kFacet), End::kComplete, 1},
      {"no name, no space", "solid\n" + kFacet + "endsolid\n", End::kComplete, 1},
      {"upper case throughout",
       "SOLID X\nFACET NORMAL 0 0 1\n OUTER LOOP\n  VERTEX 0 0 0\n  VERTEX 1 0 0\n  VERTEX 0 1 0\n ENDLOOP\n"
       "ENDFACET\nENDSOLID X\n",
       End::kComplete, 1},
      {"pairs mix their forms",
       "solid x\n" + Replace(FacetWith(" endloop", " ENDloop"), "outer", "OUTER") +
           Replace(FacetWith("endfacet", "endFACET"), " endloop", " endLOOP") + "END solid x\n",
       End::kComplete, 2},
      {"capital S then small o", "Solid x\n", End::kError, 0, 0, 2},
      {"small s then capital O", "sOlid x\n", End::kError, 0, 0, 2},
      {"file begins with a space", " solid x\n", End::kError, 0, 0, 1},
      {"file begins with a line feed", "\nsolid x\n", End::kError, 0, 1, 0},
      {"empty comment first", "#\nsolid x\nendsolid x\n", End::kError, 0, 1, 0},
      {"comment then solid", "# made by hand\n" + Solid(kFacet), End::kComplete, 1},
      {"comments and blank lines around solids",
       "# a\n\n" + Solid(kFacet) + "\n# b\n \t\r\n" + Solid(kFacet) + "# c\n\n", End::kComplete, 2},
      {"comment inside a solid", "solid x\n# c\n" + kFacet + "endsolid x\n", End::kError, 0, 1, 1},
      {"comment without line end at the end", Solid(kFacet) + "# c", End::kIncomplete, 1},
      {"two spaces between outer and loop", Solid(FacetWith("outer loop", "outer  loop")), End::kError, 0, 2,
       8},
      {"TAB between outer and loop", Solid(FacetWith("outer loop", "outer\tloop")), End::kError, 0, 2, 7},
      {"outerloop", Solid(FacetWith("outer loop", "outerloop")), End::kError, 0, 2, 7},
      {"line end between outer and loop", Solid(FacetWith("outer loop", "outer\nloop")), End::kError, 0, 3,
       0},
      {"TAB between end and loop", Solid(FacetWith(" endloop", " end\tloop")), End::kError, 0, 6, 5},
      {"three spaces between end and loop", Solid(FacetWith(" endloop", " end   loop")), End::kComplete, 1},
      {"end loop, end facet, end solid apart",
       "solid x\n" + FacetWith("endfacet", "end  facet") + "end solid x\n", End::kComplete, 1},
      {"line end between end and facet", Solid(FacetWith("endfacet", "end\nfacet")), End::kError, 1, 8, 0},
      {"CR LF line ends", Replace("# c\n" + Solid(kFacet), "\n", "\r\n"), End::kComplete, 1},
      {"CR line ends", Replace("# c\n" + Solid(kFacet), "\n", "\r"), End::kComplete, 1},
      {"TABs as separators",
       "solid\tx\n" + Replace(Replace(kFacet, " ", "\t"), "outer\tloop", "outer loop") + "endsolid x\n",
       End::kError, 0, 0, 6},
      {"TABs as separators after the name",
       "solid x\n" + Replace(Replace(kFacet, " ", "\t"), "outer\tloop", "outer loop") + "endsolid x\n",
       End::kComplete, 1},
      {"whitespace mixed and a facet spread over lines",
       "solid x\n\r\n \tfacet\r\nnormal\t\n0\r0 \t1\n\n outer loop\r\n\tvertex\n0\n0\n0\n vertex 1 0 0 "
       "vertex\t0 1 0\n"
       "\n endloop\n\n endfacet\r\n endsolid x\r\n",
       End::kComplete, 1},
      {"facet on one line",
       "solid x\n" + Replace(kFacet.substr(0, kFacet.size() - 1), "\n", " ") + "\nendsolid x\n",
       End::kComplete, 1},
      {"whole file on one line", Replace("solid x " + kFacet + "endsolid x", "\n", " "), End::kIncomplete, 0},
      {"colour line before a facet", Solid("color 0.5 0.25 1\n" + kFacet), End::kComplete, 1},
      {"colour value followed directly by facet", Solid("color 0.5 0.25 1" + kFacet), End::kComplete, 1},
      {"colour value followed directly by COLOR and FACET",
       "SOLID X\nCOLOR 1 2 3COLOR 4 5 6" + Replace(kFacet, "facet", "FACET") + "ENDSOLID\n", End::kComplete,
       1},
      {"colour value followed directly by end", "solid x\ncolor 1 2 3endsolid x\n", End::kError, 0, 1, 13},
      {"colour value, a space, then endsolid", "solid x\ncolor 1 2 3 endsolid x\n", End::kComplete, 0},
      {"colour with two spaces before the next item", Solid("color 1 2 3  \n\n" + kFacet), End::kComplete, 1},
      {"two solids", Solid(kFacet) + Solid(kFacet + kFacet), End::kComplete, 3},
      {"TAB in the name", "solid x\ty\n", End::kError, 0, 0, 8},
      {"UTF-8 name", "solid caf\xc3\xa9\n", End::kError, 0, 0, 10},
      {"byte-order mark", "\xef\xbb\xbfsolid x\n", End::kError, 0, 0, 1},
      {"DEL in a comment", "# a\x7f\n", End::kError, 0, 0, 4},
      {"text after endfacet", Solid(FacetWith("endfacet", "endfacet facet normal vertex !")), End::kComplete,
       1},
      {"TAB after endfacet", Solid(FacetWith("endfacet", "endfacet\t")), End::kError, 1, 7, 9},
      {"letter directly after endloop", Solid(FacetWith("endloop", "endloops")), End::kError, 1, 6, 9},
      {"TAB in the end-solid text", "solid x\n" + kFacet + "endsolid x\t\n", End::kError, 1, 8, 11},
      {"digit directly after vertex", Solid(FacetWith("vertex 0 0 0", "vertex0 0 0")), End::kError, 0, 3, 9},
      {"fourth vertex", Solid(FacetWith("  vertex 0 1 0\n", "  vertex 0 1 0\n  vertex 0 0 1\n")), End::kError,
       0, 6, 3},
      {"two vertices", Solid(FacetWith("  vertex 0 1 0\n", "")), End::kError, 0, 5, 2},
      {"facet without normal", Solid(FacetWith("facet normal 0 0 1\n outer", "facet\n\n outer")), End::kError,
       0, 3, 2},
      {"two normal values", Solid(FacetWith("normal 0 0 1", "normal 0 0")), End::kError, 0, 2, 2},
      {"letter after a number", Solid(FacetWith("vertex 1 0 0", "vertex 1x 0 0")), End::kError, 0, 4, 11},
      {"a line end splits a number in two", Solid(FacetWith("vertex 1 0 0", "vertex 1\n.5 0 0")), End::kError,
       0, 5, 6},
      {"keyword split across lines", Solid(FacetWith("vertex 1 0 0", "ver\ntex 1 0 0")), End::kError, 0, 5,
       0},
      {"form feed between facets", Solid(kFacet + "\f" + kFacet), End::kError, 1, 8, 1},
      {"cut inside the second facet", "solid x\n" + kFacet + kFacet.substr(0, 40), End::kIncomplete, 1},
      {"cut right after endloop", "solid x\n" + kFacet.substr(0, kFacet.find("endloop") + 7),
       End::kIncomplete, 1},
      {"empty input", "", End::kIncomplete, 0},
  };
  return cases;
}

// lineShift is the number of lines put in front of c.input. The prefix must end with a line feed,
// so that columns stay as they are, and must add no facets. The function returns void because
// ASSERT macros need that; a failed one leaves only this function, and the caller goes on with the
// next case.
void CheckCase(const Case& c, const std::string& input, std::uint64_t lineShift, const char* how) {
  const GrammarRun run = RunGrammar(input);
  SCOPED_TRACE(std::string(c.name) + how);
  // An error case ends here, as the final state and the facet list are checked only for input
  // accepted to its last byte.
  if (c.end == End::kError) {
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.errorLine, c.line + lineShift);
    EXPECT_EQ(run.errorColumn, c.column);
    EXPECT_EQ(run.facetsAtError, c.facets);
    return;
  }
  ASSERT_FALSE(run.error) << "error at " << run.errorLine << ":" << run.errorColumn;
  // Comparing two truth values checks both directions: a complete case must end outside, and an
  // incomplete one must not.
  EXPECT_EQ(run.finalState == cadcam::kASTLGrammarOutsideState, c.end == End::kComplete) << run.finalState;
  ASSERT_EQ(run.facets.size(), c.facets);
  // Exact comparison of doubles works here because the values are only 0 and 1.
  for (const Facet& f : run.facets) EXPECT_EQ(f, kUnitFacet);
}

TEST(ASTLGrammarLanguage, AcceptsTheRulesAndStopsAtTheFirstWrongByte) {
  for (const Case& c : Cases()) CheckCase(c, c.input, 0, "");
}

// A solid at the first byte and one after a comment run through the two
// copies of the body: they must accept the same text with the same actions.
TEST(ASTLGrammarLanguage, BothCopiesOfTheSolidBodyBehaveAlike) {
  const std::string comment = "#c\n";
  for (const Case& c : Cases()) {
    // Other openings depend on standing at the very start. A leading line feed is an error there
    // but a permitted blank line after a comment, and empty input would leave just the finished
    // comment, which is complete instead of incomplete.
    if (c.input.empty() || (c.input[0] != 's' && c.input[0] != 'S')) continue;
    CheckCase(c, comment + c.input, 1, " after a comment");
    // Solid("") is two lines without a facet, hence a shift of 2 and an unchanged facet count.
    CheckCase(c, Solid("") + c.input, 2, " after a solid");
    const GrammarRun first = RunGrammar(c.input), second = RunGrammar(comment + c.input);
    // Must stop the test on a mismatch, since the loop below indexes both traces with one counter.
    ASSERT_EQ(first.actionTrace.size(), second.actionTrace.size()) << c.name;
    for (std::size_t i = 0; i < first.actionTrace.size(); ++i) {
      // Offsets count from the start of the whole input, so the second run's are larger by the 3
      // bytes of the comment.
      EXPECT_EQ(first.actionTrace[i].first + comment.size(), second.actionTrace[i].first) << c.name;
      EXPECT_EQ(first.actionTrace[i].second, second.actionTrace[i].second) << c.name;
    }
  }
}

TEST(ASTLGrammarLanguage, ErrorReportsCarryTheLineTexts) {
  GrammarRun run = RunGrammar("\nsolid x\n");
  EXPECT_EQ(run.errorPreviousLine, "");
  EXPECT_EQ(run.errorCurrentLine, "");

  run = RunGrammar(Solid(FacetWith("outer loop", "outer  loop")));
  EXPECT_EQ(run.errorPreviousLine, "facet normal 0 0 1");
  // The current line reaches up to and including the wrong byte, so its length, 8, equals the
  // column.
  EXPECT_EQ(run.errorCurrentLine, " outer  ");

  run = RunGrammar(Replace(Solid(FacetWith("outer loop", "outer  loop")), "\n", "\r\n"));
  EXPECT_EQ(run.errorLine, 2u);
  EXPECT_EQ(run.errorColumn, 8u);
  // Only the line feed ends a line; the carriage return before it remains in the text, while line
  // and column match the plain line feed run.
  EXPECT_EQ(run.errorPreviousLine, "facet normal 0 0 1\r");

  // with CR alone every byte stays on line 0
  run = RunGrammar(Replace(Solid(FacetWith("outer loop", "outer  loop")), "\n", "\r"));
  EXPECT_EQ(run.errorLine, 0u);
  // The column becomes the count of all bytes read: 8 for the header, 19 for the facet line and 8
  // for " outer  ", together 35.
  EXPECT_EQ(run.errorColumn, std::string("solid x\rfacet normal 0 0 1\r outer  ").size());
}

TEST(ASTLGrammarLanguage, NumbersAreRunsOfNumberCharacters) {
  // The second vertex, "1.2.3 -- e", shows that the grammar checks only the characters of a
  // number, not its form. The checks below skip f[6] to f[8], so the values such text converts to
  // are left open.
  const GrammarRun run = RunGrammar(
      Solid("facet normal +1.5e+2 -.5 1.\n outer loop\n  vertex 1E5 2e-3 .25\n  vertex 1.2.3 -- e\n"
            "  vertex 7 8 9\n endloop\nendfacet\n"));
  ASSERT_FALSE(run.error);
  EXPECT_EQ(run.finalState, cadcam::kASTLGrammarOutsideState);
  ASSERT_EQ(run.facets.size(), 1u);
  const Facet& f = run.facets[0];
  EXPECT_EQ(f[0], 150.0);
  EXPECT_EQ(f[1], -0.5);
  EXPECT_EQ(f[2], 1.0);
  EXPECT_EQ(f[3], 1e5);
  EXPECT_EQ(f[4], 2e-3);
  EXPECT_EQ(f[5], 0.25);
  EXPECT_EQ(f[9], 7.0);
  EXPECT_EQ(f[10], 8.0);
  EXPECT_EQ(f[11], 9.0);
}

TEST(ASTLGrammarLanguage, ActionsFireOnTheBytesThatEndEachPart) {
  // Values that differ from the facet's own, so that a colour leaking into the normal would show
  // in the last check. With no separator behind it, the 'f' of "facet" ends the third value and
  // also begins the keyword.
  const std::string colour = "color 4 5 6";
  const std::string input = "solid x\n" + colour + kFacet + "endsolid x\n";
  const GrammarRun run = RunGrammar(input);
  ASSERT_FALSE(run.error);
  std::vector<std::pair<char, std::string>> seen;
  // Turns each offset into the byte found there, which makes the expected list readable: a
  // number's actions fire on the byte after it, not on its last digit.
  for (const auto& [offset, actions] : run.actionTrace) seen.emplace_back(input[offset], actions);
  const std::vector<std::pair<char, std::string>> expected = {
      {' ', "GetFloat,SetX"},  {' ', "GetFloat,SetY"}, {'f', "GetFloat,SetZ"},
      {' ', "GetFloat,SetX"},  {' ', "GetFloat,SetY"}, {'\n', "GetFloat,SetZ,SetNormal"},
      {' ', "GetFloat,SetX"},  {' ', "GetFloat,SetY"}, {'\n', "GetFloat,SetZ,SetFirstPoint"},
      {' ', "GetFloat,SetX"},  {' ', "GetFloat,SetY"}, {'\n', "GetFloat,SetZ,SetSecondPoint"},
      {' ', "GetFloat,SetX"},  {' ', "GetFloat,SetY"}, {'\n', "GetFloat,SetZ,SetThirdPoint"},
      {'p', "OutputTriangle"},
  };
  EXPECT_EQ(seen, expected);
  // the triangle goes out on the last letter of "endloop"
  EXPECT_EQ(run.actionTrace.back().first, input.find("endloop") + 6);
  ASSERT_EQ(run.facets.size(), 1u);
  // The colour passes through the same GetFloat and SetX, SetY, SetZ actions, but no SetNormal
  // follows it, and the normal's own numbers then overwrite its values.
  EXPECT_EQ(run.facets[0], kUnitFacet);
}

// Every prefix of a valid file is free of errors; only whole items end in
// the outside state.
TEST(ASTLGrammarLanguage, EveryTruncationOfAValidFileIsErrorFree) {
  // Mixes both line end styles, and has a colour both glued to its facet and set apart by a space.
  // As a comment opens the file, both solids use the body copy for solids after the first byte.
  const std::string file = "# head\r\n" + Solid("color 1 2 3" + kFacet) + "\n" +
                           Replace(Solid(kFacet + "color 1 2 3 " + kFacet), "\n", "\r\n") + "# tail\n";
  std::size_t facets = 0;
  for (std::size_t n = 0; n <= file.size(); ++n) {
    const GrammarRun run = RunGrammar(file.substr(0, n));
    ASSERT_FALSE(run.error) << "prefix of " << n << " bytes, error at " << run.errorLine << ":"
                            << run.errorColumn;
    // A longer prefix can only add facets, so the count must never fall from one length to the
    // next.
    ASSERT_GE(run.facets.size(), facets);
    facets = run.facets.size();
    if (run.finalState == cadcam::kASTLGrammarOutsideState) {
      // The index is valid because empty input doesn't end in the outside state, so n is at least
      // 1 here.
      const char last = file[n - 1];
      EXPECT_TRUE(last == '\n' || last == '\r' || last == ' ') << n;
    }
  }
  // One facet from the first solid and two from the second.
  EXPECT_EQ(facets, 3u);
  EXPECT_EQ(RunGrammar(file).finalState, cadcam::kASTLGrammarOutsideState);
}

}  // namespace
