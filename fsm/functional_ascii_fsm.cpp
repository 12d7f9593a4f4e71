/*
 * Binds plain functions to a machine's actions by output name. The constructors let the base load
 * the table, then give each output name a slot, so an action number indexes names and functions
 * alike. RegisterFunction replaces a slot, and ThrowUndefined reports an action whose slot is null
 * or absent.
 */
#include "fsm/functional_ascii_fsm.h"

#include <cstring>

#include "runtime/exception.h"

namespace misc {

tqFunctionalAsciiFSM::tqFunctionalAsciiFSM(std::istream& table, bool compressed, Function defaultFunction)
    : tqAsciiFSM(table, compressed) {
  InitFunctions(defaultFunction);
}

tqFunctionalAsciiFSM::tqFunctionalAsciiFSM(const tqstring& tableFile, bool compressed,
                                           Function defaultFunction)
    : tqAsciiFSM(tableFile, compressed) {
  InitFunctions(defaultFunction);
}

tqFunctionalAsciiFSM::~tqFunctionalAsciiFSM() = default;

void tqFunctionalAsciiFSM::InitFunctions(Function defaultFunction) {
  functions.assign(outputNames.size(), defaultFunction);
}

bool tqFunctionalAsciiFSM::RegisterFunction(const char* name, Function function) {
  if (name == nullptr) return false;
  const std::string wanted = std::string("{") + name + "}";
  // Both sizes bound the search because loading another table can change the names without
  // resizing functions.
  for (std::size_t i = 0; i < outputNames.size() && i < functions.size(); ++i) {
    if (outputNames[i] == wanted) {
      functions[i] = function;
      return true;
    }
  }
  return false;
}

const std::string& tqFunctionalAsciiFSM::GetFunctionName(unsigned char action) const {
  // Allows a reference to be returned for an action without a name.
  static const std::string none;
  return action < outputNames.size() ? outputNames[action] : none;
}

void tqFunctionalAsciiFSM::ThrowUndefined(unsigned char action) const {
  const std::string& name = GetFunctionName(action);
  throw tqException(
      0, tqstring(u"Function ") + from_ansi(name.c_str(), static_cast<int>(name.size())) + u" is not defined",
      nullptr);
}

}  // namespace misc
