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

// Each reload restarts, also when the load throws and leaves the table empty.
template <class F>
static void ReloadAndRestart(F load, void (tqAsciiFSM::*restart)(), tqAsciiFSM& m) {
  try {
    load();
  } catch (...) {
    (m.*restart)();
    throw;
  }
  (m.*restart)();
}

void tqAsciiFSM::Build(const Source& source) {
  ReloadAndRestart([&] { tqAsciiFSMTable::Build(source); }, &tqAsciiFSM::Start, *this);
}
void tqAsciiFSM::Load(const tqstring& fileName) {
  ReloadAndRestart([&] { tqAsciiFSMTable::Load(fileName); }, &tqAsciiFSM::Start, *this);
}
void tqAsciiFSM::Load(std::istream& in) {
  ReloadAndRestart([&] { tqAsciiFSMTable::Load(in); }, &tqAsciiFSM::Start, *this);
}
void tqAsciiFSM::LoadCompressed(const tqstring& fileName) {
  ReloadAndRestart([&] { tqAsciiFSMTable::LoadCompressed(fileName); }, &tqAsciiFSM::Start, *this);
}
void tqAsciiFSM::LoadCompressed(std::istream& in) {
  ReloadAndRestart([&] { tqAsciiFSMTable::LoadCompressed(in); }, &tqAsciiFSM::Start, *this);
}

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

void tqAsciiFSM::LoadNames(const tqstring& fileName) {
  namesPresent = true;
  tqAsciiFSMTable::LoadNames(fileName);
}

}  // namespace misc
