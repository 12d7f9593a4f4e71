// State runs: the bytes that keep a machine in its state with one output
// sequence, and the literal a state continues with.
#include "fsm/state_runs.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fsm/fsm_fixtures.h"

namespace {

using fsmtest::OutSpec;

// Start --a--> A --b--> B --c {Begin}--> Start; everything else: Error (3).
// Start also stays on spaces, B on 'x' with {Begin}.
OutSpec LiteralTable() {
  OutSpec s;
  s.stateCount = 4;
  s.startState = 0;
  s.secondState = 3;
  s.defaultState = 3;
  s.cells.assign(4 * 256, 3);
  s.outputs.resize(4 * 256);
  s.cells[0 * 256 + 'a'] = 1;
  s.cells[0 * 256 + ' '] = 0;
  s.cells[1 * 256 + 'b'] = 2;
  s.cells[2 * 256 + 'c'] = 0;
  s.outputs[2 * 256 + 'c'] = {0};
  s.cells[2 * 256 + 'x'] = 2;
  s.outputs[2 * 256 + 'x'] = {0};
  s.outputNames = {"{Begin}", "{End}", "{Count}"};
  s.outputNameCount = 3;
  s.nonDefaultCellCount = 5;
  s.outputCellCount = 2;
  return s;
}

misc::tqAsciiFSM Machine(const OutSpec& spec) {
  // A missing table file leaves the machine empty until Build.
  misc::tqAsciiFSM m(misc::tqstring(tqtest::MakeTempDir("runs") + "/missing"), true);
  m.Build(spec);
  return m;
}

std::string Members(const misc::tqStateRuns::StateShortcuts& run) {
  std::string bytes;
  for (unsigned b = 0; b < 256; ++b) {
    if (run.Contains(static_cast<unsigned char>(b))) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

TEST(StateRuns, TheBytesThatStayWithTheOutputOfTheLowest) {
  std::istringstream in(fsmtest::PlainWordTable());
  const misc::tqAsciiFSM word(in, false);
  const misc::tqStateRuns runs(word, {'\n'}, {});
  EXPECT_EQ(Members(runs.Of(fsmtest::kStart)), " ");
  EXPECT_EQ(Members(runs.Of(fsmtest::kWord)), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(runs.Of(fsmtest::kWord).output, 0u);
  // the error state keeps every byte but the excluded one
  EXPECT_EQ(Members(runs.Of(fsmtest::kError)).size(), 255u);
  EXPECT_FALSE(runs.Of(fsmtest::kError).Contains('\n'));
  EXPECT_TRUE(runs.Stays(fsmtest::kWord, 'q'));
  EXPECT_FALSE(runs.Stays(fsmtest::kWord, ' '));
  const misc::tqStateRuns noSpace(word, {' '}, {});
  EXPECT_EQ(Members(noSpace.Of(fsmtest::kStart)), "");
}

TEST(StateRuns, ARunWithActionsOnlyWhereTheCallerCanRunThem) {
  const misc::tqAsciiFSM m = Machine(LiteralTable());
  const std::uint32_t begin = 1;  // the output sequence {Begin}
  ASSERT_EQ(m.GetOutputSequence(begin), std::vector<unsigned char>{0});
  const misc::tqStateRuns refused(m, {}, {});
  EXPECT_EQ(Members(refused.Of(2)), "");
  const misc::tqStateRuns passed(m, {}, {false, true});
  EXPECT_EQ(Members(passed.Of(2)), "x");
  EXPECT_EQ(passed.Of(2).output, begin);
}

TEST(StateRuns, TheLiteralRunsWhileOneByteLeadsOnWithoutAnAction) {
  const misc::tqAsciiFSM m = Machine(LiteralTable());
  const misc::tqStateRuns runs(m, {}, {});
  // from Start: 'a' and ' ' lead on, so no literal; from A: "b", then B has
  // two ways on ('c' with an action, 'x')
  EXPECT_EQ(runs.Of(0).literalLength, 0u);
  const misc::tqStateRuns::StateShortcuts& a = runs.Of(1);
  EXPECT_EQ(a.literalLength, 1u);
  EXPECT_EQ(a.literalEnd, 2u);
  EXPECT_EQ(a.literalBefore, 1u);
  const unsigned char match[] = "bzzzzzzz", miss[] = "czzzzzzz";
  EXPECT_TRUE(misc::tqStateRuns::Matches(a, match));
  EXPECT_FALSE(misc::tqStateRuns::Matches(a, miss));
  EXPECT_FALSE(misc::tqStateRuns::Matches(runs.Of(0), match));
}

TEST(StateRuns, SkipStopsAtTheFirstByteOutsideTheRun) {
  std::istringstream in(fsmtest::PlainWordTable());
  const misc::tqAsciiFSM word(in, false);
  const misc::tqStateRuns runs(word, {}, {});
  for (std::size_t length = 0; length <= 20; ++length) {
    SCOPED_TRACE(length);
    std::string text(length, 'k');
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    EXPECT_EQ(misc::tqStateRuns::Skip(runs.Of(fsmtest::kWord), p, p + length), p + length);
    text += " tail";
    p = reinterpret_cast<const unsigned char*>(text.data());
    EXPECT_EQ(misc::tqStateRuns::Skip(runs.Of(fsmtest::kWord), p, p + text.size()), p + length);
  }
}

}  // namespace
