/*
 * Steps the state machines through short texts and checks what each step calls, prints and leaves
 * behind. The plain machine looks up the next state and calls its virtual functions; the
 * functional one turns output symbols into calls of functions bound by name; the syntax checker
 * follows the position in the text and prints a report on std::cout when a step leads to Error.
 * The bound test functions write to one shared Log, so a test must clear it before it steps a
 * machine whose calls it will compare.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fsm/ascii_fsm.h"
#include "fsm/functional_ascii_fsm.h"
#include "fsm/syntax_checker.h"
#include "runtime/exception.h"
#include "tests/fsm/fsm_fixtures.h"
#include "tests/support/tq_test.h"

using namespace fsmtest;

namespace {

// Records the order of the virtual calls.
class Recorder : public misc::tqAsciiFSM {
 public:
  using misc::tqAsciiFSM::tqAsciiFSM;
  // One entry for each call, in the order the calls came.
  std::vector<std::string> calls;
  // The cast to char makes the entry show the character; actions and states are shown as numbers.
  void OnSymbol(unsigned char s) override { calls.push_back(std::string("symbol ") + static_cast<char>(s)); }
  void ExecuteAction(unsigned char a) override { calls.push_back("action " + std::to_string(a)); }
  void OnTransition(unsigned short p, unsigned char s, unsigned short n) override {
    calls.push_back("transition " + std::to_string(p) + " " + static_cast<char>(s) + " " + std::to_string(n));
  }
};

// Bound actions are plain function pointers and cannot carry a test's own data, hence a log at
// namespace level.
std::vector<std::string> Log;

// Notes the machine's state as well, which shows whether an action runs before or after the state
// has changed.
void Begin(misc::tqFunctionalAsciiFSM* m, unsigned char a) {
  Log.push_back("Begin " + std::to_string(a) + " in " + std::to_string(m->GetCurrentState()));
}
void End(misc::tqFunctionalAsciiFSM*, unsigned char a) { Log.push_back("End " + std::to_string(a)); }
void Count(misc::tqFunctionalAsciiFSM*, unsigned char a) { Log.push_back("Count " + std::to_string(a)); }

}  // namespace

TEST(AsciiFSM, StepsCallSymbolThenActionsThenTransition) {
  std::istringstream in(PlainWordTable());
  // The flag picks the table format: false for the plain one, true for the compressed one.
  Recorder m(in, false);
  EXPECT_EQ(m.GetCurrentState(), kStart);
  EXPECT_EQ(m.GetPreviousState(), kError);
  EXPECT_TRUE(m.HasNames());
  EXPECT_EQ(m.ProcessSymbol(' '), kStart);  // a run of Start without actions
  EXPECT_EQ(m.ProcessSymbol('h'), kWord);
  EXPECT_EQ(m.ProcessSymbol('i'), kWord);
  EXPECT_EQ(m.ProcessSymbol(' '), kStart);
  // The entry "transition 0   0" has three spaces: two separators around the space symbol itself.
  // Steps without an output list, such as the 'i', give no action entry between symbol and
  // transition.
  EXPECT_EQ(m.calls, (std::vector<std::string>{"symbol  ", "transition 0   0", "symbol h", "action 0",
                                               "transition 0 h 1", "symbol i", "transition 1 i 1", "symbol  ",
                                               "action 1", "action 2", "transition 1   0"}));
  EXPECT_EQ(m.GetPreviousState(), kWord);
  EXPECT_EQ(m.GetPreviousSymbol(), 'i');
  EXPECT_EQ(m.GetCurrentSymbol(), ' ');
  // GetCurrentOutput answers a number for the list, not the list itself; GetOutputSequence turns
  // it into the symbols.
  EXPECT_EQ(m.GetOutputSequence(m.GetCurrentOutput()), (std::vector<unsigned char>{1, 2}));
  // The step before was the 'i' in Word, which has no actions.
  EXPECT_EQ(m.GetPreviousOutput(), 0u);
  EXPECT_EQ(m.ProcessSymbol('!'), kError);
}

TEST(AsciiFSM, CompressedTablesAndNamesFiles) {
  std::istringstream in(CompressedWordTable());
  misc::tqAsciiFSM m(in, true);
  EXPECT_FALSE(m.HasNames());
  m.LoadNames(misc::tqstring(tqtest::MakeTempDir("fsm") + "/missing"));
  // HasNames turns true once a names file has been asked for, even if it was missing, so it does
  // not prove that stateNames has entries.
  EXPECT_TRUE(m.HasNames());
  EXPECT_TRUE(m.stateNames.empty());
  m.LoadNames(misc::tqstring(WriteTempFile(WordNamesFile(), "names")));
  EXPECT_EQ(m.GetStateName(kWord), "Word");
  EXPECT_EQ(m.ProcessSymbol('a'), kWord);

  misc::tqAsciiFSM fromFile(misc::tqstring(WriteTempFile(PlainWordTable(), "plain")), false);
  EXPECT_EQ(fromFile.ProcessSymbol('a'), kWord);
}

TEST(AsciiFSM, ANewTableRestartsTheMachine) {
  // One state that every byte keeps.
  Image one;
  // With no cell records every byte leads to the default state 0. The two zeros added after the
  // names are the counts of output cells and output names.
  one.U32(1).U16(0).U16(0).U16(0).U32(0).LenName("Only");
  for (unsigned c = 0; c < 256; ++c) one.LenName(InputName(c));
  one.U32(0).U32(0);

  std::istringstream in(PlainWordTable());
  misc::tqAsciiFSM m(in, false);
  EXPECT_EQ(m.ProcessSymbol('a'), kWord);
  std::istringstream smaller(one.str());
  // The machine stands in Word, state 1, when the smaller table arrives. Kept, that state would
  // put the cell for 'a' at 256 + 97 = 353, beyond the 256 cells of the new table, so loading must
  // go back to the start state.
  m.Load(smaller);
  EXPECT_EQ(m.GetCurrentState(), 0);
  EXPECT_EQ(m.ProcessSymbol('a'), 0);  // stepped inside the new table

  std::istringstream again(PlainWordTable());
  m.Load(again);
  EXPECT_EQ(m.ProcessSymbol('a'), kWord);
  // The header takes 4 + 2 + 2 + 2 = 10 bytes, so 9 bytes end inside the default state.
  std::istringstream damaged(one.str().substr(0, 9));
  EXPECT_ANY_THROW(m.Load(damaged));
  // A failed load leaves the table empty and does not bring the old one back; stepping must then
  // throw and not read a cell.
  EXPECT_TQ_THROW(m.ProcessSymbol('a'), misc::tqException, 0,
                  "misc::tqAsciiFSM::ProcessSymbol: the state table is empty");
}

TEST(AsciiFSM, AMachineOverAnEmptyTableThrowsWhenStepped) {
  // Construction succeeds without the file; the error comes with the first step.
  misc::tqAsciiFSM m(misc::tqstring(tqtest::MakeTempDir("fsm") + "/missing"), true);
  EXPECT_TQ_THROW(m.ProcessSymbol('a'), misc::tqException, 0,
                  "misc::tqAsciiFSM::ProcessSymbol: the state table is empty");
  // The header and the class count take 14 bytes and the class size 4, so 20 bytes end after two
  // of the 26 letters. A damaged table, unlike a missing one, makes the constructor throw.
  std::istringstream damaged(CompressedWordTable().substr(0, 20));
  EXPECT_TQ_THROW(misc::tqAsciiFSM(damaged, true), misc::tqException, 0,
                  "misc::tqOutputFSMSpecification::LoadCompressed: malformed or truncated table");
}

TEST(FunctionalAsciiFSM, BindsByNameAndRunsActionsInOrder) {
  std::istringstream in(PlainWordTable());
  misc::tqFunctionalAsciiFSM m(in, false, nullptr);
  // The table calls this output "{Begin}"; the name is registered without its braces.
  EXPECT_TRUE(m.RegisterFunction("Begin", &Begin));
  EXPECT_TRUE(m.RegisterFunction("End", &End));
  EXPECT_TRUE(m.RegisterFunction("Count", &Count));
  // Refused, in turn, for the braces, for the lower-case letter and for a name the table does not
  // have. The answer is false and not an exception.
  EXPECT_FALSE(m.RegisterFunction("{Count}", &Begin));
  EXPECT_FALSE(m.RegisterFunction("count", &Begin));
  EXPECT_FALSE(m.RegisterFunction("Missing", &Begin));
  EXPECT_EQ(m.GetFunctionName(2), "{Count}");
  Log.clear();
  for (char c : std::string("ab c")) m.ProcessSymbol(static_cast<unsigned char>(c));
  // Begin sees state 1, so the machine has already moved to Word when the actions run. The 'b'
  // stays in Word and logs nothing; the space gives End and then Count, in the order of the list.
  EXPECT_EQ(Log, (std::vector<std::string>{"Begin 0 in 1", "End 1", "Count 2", "Begin 0 in 1"}));
}

TEST(FunctionalAsciiFSM, DefaultFunctionFillsEverySlot) {
  std::istringstream in(PlainWordTable());
  // With a default function no registration is needed. Count serves all three outputs, and the
  // number it is passed tells which one was meant.
  misc::tqFunctionalAsciiFSM m(in, false, &Count);
  Log.clear();
  m.ProcessSymbol('a');
  m.ProcessSymbol(' ');
  EXPECT_EQ(Log, (std::vector<std::string>{"Count 0", "Count 1", "Count 2"}));
}

TEST(FunctionalAsciiFSM, AnUnboundActionThrowsAfterTheStep) {
  std::istringstream in(CompressedWordTable());
  misc::tqSyntaxChecker m(in, misc::tqstring());
  // Binding works without a names file, since output names are part of the compressed table.
  EXPECT_TRUE(m.RegisterFunction("End", &End));
  Log.clear();
  EXPECT_TQ_THROW(m.ProcessSymbol('a'), misc::tqException, 0, "Function {Begin} is not defined");
  // The state has changed although the action threw, so a caller that catches the exception must
  // not feed the same symbol again.
  EXPECT_EQ(m.GetCurrentState(), kWord);
  EXPECT_TQ_THROW(m.ProcessSymbol(' '), misc::tqException, 0, "Function {Count} is not defined");
  EXPECT_EQ(Log, std::vector<std::string>{"End 1"});  // End ran, Count was unbound
}

namespace {

// Builds the text expected for one error. The line argument holds both numbers, as "line:column",
// and names holds the step as "from -> symbol -> to".
std::string Report(const std::string& line, const std::string& previous, const std::string& current,
                   const std::string& names) {
  return "\tUnexpected symbol at: " + line + "\n Previous line: '" + previous + "'\n Current line: \"" +
         current + "\"\n" + names + "\n";
}

// Runs bytes through a syntax checker over the word machine, with actions
// bound to nothing harmful.
std::string Check(misc::tqSyntaxChecker& m, const std::string& bytes) {
  // The reports go to std::cout, so the capture has to stay alive through the loop. The machine is
  // not reset: a second call goes on from the state and position the first one left.
  tqtest::StreamCapture out(std::cout);
  for (char c : bytes) m.ProcessSymbol(static_cast<unsigned char>(c));
  return out.Text();
}

void Quiet(misc::tqFunctionalAsciiFSM*, unsigned char) {}

// Without these bindings the first letter of a word would throw, as an action with no function
// does.
void BindQuiet(misc::tqSyntaxChecker& m) {
  for (const char* n : {"Begin", "End", "Count"}) m.RegisterFunction(n, &Quiet);
}

}  // namespace

TEST(SyntaxChecker, ReportsLineColumnLinesAndNames) {
  const std::string names = WriteTempFile(WordNamesFile(), "names");
  std::istringstream in(CompressedWordTable());
  misc::tqSyntaxChecker m(in, misc::tqstring(names));
  BindQuiet(m);
  // Line feeds are errors in the word machine; that is what we want here:
  // the first one reports at 1:0, and so do the letters after it.
  const std::string text = Check(m, "ab\ncd!");
  // The position advances before the report is printed, so the line feed has already made "ab" the
  // previous line and left the current one empty. Nothing leads out of Error, so c, d and ! are
  // reported as well, each with the line grown by one character.
  EXPECT_EQ(text, Report("1:0", "ab", "", "Word -> #10 -> Error") +
                      Report("1:1", "ab", "c", "Error -> c -> Error") +
                      Report("1:2", "ab", "cd", "Error -> d -> Error") +
                      Report("1:3", "ab", "cd!", "Error -> ! -> Error"));
  EXPECT_EQ(m.GetPosition().GetLine(), 1u);
  EXPECT_EQ(m.GetPosition().GetColumn(), 3u);
  EXPECT_EQ(m.GetPosition().GetCurrentLine(), "cd!");
  EXPECT_EQ(m.GetPosition().GetPreviousLine(), "ab");
}

TEST(SyntaxChecker, AnErrorAfterALineFeedCountsFromTheNewLine) {
  // In this table a line feed leads from Word back to Start, so the text goes on without an error
  // until the '!'.
  std::istringstream in(CompressedWordTable(true));
  misc::tqSyntaxChecker m(in, misc::tqstring());
  BindQuiet(m);
  // Without names the report shows numbers: state 1 is Word, 33 the code of '!', and 2 is Error.
  EXPECT_EQ(Check(m, "ab\ncd!"), Report("1:3", "ab", "cd!", "1 -> 33 -> 2"));
}

TEST(SyntaxChecker, ACarriageReturnStaysInTheLineAndCountsAsAColumn) {
  std::istringstream in(CompressedWordTable());
  misc::tqSyntaxChecker m(in, misc::tqstring());
  BindQuiet(m);
  const std::string text = Check(m, "ab\r");
  EXPECT_EQ(text, Report("0:3", "", "ab\r", "1 -> 13 -> 2"));  // no names: numbers
  // The machine is in Error, so this line feed prints a report too; it is captured and dropped, as
  // just the position matters here.
  Check(m, "\n");
  EXPECT_EQ(m.GetPosition().GetPreviousLine(), "ab\r");
  EXPECT_EQ(m.GetPosition().GetCurrentLine(), "");
}

TEST(SyntaxChecker, KeepsTheNamesItHoldsWhenTheNamesFileGoesMissing) {
  const std::string names = WriteTempFile(WordNamesFile(), "names");
  std::istringstream in(CompressedWordTable());
  misc::tqSyntaxChecker m(in, misc::tqstring(names));
  BindQuiet(m);
  EXPECT_EQ(Check(m, "a!"), Report("0:2", "", "a!", "Word -> ! -> Error"));
  // The file is removed between two errors, so the second report can show names only if the
  // checker still holds them.
  std::remove(names.c_str());
  // No line feed came in between, so the line still begins with the "a!" of the earlier call, and
  // the column goes on to 3.
  EXPECT_EQ(Check(m, "?"), Report("0:3", "", "a!?", "Error -> ? -> Error"));
}

TEST(SyntaxChecker, TextPositionCopiesOwnTheirBuffers) {
  misc::tqTextPosition p;
  for (char c : std::string("one\ntwo")) p.Advance(static_cast<unsigned char>(c));
  misc::tqTextPosition copy(p);
  misc::tqTextPosition assigned;
  assigned = p;
  // Moves the source on after copying: its lines are now "two" and "x". Copies that shared its
  // buffers would show these in place of "one" and "two".
  p.Advance('\n');
  p.Advance('x');
  for (const auto* q : {&copy, &assigned}) {
    EXPECT_EQ(q->GetPreviousLine(), "one");
    EXPECT_EQ(q->GetCurrentLine(), "two");
    EXPECT_EQ(q->GetLine(), 1u);
    EXPECT_EQ(q->GetColumn(), 3u);
  }
}

TEST(SyntaxChecker, ConstructsFromATableFile) {
  const std::string table = WriteTempFile(CompressedWordTable(), "grammar");
  // Braces again, since parentheses would make this the declaration of a function.
  misc::tqSyntaxChecker m{misc::tqstring(table), misc::tqstring()};
  BindQuiet(m);
  // Letters and a single space stay within the grammar, so nothing is printed, and the last letter
  // leaves the machine in Word.
  EXPECT_EQ(Check(m, "ok fine"), "");
  EXPECT_EQ(m.GetCurrentState(), kWord);
}
