/*
 * Runs a state machine on top of a loadable table and keeps its position in step with that table.
 * Building or loading goes through one helper that calls Start afterwards, whether the operation
 * succeeds or throws. Loading names leaves the position alone.
 */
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

// Resets on failure as well, before rethrowing, so the current state and row offset never stay
// behind from before the attempt.
template <class F>
void tqAsciiFSM::Reload(F load) {
  try {
    load();
  } catch (...) {
    Start();
    throw;
  }
  Start();
}

void tqAsciiFSM::Build(const Source& source) {
  // The base qualifier is essential: an unqualified call would find this method again and recurse
  // without end.
  Reload([&] { tqAsciiFSMTable::Build(source); });
}
void tqAsciiFSM::Load(const tqstring& fileName) {
  Reload([&] { tqAsciiFSMTable::Load(fileName); });
}
void tqAsciiFSM::Load(std::istream& in) {
  Reload([&] { tqAsciiFSMTable::Load(in); });
}
void tqAsciiFSM::LoadCompressed(const tqstring& fileName) {
  Reload([&] { tqAsciiFSMTable::LoadCompressed(fileName); });
}
void tqAsciiFSM::LoadCompressed(std::istream& in) {
  Reload([&] { tqAsciiFSMTable::LoadCompressed(in); });
}

void tqAsciiFSM::Start() {
  currentState = startState;
  previousState = defaultState;
  currentOutput = previousOutput = 0;
  currentSymbol = previousSymbol = 0;
  // Derived from startState and the table, so it has to be recomputed after each load.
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
