// misc::tqLog::tqFunctionTracer: logs the entry and the exit of a named scope
// at level Always, numbered per name and module: "-> [n] name" and
// "<- [n] name", the exit line ending in " [exception]" when the scope is
// left by a propagating exception. Nothing escapes the destructor; without a
// log core or runs counter (after the module released them) nothing is
// written.
#pragma once

#include <cstdint>

#include "runtime/tqstring.h"

namespace misc::tqLog {

class tqFunctionTracer {
 public:
  explicit tqFunctionTracer(const tqstring& name);
  tqFunctionTracer(const tqFunctionTracer&) = delete;
  tqFunctionTracer& operator=(const tqFunctionTracer&) = delete;
  ~tqFunctionTracer();

  std::uint64_t GetEntryNumber() const { return entry; }

 private:
  tqstring name;
  std::uint64_t entry = 0;
  bool traced = false;
};

}  // namespace misc::tqLog
