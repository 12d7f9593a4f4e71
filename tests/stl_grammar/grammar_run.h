// Runs the embedded ASCII STL grammar through the syntax checker over a byte
// string and records what a reader would see: the first syntax error's line,
// column and line texts, the final state, and the facets that the actions
// assemble.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fsm/output_fsm_specification.h"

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

// Stops at the first byte that leads into the error state.
GrammarRun RunGrammar(const std::string& input);

using GrammarSpecification = misc::tqOutputFSMSpecification<unsigned char, unsigned char, unsigned short>;

// The embedded table as the class-compressed loader expands it, and the
// number of bytes the loader read.
struct LoadedGrammar {
  GrammarSpecification table;
  std::size_t bytesRead = 0;
};
const LoadedGrammar& EmbeddedGrammar();

}  // namespace tqtest
