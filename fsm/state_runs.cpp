#include "fsm/state_runs.h"

namespace misc {

tqStateRuns::tqStateRuns(const tqAsciiFSM& machine, std::initializer_list<unsigned char> excluded,
                         const std::vector<bool>& passable) {
  if (machine.IsEmpty()) return;
  const std::size_t states = machine.GetRows().size() / tqAsciiFSM::kRunsPerState;
  runs.assign(states, Run{{0, 0, 0, 0}, 0});
  bool skip[256] = {};
  for (unsigned char b : excluded) skip[b] = true;
  for (std::size_t s = 0; s < states; ++s) {
    const auto state = static_cast<unsigned short>(s);
    Run& run = runs[s];
    bool found = false;
    for (unsigned b = 0; b < 256; ++b) {
      if (skip[b]) continue;
      std::uint32_t output = 0;
      if (machine.NextState(state, static_cast<unsigned char>(b), output) != state) continue;
      if (!found) {
        run.output = output;
        found = true;
      }
      if (output == run.output) run.bytes[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    if (run.output != 0 && !(run.output < passable.size() && passable[run.output])) run = Run{{0, 0, 0, 0}, 0};
  }
}

}  // namespace misc
