// The embedded grammar table: current with its generator, and the layout the
// reader relies on.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "stl/astl_grammar.h"
#include "tests/stl_grammar/grammar_run.h"
#include "tools/stl_grammar/astl_grammar_builder.h"
#include "tools/stl_grammar/embedded_source.h"

namespace {

using tqtest::EmbeddedGrammar;

bool IsWhitespace(int b) { return b == 9 || b == 10 || b == 13 || b == 32; }

// Compares the linked bytes with a fresh build first, then the source file's text, because equal
// bytes can still be written out differently in the file.
TEST(ASTLGrammarTable, CommittedSourceIsTheGeneratorsOutput) {
  const std::vector<std::uint8_t> bytes = tqgen::BuildASTLGrammar().Serialize();
  const std::vector<std::uint8_t> embedded(cadcam::GetASTLGrammarData(),
                                           cadcam::GetASTLGrammarData() + cadcam::GetASTLGrammarSize());
  EXPECT_TRUE(bytes == embedded)
      << "stl/astl_grammar_data.cpp is stale: build the target regenerate_stl_grammar";

  // Binary mode keeps the line ends as they are on disk, so the comparison is exact.
  std::ifstream in(TQ_SOURCE_DIR "/stl/astl_grammar_data.cpp", std::ios::binary);
  ASSERT_TRUE(in) << "cannot read the committed source";
  std::ostringstream committed;
  committed << in.rdbuf();
  EXPECT_TRUE(committed.str() == tqgen::FormatEmbeddedGrammarSource(bytes))
      << "stl/astl_grammar_data.cpp differs from the generator's output";
}

TEST(ASTLGrammarTable, HeaderClassesAndCountsAsTheLoaderSeesThem) {
  const auto& loaded = EmbeddedGrammar();
  const auto& g = loaded.table;
  const auto table = tqgen::BuildASTLGrammar();
  ASSERT_EQ(cadcam::GetASTLGrammarSize(), 6236u);
  EXPECT_EQ(loaded.bytesRead, 6235u);
  // The loader stops one byte short of the array's end: of 6236 bytes it reads 6235, and the one
  // left, at index 6235, is 0.
  EXPECT_EQ(cadcam::GetASTLGrammarData()[6235], 0);
  EXPECT_EQ(g.stateCount, 472u);
  EXPECT_EQ(g.startState, 7);
  EXPECT_EQ(g.secondState, 471);
  EXPECT_EQ(g.defaultState, 470);
  EXPECT_EQ(g.defaultState, cadcam::kASTLGrammarErrorState);
  EXPECT_EQ(table.classes.size(), 7u);
  EXPECT_EQ(table.triples.size(), 766u);
  EXPECT_EQ(table.records.size(), 196u);
  EXPECT_EQ(g.outputNameCount, 10u);
  EXPECT_EQ(g.nonDefaultCellCount, 2546u);
  EXPECT_EQ(g.outputCellCount, 1036u);

  std::size_t nonDefault = 0, withList = 0;
  std::set<std::vector<unsigned char>> lists;
  // Cells and outputs share one index, state * 256 + byte, so cell 1802 is state 7 on byte 10.
  for (std::size_t i = 0; i < g.cells.size(); ++i) {
    nonDefault += g.cells[i] != g.defaultState;
    if (!g.outputs[i].empty()) {
      withList++;
      lists.insert(g.outputs[i]);
    }
  }
  // Distinct cells come to 4 fewer than the loader's counts, 2546 against 2542 and 1036 against
  // 1032. That fits e and E being written twice in each of two states, which the next test looks
  // at.
  EXPECT_EQ(nonDefault, 2542u);
  EXPECT_EQ(withList, 1032u);
  EXPECT_EQ(lists.size(), 9u);

  // The order is part of the check, since an action is stored as its index here: 0 is
  // {PushCurrentSymbol}, which the next test expects as a bare 0.
  const std::vector<std::string> names = {
      "{PushCurrentSymbol}", "{GetFloat}",      "{SetZ}",      "{SetFirstPoint}", "{SetX}", "{SetY}",
      "{OutputTriangle}",    "{SetThirdPoint}", "{SetNormal}", "{SetSecondPoint}"};
  EXPECT_EQ(g.outputNames, names);

  std::vector<std::uint8_t> text;
  for (int b = 0x20; b <= 0x7E; ++b) text.push_back(static_cast<std::uint8_t>(b));
  const std::string numberChars = "+-.0123456789Ee";
  // The order matters here too, as triples refer to a class by position. The classes overlap: the
  // text class also holds the space, '#' and the number characters.
  const std::vector<std::vector<std::uint8_t>> classes = {
      {10}, text, {13}, {'#'}, std::vector<std::uint8_t>(numberChars.begin(), numberChars.end()), {32}, {9}};
  EXPECT_EQ(table.classes, classes);
}

TEST(ASTLGrammarTable, CellsWrittenTwiceAreTheNumberCharsEInTheThirdColourValue) {
  const auto table = tqgen::BuildASTLGrammar();
  const auto& g = EmbeddedGrammar().table;
  std::map<std::pair<int, int>, int> writes;  // (state, byte) -> count
  for (const auto& t : table.triples) {
    // A symbolClass below 256 is the byte itself; from 256 on it is a position in classes. So 260
    // means classes[4], the number characters, and counts as 15 writes.
    if (t.symbolClass < 256) {
      writes[{t.from, t.symbolClass}]++;
    } else {
      for (auto b : table.classes[t.symbolClass - 256]) writes[{t.from, b}]++;
    }
  }
  std::set<int> states;
  for (const auto& [cell, n] : writes) {
    if (n == 1) continue;
    // Two writes compete for such a cell, so the loaded table is asked below which result it
    // holds.
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(cell.second == 'e' || cell.second == 'E')
        << "state " << cell.first << " byte " << cell.second;
    states.insert(cell.first);
    // the number keeps the letter: it stays in its state and is pushed
    EXPECT_EQ(g.cells[cell.first * 256 + cell.second], cell.first);
    EXPECT_EQ(g.outputs[cell.first * 256 + cell.second], std::vector<unsigned char>{0});
  }
  EXPECT_EQ(states.size(), 2u);
}

// Follows the transitions from the start state and checks that each row it never reaches holds
// nothing but the default state.
TEST(ASTLGrammarTable, ReachableStatesErrorAndSpareRows) {
  const auto& g = EmbeddedGrammar().table;
  std::vector<bool> seen(g.stateCount);
  std::vector<unsigned short> todo = {g.startState};
  seen[g.startState] = true;
  while (!todo.empty()) {
    const unsigned short s = todo.back();
    todo.pop_back();
    for (int b = 0; b < 256; ++b) {
      const unsigned short t = g.cells[s * 256 + b];
      if (!seen[t]) {
        seen[t] = true;
        todo.push_back(t);
      }
    }
  }
  std::size_t reachable = 0;
  for (std::uint32_t s = 0; s < g.stateCount; ++s) {
    if (seen[s]) {
      reachable++;
      continue;
    }
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(g.cells[s * 256 + b], g.defaultState) << "unreachable state " << s;
  }
  // The remaining 131 of the 472 rows are unreachable, 471 among them.
  EXPECT_EQ(reachable, 341u);
  EXPECT_TRUE(seen[cadcam::kASTLGrammarOutsideState]);
  EXPECT_FALSE(seen[471]);
  for (int b = 0; b < 256; ++b) {
    // The error state leads only to itself, so no later byte can bring the machine back.
    EXPECT_EQ(g.cells[470 * 256 + b], 470) << b;
    EXPECT_EQ(g.cells[471 * 256 + b], 470) << b;
  }
}

// A rejected byte must not change the number text or the facet being assembled, so its cell may
// carry no action.
TEST(ASTLGrammarTable, NoActionOnATransitionIntoTheErrorState) {
  const auto& g = EmbeddedGrammar().table;
  for (std::size_t i = 0; i < g.cells.size(); ++i) {
    if (g.cells[i] == g.defaultState) {
      EXPECT_TRUE(g.outputs[i].empty()) << "state " << i / 256 << " byte " << i % 256;
    }
  }
}

TEST(ASTLGrammarTable, OutsideIsEnteredOnlyOnALineEndAndKeptOverWhitespace) {
  const auto& g = EmbeddedGrammar().table;
  const unsigned short outside = cadcam::kASTLGrammarOutsideState;
  std::size_t entries = 0;
  for (std::uint32_t s = 0; s < g.stateCount; ++s) {
    for (int b = 0; b < 256; ++b) {
      if (g.cells[s * 256 + b] != outside) continue;
      if (s == outside) {
        EXPECT_TRUE(IsWhitespace(b)) << b;
      } else {
        EXPECT_TRUE(b == 10 || b == 13) << "state " << s << " byte " << b;
        EXPECT_TRUE(g.outputs[s * 256 + b].empty());
        // Counts pairs of state and byte, so a line that may end in CR or LF counts twice: four
        // kinds of line give the 8 expected below.
        entries++;
      }
    }
  }
  // the line end of the two comments and of the two end-solid lines
  EXPECT_EQ(entries, 8u);
  for (int b = 0; b < 256; ++b) {
    const bool allowed = IsWhitespace(b) || b == '#' || b == 's' || b == 'S';
    // An equality, so it fails for an allowed byte that is rejected as well as for another byte
    // that is let through.
    EXPECT_EQ(g.cells[outside * 256 + b] != g.defaultState, allowed) << b;
  }
}

}  // namespace
