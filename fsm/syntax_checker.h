// misc::tqSyntaxChecker: a functional machine over a class-compressed table
// that follows line and column and reports every transition into the
// table's default state (a symbol the grammar does not accept). The report
// is four lines on standard output; a derived checker may replace
// ReportError (to throw, say) and keeps OnSymbol and OnTransition.
#pragma once

#include <iosfwd>

#include "fsm/functional_ascii_fsm.h"
#include "fsm/text_position.h"
#include "runtime/tqstring.h"

namespace misc {

class tqSyntaxChecker : public tqFunctionalAsciiFSM {
 public:
  // namesFile: an FSM names file read for each report; may be empty.
  tqSyntaxChecker(std::istream& table, const tqstring& namesFile);
  tqSyntaxChecker(const tqstring& tableFile, const tqstring& namesFile);
  ~tqSyntaxChecker() override;

  const tqTextPosition& GetPosition() const { return position; }

  // Defined here so that a reader's step can inline them.
  void OnSymbol(unsigned char symbol) override { position.Advance(symbol); }
  void OnTransition(unsigned short previousState, unsigned char symbol, unsigned short newState) override {
    if (newState == defaultState) ReportError(previousState, symbol, newState);
  }
  virtual void ReportError(unsigned short previousState, unsigned char symbol, unsigned short newState);

 protected:
  tqTextPosition position;
  tqstring namesFile;
};

}  // namespace misc
