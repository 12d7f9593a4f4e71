/*
 * Keeps copied text positions independent: each object's line pointers aim into its own two
 * buffers, so copying goes by role, current or previous, not by buffer index.
 */
#include "fsm/text_position.h"

namespace misc {

tqTextPosition::tqTextPosition() : currentLine(&buffers[0]), previousLine(&buffers[1]) {}

tqTextPosition::tqTextPosition(const tqTextPosition& other)
    : currentLine(&buffers[0]), previousLine(&buffers[1]), line(other.line), column(other.column) {
  buffers[0] = *other.currentLine;
  buffers[1] = *other.previousLine;
}

tqTextPosition& tqTextPosition::operator=(const tqTextPosition& other) {
  if (this != &other) {
    // Both copies are made before anything changes, so a failed allocation leaves this object
    // intact.
    std::vector<char> current = *other.currentLine;
    std::vector<char> previous = *other.previousLine;
    buffers[0].swap(current);
    buffers[1].swap(previous);
    currentLine = &buffers[0];
    previousLine = &buffers[1];
    line = other.line;
    column = other.column;
  }
  return *this;
}

}  // namespace misc
