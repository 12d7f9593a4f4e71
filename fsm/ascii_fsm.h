// misc::tqAsciiFSM: a byte-driven machine over a chunked table (16 bytes per
// run). Each ProcessSymbol looks up one transition and then calls OnSymbol,
// ExecuteAction for every action of the transition's output sequence, and
// OnTransition; all three do nothing here.
//
// A table file that does not open gives an empty table; stepping a machine
// over an empty table throws misc::tqException (code 0).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "fsm/optimized_output_fsm_specification.h"
#include "runtime/tqstring.h"

namespace misc {

using tqAsciiFSMTable =
    tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char, 16>;

class tqAsciiFSM : public tqAsciiFSMTable {
 public:
  // compressed: the class-compressed table format, else the plain one.
  tqAsciiFSM(std::istream& table, bool compressed);
  tqAsciiFSM(const tqstring& tableFile, bool compressed);
  tqAsciiFSM(const tqAsciiFSM& other) = default;
  virtual ~tqAsciiFSM();

  unsigned short ProcessSymbol(unsigned char symbol);

  // An FSM names file; one that does not open changes nothing.
  void LoadNames(const tqstring& fileName);

  // A new table restarts the machine, so its position always lies inside
  // the table it steps through.
  void Build(const Source& source);
  void Load(const tqstring& fileName);
  void Load(std::istream& in);
  void LoadCompressed(const tqstring& fileName);
  void LoadCompressed(std::istream& in);

  unsigned short GetCurrentState() const { return currentState; }
  unsigned short GetPreviousState() const { return previousState; }
  unsigned char GetCurrentSymbol() const { return currentSymbol; }
  unsigned char GetPreviousSymbol() const { return previousSymbol; }
  std::uint32_t GetCurrentOutput() const { return currentOutput; }
  std::uint32_t GetPreviousOutput() const { return previousOutput; }
  bool HasNames() const { return namesPresent; }

  // Defined here so that a step over a machine of this class can skip them.
  virtual void OnSymbol(unsigned char) {}
  virtual void ExecuteAction(unsigned char) {}
  virtual void OnTransition(unsigned short, unsigned char, unsigned short) {}

 protected:
  std::uint32_t rowOffset = 0;  // currentState x 16
  std::uint32_t currentOutput = 0;
  std::uint32_t previousOutput = 0;
  unsigned short previousState = 0;
  unsigned short currentState = 0;
  unsigned char previousSymbol = 0;
  unsigned char currentSymbol = 0;
  bool namesPresent = false;

 private:
  void Start();
  // Runs load, then restarts, also when load throws.
  template <class F>
  void Reload(F load);
  // The actions of a non-empty output sequence, in order.
  void ExecuteActions(std::uint32_t output);
  [[noreturn]] static void ThrowEmptyTable();
};

inline void tqAsciiFSM::ExecuteActions(std::uint32_t output) {
  // Fixed before the first action runs.
  const OutputSequence& actions = GetOutputSequence(output);
  const unsigned char* action = actions.data();
  const unsigned char* const end = action + actions.size();
  for (; action != end; ++action) ExecuteAction(*action);
}

// Inline: the step is the inner loop of every reader.
inline unsigned short tqAsciiFSM::ProcessSymbol(unsigned char symbol) {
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
  // Sequence 0 is the empty one, which most bytes take.
  if (output != 0) ExecuteActions(output);
  OnTransition(previousState, currentSymbol, currentState);
  return currentState;
}

}  // namespace misc
