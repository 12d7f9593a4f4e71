#include "fsm/ascii_fsm.h"

#include "runtime/exception.h"

namespace misc {

tqAsciiFSM::tqAsciiFSM(std::istream& table, bool compressed) {
  if (compressed) {
    LoadCompressed(table);
  } else {
    Load(table);
  }
  namesPresent = !compressed;
  Start();
}

tqAsciiFSM::tqAsciiFSM(const tqstring& tableFile, bool compressed) {
  if (compressed) {
    LoadCompressed(tableFile);
  } else {
    Load(tableFile);
  }
  namesPresent = !compressed;
  Start();
}

tqAsciiFSM::~tqAsciiFSM() = default;

void tqAsciiFSM::Start() {
  currentState = startState;
  previousState = defaultState;
  currentOutput = previousOutput = 0;
  currentSymbol = previousSymbol = 0;
  rowOffset = GetRowOffset(startState);
}

void tqAsciiFSM::ThrowEmptyTable() {
  throw tqException(0, u"misc::tqAsciiFSM::ProcessSymbol: the state table is empty", nullptr);
}

unsigned short tqAsciiFSM::ProcessSymbol(unsigned char symbol) {
  if (rowData == nullptr) ThrowEmptyTable();
  previousOutput = currentOutput;
  previousState = currentState;
  previousSymbol = currentSymbol;
  currentSymbol = symbol;

  std::uint32_t output;
  const unsigned short target = NextState(rowOffset, symbol, output);
  currentOutput = output;
  currentState = target;
  rowOffset = GetRowOffset(target);

  OnSymbol(symbol);
  const OutputSequence& actions = GetOutputSequence(output);
  const unsigned char* action = actions.data();
  const unsigned char* const end = action + actions.size();
  for (; action != end; ++action) ExecuteAction(*action);
  OnTransition(previousState, currentSymbol, currentState);
  return currentState;
}

void tqAsciiFSM::LoadNames(const tqstring& fileName) {
  namesPresent = true;
  tqAsciiFSMTable::LoadNames(fileName);
}

void tqAsciiFSM::OnSymbol(unsigned char) {}
void tqAsciiFSM::ExecuteAction(unsigned char) {}
void tqAsciiFSM::OnTransition(unsigned short, unsigned char, unsigned short) {}

}  // namespace misc
