#include "fsm/state_runs.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace misc {

namespace {

// The only byte on from state without an action, or -1 (target: where it
// leads).
int OnlyWayOn(const tqAsciiFSM& machine, const bool* skip, unsigned short state, unsigned short& target) {
  int found = -1;
  for (unsigned b = 0; b < 256; ++b) {
    if (skip[b]) continue;
    std::uint32_t output = 0;
    const unsigned short next = machine.NextState(state, static_cast<unsigned char>(b), output);
    if (next == machine.defaultState) continue;
    if (found >= 0 || output != 0) return -1;
    found = static_cast<int>(b);
    target = next;
  }
  return found;
}

}  // namespace

tqStateRuns::tqStateRuns(const tqAsciiFSM& machine, std::initializer_list<unsigned char> excluded,
                         const std::vector<bool>& passable) {
  if (machine.IsEmpty()) return;
  const std::size_t states = machine.GetRows().size() / tqAsciiFSM::kRunsPerState;
  const StateShortcuts none{nullptr, 0, 0, 0, 0, 0, 0};
  runs.assign(states, none);
  stays.assign(states * 256, 0);
  bool skip[256] = {};
  for (unsigned char b : excluded) skip[b] = true;
  for (std::size_t s = 0; s < states; ++s) {
    const auto state = static_cast<unsigned short>(s);
    FindRun(machine, state, skip, passable);
    if (state != machine.defaultState) FindLiteral(machine, state, skip);
  }
  BuildSteps(machine, states);
  Point();
}

void tqStateRuns::FindRun(const tqAsciiFSM& machine, unsigned short state, const bool* skip,
                          const std::vector<bool>& passable) {
  StateShortcuts& run = runs[state];
  unsigned char* const row = stays.data() + std::size_t{state} * 256;
  bool found = false;
  for (unsigned b = 0; b < 256; ++b) {
    if (skip[b]) continue;
    std::uint32_t output = 0;
    if (machine.NextState(state, static_cast<unsigned char>(b), output) != state) continue;
    if (!found) {
      run.output = output;
      found = true;
    }
    if (output == run.output) row[b] = 1;
  }
  if (run.output != 0 && !(run.output < passable.size() && passable[run.output])) {
    run.output = 0;
    std::fill(row, row + 256, 0);
  }
}

void tqStateRuns::FindLiteral(const tqAsciiFSM& machine, unsigned short state, const bool* skip) {
  StateShortcuts& shortcuts = runs[state];
  unsigned short at = state;
  unsigned char literal[8] = {};
  unsigned char mask[8] = {};
  for (unsigned length = 0; length < 8; ++length) {
    unsigned short next = 0;
    const int b = OnlyWayOn(machine, skip, at, next);
    if (b < 0) break;
    literal[length] = static_cast<unsigned char>(b);
    mask[length] = 0xFF;
    shortcuts.literalBefore = at;
    shortcuts.literalEnd = next;
    shortcuts.literalLength = static_cast<unsigned char>(length + 1);
    at = next;
  }
  std::memcpy(&shortcuts.literal, literal, sizeof literal);
  std::memcpy(&shortcuts.literalMask, mask, sizeof mask);
}

void tqStateRuns::BuildSteps(const tqAsciiFSM& machine, std::size_t states) {
  // Bytes with the same step and the same place in the runs in every state
  // have one column.
  const unsigned short error = machine.defaultState;
  std::map<std::vector<std::uint32_t>, unsigned char> known;
  std::vector<std::vector<std::uint32_t>> byColumn;
  for (unsigned b = 0; b < 256; ++b) {
    std::vector<std::uint32_t> column(states);
    for (std::size_t s = 0; s < states; ++s) {
      std::uint32_t output = 0;
      const unsigned short next =
          machine.NextState(static_cast<unsigned short>(s), static_cast<unsigned char>(b), output);
      const bool enters = next != s && next != error && stays[std::size_t{next} * 256 + b] != 0 &&
                          output == runs[next].output;
      column[s] = next | (output << 16) | (stays[s * 256 + b] != 0 ? kStays : 0) | (enters ? kEnters : 0);
    }
    const auto found = known.emplace(column, static_cast<unsigned char>(byColumn.size()));
    if (found.second) byColumn.push_back(std::move(column));
    columnOf[b] = found.first->second;
  }
  columns = byColumn.size();
  steps.assign(states * columns, 0);
  for (std::size_t c = 0; c < columns; ++c) {
    for (std::size_t s = 0; s < states; ++s) steps[s * columns + c] = byColumn[c][s];
  }
}

tqStateRuns& tqStateRuns::operator=(const tqStateRuns& other) {
  if (this != &other) {
    runs = other.runs;
    stays = other.stays;
    steps = other.steps;
    std::memcpy(columnOf, other.columnOf, sizeof columnOf);
    columns = other.columns;
    Point();
  }
  return *this;
}

// Each run points into this object's own stays, so a copy has to be pointed again or it would read
// the other object's memory.
void tqStateRuns::Point() {
  for (std::size_t s = 0; s < runs.size(); ++s) runs[s].stays = stays.data() + s * 256;
}

}  // namespace misc
