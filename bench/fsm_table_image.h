// The bytes a table saves, for the state-machine benchmarks to load.
#pragma once

#include <cstdio>
#include <string>

#include "fsm/output_fsm_specification.h"

namespace fsmbench {

using OutSpec = misc::tqOutputFSMSpecification<unsigned char, unsigned char, unsigned short>;

inline std::string SavedImage(const OutSpec& s) {
  std::FILE* f = std::tmpfile();
  s.Save(f);
  std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  if (std::fread(&bytes[0], 1, bytes.size(), f) != bytes.size()) bytes.clear();
  std::fclose(f);
  return bytes;
}

}  // namespace fsmbench
