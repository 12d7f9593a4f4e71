/*
 * Prints where and on which transition the table's default state was entered, taking the place
 * from position, which OnSymbol advances, and the names from namesFile.
 */
#include "fsm/syntax_checker.h"

#include <iostream>
#include <string>

namespace misc {

namespace {
// A table without names (class-compressed, no names file) reports numbers.
std::string NameOf(const std::vector<std::string>& names, unsigned value) {
  // Without a name, the symbol A shows as 65, since value is a number here and not a character.
  return value < names.size() ? names[value] : std::to_string(value);
}
}  // namespace

tqSyntaxChecker::tqSyntaxChecker(std::istream& table, const tqstring& namesFile)
    : tqFunctionalAsciiFSM(table, true, nullptr), namesFile(namesFile) {}

tqSyntaxChecker::tqSyntaxChecker(const tqstring& tableFile, const tqstring& namesFile)
    : tqFunctionalAsciiFSM(tableFile, true, nullptr), namesFile(namesFile) {}

tqSyntaxChecker::~tqSyntaxChecker() = default;

void tqSyntaxChecker::ReportError(unsigned short previous, unsigned char symbol, unsigned short next) {
  std::ostream& out = std::cout;
  out << "\tUnexpected symbol at: " << position.GetLine() << ":" << position.GetColumn() << std::endl;
  out << " Previous line: '" << position.GetPreviousLine() << "'" << std::endl;
  out << " Current line: \"" << position.GetCurrentLine() << "\"" << std::endl;
  // Loaded after the position lines, so those are already out if reading the names fails.
  LoadNames(namesFile);
  out << NameOf(stateNames, previous) << " -> " << NameOf(inputNames, symbol) << " -> "
      << NameOf(stateNames, next) << std::endl;
}

}  // namespace misc
