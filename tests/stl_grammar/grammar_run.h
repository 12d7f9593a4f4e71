// Runs the embedded ASCII STL grammar over a byte string and records what a
// reader would see: the first syntax error's line and column (counted as the
// syntax checker counts them), the final state, and the facets that the
// actions assemble.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tqtest {

struct GrammarRun {
  bool error = false;
  std::uint64_t errorLine = 0;
  std::uint64_t errorColumn = 0;
  std::string errorPreviousLine;
  std::string errorCurrentLine;
  std::size_t facetsAtError = 0;
  unsigned short finalState = 0;
  // normal, first, second, third point
  std::vector<std::array<double, 12>> facets;
  // (byte offset, "Action,Action") for every transition that carries
  // actions other than PushCurrentSymbol
  std::vector<std::pair<std::size_t, std::string>> actionTrace;
};

// The embedded table expanded as the class-compressed loader expands it.
struct LoadedGrammar {
  std::uint32_t stateCount = 0;
  unsigned short startState = 0;
  unsigned short secondState = 0;
  unsigned short defaultState = 0;
  std::uint32_t storedClasses = 0;
  std::uint32_t triples = 0;
  std::uint32_t records = 0;
  std::uint32_t nonDefaultCellCount = 0;
  std::uint32_t outputCellCount = 0;
  std::size_t bytesRead = 0;
  std::vector<unsigned short> cells;                // state * 256 + byte
  std::vector<std::vector<unsigned char>> outputs;  // same index
  std::vector<std::string> outputNames;
};
const LoadedGrammar& EmbeddedGrammar();

// Stops at the first byte that leads into the error state.
GrammarRun RunGrammar(const std::string& input);

}  // namespace tqtest
