// misc::tqFunctionalAsciiFSM: a machine whose actions are plain functions,
// bound by the action's output name (as "{SetX}", matched without braces
// given by the caller). An unbound action throws misc::tqException (code 0)
// from inside the step, after the machine has moved.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "fsm/ascii_fsm.h"
#include "runtime/tqstring.h"

namespace misc {

class tqFunctionalAsciiFSM : public tqAsciiFSM {
 public:
  // A derived machine's action casts the machine back to its own type.
  using Function = void (*)(tqFunctionalAsciiFSM* machine, unsigned char action);

  // Every slot starts as defaultFunction (which may be null).
  tqFunctionalAsciiFSM(std::istream& table, bool compressed, Function defaultFunction);
  tqFunctionalAsciiFSM(const tqstring& tableFile, bool compressed, Function defaultFunction);
  ~tqFunctionalAsciiFSM() override;

  // Binds "{" + name + "}" (exact bytes, first match); false binds nothing.
  bool RegisterFunction(const char* name, Function function);
  // The action's output name, braces included.
  const std::string& GetFunctionName(unsigned char action) const;

  // Defined here so that a reader's step can inline it.
  void ExecuteAction(unsigned char action) override {
    if (action < functions.size() && functions[action] != nullptr) {
      functions[action](this, action);
      return;
    }
    ThrowUndefined(action);
  }

 protected:
  std::vector<Function> functions;  // one per output name

 private:
  void InitFunctions(Function defaultFunction);
  [[noreturn]] void ThrowUndefined(unsigned char action) const;
};

}  // namespace misc
