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

  unsigned short GetCurrentState() const { return currentState; }
  unsigned short GetPreviousState() const { return previousState; }
  unsigned char GetCurrentSymbol() const { return currentSymbol; }
  unsigned char GetPreviousSymbol() const { return previousSymbol; }
  std::uint32_t GetCurrentOutput() const { return currentOutput; }
  std::uint32_t GetPreviousOutput() const { return previousOutput; }
  bool HasNames() const { return namesPresent; }

  virtual void OnSymbol(unsigned char symbol);
  virtual void ExecuteAction(unsigned char action);
  virtual void OnTransition(unsigned short previousState, unsigned char symbol, unsigned short newState);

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
  [[noreturn]] static void ThrowEmptyTable();
};

}  // namespace misc
