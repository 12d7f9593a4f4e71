// misc::tqTextPosition: where a syntax checker stands in its input: the line
// (line feeds seen), the column (bytes since the last line feed) and the
// text of the current and the previous line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace misc {

class tqTextPosition {
 public:
  tqTextPosition();
  // Copies point into their own buffers.
  tqTextPosition(const tqTextPosition& other);
  tqTextPosition& operator=(const tqTextPosition& other);

  std::uint64_t GetLine() const { return line; }
  std::uint64_t GetColumn() const { return column; }
  std::string GetCurrentLine() const { return std::string(currentLine->begin(), currentLine->end()); }
  std::string GetPreviousLine() const { return std::string(previousLine->begin(), previousLine->end()); }

  // As a reader that keeps the text itself has seen it: lines is the number
  // of line feeds; the column is the current line's length.
  void Assign(std::uint64_t lines, const std::string& current, const std::string& previous) {
    currentLine->assign(current.begin(), current.end());
    previousLine->assign(previous.begin(), previous.end());
    line = lines;
    column = current.size();
  }

  // A line feed starts a new line; any other byte joins the current one.
  void Advance(unsigned char symbol) {
    if (symbol == '\n') {
      std::swap(currentLine, previousLine);
      currentLine->clear();
      ++line;
      column = 0;
    } else {
      currentLine->push_back(static_cast<char>(symbol));
      ++column;
    }
  }

 private:
  std::vector<char>* currentLine;
  std::vector<char>* previousLine;
  std::vector<char> buffers[2];
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

}  // namespace misc
