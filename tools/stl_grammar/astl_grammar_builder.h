// tqgen::BuildASTLGrammar: the ASCII STL grammar as a class-compressed output
// table, built from the language's rules (keywords, whitespace, numbers) and
// serialised in the byte layout the state-machine loader reads.
// The same input always gives the same bytes: the embedded table in stl/ is
// this output, and a test regenerates it to prove it is current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tqgen {

struct ASTLGrammarTable {
  struct Triple {
    std::uint16_t from;
    std::uint16_t symbolClass;
    std::uint16_t to;
  };
  struct OutputRecord {
    std::uint16_t from;
    std::uint16_t symbolClass;
    std::vector<std::uint8_t> actions;
  };

  std::uint32_t stateCount = 0;
  std::uint16_t startState = 0;
  std::uint16_t secondState = 0;
  std::uint16_t defaultState = 0;
  std::vector<std::vector<std::uint8_t>> classes;  // class 256 + j
  std::vector<Triple> triples;                     // applied in order
  std::vector<OutputRecord> records;               // applied in order
  std::vector<std::string> outputNames;            // with braces

  // Little-endian, packed, output names NUL-terminated, one trailing NUL.
  std::vector<std::uint8_t> Serialize() const;
};

// State numbers the reader relies on.
constexpr std::uint16_t kASTLStartState = 7;
constexpr std::uint16_t kASTLOutsideState = 39;
constexpr std::uint16_t kASTLErrorState = 470;
constexpr std::uint16_t kASTLSpareState = 471;
constexpr std::uint32_t kASTLStateCount = 472;

ASTLGrammarTable BuildASTLGrammar();

}  // namespace tqgen
