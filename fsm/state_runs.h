// misc::tqStateRuns: shortcuts through a byte-driven machine, per state.
//  - The run: the bytes that leave the machine in that state with one and
//    the same output sequence. A reader passes a run of them at once: the
//    machine would end in the same state, having run that sequence once per
//    byte (nothing at all for the empty sequence).
//  - The literal: the bytes (up to eight) that the state and the states
//    after it each accept as their only way on, without an action, such as
//    the rest of a keyword after its first letter. Input that matches it
//    takes the machine to the literal's end in one move; any other input is
//    stepped, and so fails where the byte-by-byte machine fails.
//  - The step itself from a flat table: bytes that every state treats alike
//    have one column, so a step is one read, without the chunked table's
//    branch between a uniform run and a chunk, and that read also tells
//    whether the byte begins a run.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fsm/ascii_fsm.h"

namespace misc {

class tqStateRuns {
 public:
  struct StateShortcuts {
    const unsigned char* stays;  // stays[b] is 1 for a byte of the run, else 0
    std::uint32_t output;        // the output sequence every such byte takes
    // The literal: its bytes as they lie in memory, and a mask of them;
    // length 0 when the state has none.
    std::uint64_t literal;
    std::uint64_t literalMask;
    unsigned short literalEnd;     // the state after the literal
    unsigned short literalBefore;  // the state before its last byte
    unsigned char literalLength;

    bool Contains(unsigned char b) const { return stays[b] != 0; }
  };

  tqStateRuns() = default;
  tqStateRuns(const tqStateRuns& other) { *this = other; }
  tqStateRuns& operator=(const tqStateRuns& other);
  // excluded: bytes that never join a run or a literal (the caller steps
  // them one by one). Per state, the run is the staying bytes that take the
  // output sequence of the lowest staying byte; other staying bytes are
  // stepped. passable[k]: the caller can run output sequence k for a whole
  // run at once (the empty sequence always can); a state whose run takes any
  // other has no run.
  tqStateRuns(const tqAsciiFSM& machine, std::initializer_list<unsigned char> excluded,
              const std::vector<bool>& passable);

  std::size_t Columns() const { return columns; }
  // state: a state of the machine the runs were built from.
  const StateShortcuts& Of(unsigned short state) const {
    assert(state < runs.size() && "a state of the machine the runs were built from");
    return runs[state];
  }
  // Whether byte b belongs to the run of state (one load: no step through Of).
  bool Stays(unsigned short state, unsigned char b) const {
    return stays[static_cast<std::size_t>(state) * 256 + b] != 0;
  }
  // The first position from begin on that leaves the run (end when none does).
  static const unsigned char* Skip(const StateShortcuts& run, const unsigned char* begin, const unsigned char* end) {
    // Eight bytes at a time without a branch per byte.
    const unsigned char* const stays = run.stays;
    while (end - begin >= 8) {
      std::uint64_t in = 0;
      for (int k = 0; k < 8; ++k) in |= std::uint64_t{stays[begin[k]]} << k;
      if (in != 0xFF) return begin + __builtin_ctzll(~in);
      begin += 8;
    }
    while (begin != end && stays[*begin] != 0) ++begin;
    return begin;
  }
  // The machine's step from state on byte b in one word: the target state
  // (TargetOf), the output sequence (OutputOf), whether b belongs to the
  // state's run (kStays), and whether it belongs to the run of the target,
  // taking that run's output sequence on the way in (kEnters; never for the
  // default state, whose entry a reader must see).
  static constexpr std::uint32_t kStays = 1u << 24;
  static constexpr std::uint32_t kEnters = 1u << 25;
  std::uint32_t StepOf(unsigned short state, unsigned char b) const {
    return steps[static_cast<std::size_t>(state) * columns + columnOf[b]];
  }
  static unsigned short TargetOf(std::uint32_t step) { return static_cast<unsigned short>(step & 0xFFFF); }
  static std::uint32_t OutputOf(std::uint32_t step) { return (step >> 16) & 0xFF; }

  // The same reads over raw pointers, for a loop that keeps them in
  // registers across calls it makes.
  struct View {
    const StateShortcuts* runs;
    const std::uint32_t* steps;
    const unsigned char* columnOf;
    std::size_t columns;

    const StateShortcuts& Of(unsigned short state) const { return runs[state]; }
    std::uint32_t StepOf(unsigned short state, unsigned char b) const {
      return steps[static_cast<std::size_t>(state) * columns + columnOf[b]];
    }
  };
  View GetView() const { return View{runs.data(), steps.data(), columnOf, columns}; }

  // Whether the eight bytes at p begin with the literal.
  static bool Matches(const StateShortcuts& run, const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return run.literalLength != 0 && ((word ^ run.literal) & run.literalMask) == 0;
  }

 private:
  // The constructor's steps, per state: the run of the staying bytes; the
  // literal from the state on. Then the step table's columns.
  void FindRun(const tqAsciiFSM& machine, unsigned short state, const bool* skip,
               const std::vector<bool>& passable);
  void FindLiteral(const tqAsciiFSM& machine, unsigned short state, const bool* skip);
  void BuildSteps(const tqAsciiFSM& machine, std::size_t states);
  void Point();

  std::vector<StateShortcuts> runs;
  // 256 bytes per state: 1 for the bytes of its run.
  std::vector<unsigned char> stays;
  // Per state, one step word per column.
  std::vector<std::uint32_t> steps;
  unsigned char columnOf[256] = {};
  std::size_t columns = 0;
};

}  // namespace misc
