/*
 * Loads the embedded table in two ways: expanded once for inspection, and into a new checker for
 * each run over a byte string. During a run the actions collect characters in number, turn them
 * into value, place that in current, store current in a slot of facet and at last append the facet
 * to run. The overrides add the action trace and the first error to the same run, which is
 * returned when the input ends or an error stops it.
 */
#include "tests/stl_grammar/grammar_run.h"

#include <locale>
#include <sstream>

#include "fsm/syntax_checker.h"
#include "stl/astl_grammar.h"

namespace tqtest {

namespace {

// The length is passed because the data contains zero bytes, and a string made from the pointer
// alone would end at the first.
std::string EmbeddedBytes() {
  return std::string(reinterpret_cast<const char*>(cadcam::GetASTLGrammarData()),
                     cadcam::GetASTLGrammarSize());
}

// A checker that records the first error instead of printing it, with the
// grammar's actions bound to a small facet builder.
class RecordingChecker : public misc::tqSyntaxChecker {
 public:
  explicit RecordingChecker(std::istream& table) : misc::tqSyntaxChecker(table, misc::tqstring()) {
    RegisterFunction("PushCurrentSymbol", [](misc::tqFunctionalAsciiFSM* m, unsigned char) {
      Self(m).number += static_cast<char>(Self(m).GetCurrentSymbol());
    });
    RegisterFunction("GetFloat", [](misc::tqFunctionalAsciiFSM* m, unsigned char) {
      RecordingChecker& c = Self(m);
      // Reading a number up to the end of its text leaves eofbit set, and str() does not reset it,
      // so without clear() the next read would fail.
      c.numberStream.clear();
      c.numberStream.str(c.number);
      // With no text to read, the extraction leaves value untouched; this makes the result 0
      // instead of the previous number.
      c.value = 0;
      c.numberStream >> c.value;
      c.number.clear();
    });
    RegisterFunction(
        "SetX", [](misc::tqFunctionalAsciiFSM* m, unsigned char) { Self(m).current[0] = Self(m).value; });
    RegisterFunction(
        "SetY", [](misc::tqFunctionalAsciiFSM* m, unsigned char) { Self(m).current[1] = Self(m).value; });
    RegisterFunction(
        "SetZ", [](misc::tqFunctionalAsciiFSM* m, unsigned char) { Self(m).current[2] = Self(m).value; });
    RegisterFunction("SetNormal", [](misc::tqFunctionalAsciiFSM* m, unsigned char) { Self(m).Store(0); });
    RegisterFunction("SetFirstPoint", [](misc::tqFunctionalAsciiFSM* m, unsigned char) { Self(m).Store(1); });
    RegisterFunction("SetSecondPoint",
                     [](misc::tqFunctionalAsciiFSM* m, unsigned char) { Self(m).Store(2); });
    RegisterFunction("SetThirdPoint", [](misc::tqFunctionalAsciiFSM* m, unsigned char) { Self(m).Store(3); });
    RegisterFunction("OutputTriangle", [](misc::tqFunctionalAsciiFSM* m, unsigned char) {
      // Copies the facet without resetting it, so a slot that is not stored again keeps its old
      // values in the next one.
      Self(m).run.facets.push_back(Self(m).facet);
    });
    // Keeps the dot as the decimal point whatever the global locale is.
    numberStream.imbue(std::locale::classic());
  }

  void ExecuteAction(unsigned char action) override {
    const std::string& name = GetFunctionName(action);
    if (name != "{PushCurrentSymbol}") {
      // Actions on the same byte share one entry: GetFloat and then SetX at offset 20 give (20,
      // "GetFloat,SetX").
      if (run.actionTrace.empty() || run.actionTrace.back().first != offset) {
        run.actionTrace.emplace_back(offset, "");
      } else {
        run.actionTrace.back().second += ",";
      }
      run.actionTrace.back().second += name.substr(1, name.size() - 2);
    }
    misc::tqSyntaxChecker::ExecuteAction(action);
  }

  void ReportError(unsigned short, unsigned char, unsigned short) override {
    // Later reports must not overwrite the position and facet count of the first.
    if (run.error) return;
    run.error = true;
    run.errorLine = position.GetLine();
    run.errorColumn = position.GetColumn();
    run.errorPreviousLine = position.GetPreviousLine();
    run.errorCurrentLine = position.GetCurrentLine();
    run.facetsAtError = run.facets.size();
  }

  GrammarRun run;
  std::size_t offset = 0;

 private:
  // The cast holds because the actions are registered only by this class's constructor, on its own
  // object.
  static RecordingChecker& Self(misc::tqFunctionalAsciiFSM* m) { return *static_cast<RecordingChecker*>(m); }
  void Store(int slot) {
    // Slot 2, the second point, fills facet[6] to facet[8].
    for (int k = 0; k < 3; ++k) facet[slot * 3 + k] = current[k];
  }

  std::string number;
  std::istringstream numberStream;
  double value = 0;
  std::array<double, 3> current{};
  std::array<double, 12> facet{};
};

}  // namespace

const LoadedGrammar& EmbeddedGrammar() {
  static const LoadedGrammar g = [] {
    LoadedGrammar loaded;
    std::istringstream in(EmbeddedBytes());
    loaded.table.LoadCompressed(in);
    // tellg() gives -1 on a failed stream, which the cast would turn into a huge count.
    loaded.bytesRead = static_cast<std::size_t>(in.tellg());
    return loaded;
  }();
  return g;
}

GrammarRun RunGrammar(const std::string& input) {
  std::istringstream table(EmbeddedBytes());
  RecordingChecker checker(table);
  for (std::size_t i = 0; i < input.size() && !checker.run.error; ++i) {
    // Must be set before ProcessSymbol, as ExecuteAction files its trace under this offset.
    checker.offset = i;
    checker.ProcessSymbol(static_cast<unsigned char>(input[i]));
  }
  checker.run.finalState = checker.GetCurrentState();
  return checker.run;
}

}  // namespace tqtest
