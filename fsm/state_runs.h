// misc::tqStateRuns: for each state of a byte-driven machine, the bytes that
// leave the machine in that state with one and the same output sequence. A
// reader passes a run of such bytes without stepping through each one: the
// machine would end in the same state, having run that sequence once per
// byte (nothing at all for the empty sequence).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "fsm/ascii_fsm.h"

namespace misc {

class tqStateRuns {
 public:
  struct Run {
    std::uint64_t bytes[4];  // bit b: byte b stays
    std::uint32_t output;    // the output sequence every such byte takes

    bool Contains(unsigned char b) const { return (bytes[b >> 6] >> (b & 63)) & 1u; }
    bool IsEmpty() const { return (bytes[0] | bytes[1] | bytes[2] | bytes[3]) == 0; }
  };

  tqStateRuns() = default;
  // excluded: bytes that never join a run (the caller steps them one by one).
  // Per state, the run is the staying bytes that share the output sequence of
  // the lowest staying byte; other staying bytes are stepped. passable[k]:
  // the caller can run output sequence k for a whole run at once (the empty
  // sequence always can); a state whose run takes any other has no run.
  tqStateRuns(const tqAsciiFSM& machine, std::initializer_list<unsigned char> excluded,
              const std::vector<bool>& passable);

  // state: a state of the machine the runs were built from.
  const Run& Of(unsigned short state) const { return runs[state]; }
  // The first position from begin on that leaves the run (end when none does).
  static const unsigned char* Skip(const Run& run, const unsigned char* begin, const unsigned char* end) {
    while (begin != end && run.Contains(*begin)) ++begin;
    return begin;
  }

 private:
  std::vector<Run> runs;
};

}  // namespace misc
