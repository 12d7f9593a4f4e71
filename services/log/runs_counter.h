// misc::tqLog::tqRunsCounter: this module's count of entries per traced name.
//
// Callers may rely on:
//  - GetInstance answers the module's one counter, created on first use
//    (concurrent first callers share it), and an empty pointer once the
//    module released it at unload (a later static destructor's trace is then
//    dropped instead of touching a freed counter);
//  - the map is only touched under the counter's lock.
#pragma once

#include <cstdint>
#include <map>

#include "runtime/autopointer.h"
#include "runtime/tqstring.h"
#include "services/critical_section.h"

namespace misc::tqLog {

class tqRunsCounter {
 public:
  tqRunsCounter() = default;
  tqRunsCounter(const tqRunsCounter&) = delete;
  tqRunsCounter& operator=(const tqRunsCounter&) = delete;

  static tqAutoPointer<tqRunsCounter> GetInstance();

  // The count stored for name, 0 when it has none.
  std::uint64_t GetCount(const tqstring& name);
  // Adds name with 0 when missing, then counts one entry.
  void Increase(const tqstring& name);

 private:
  std::map<tqstring, std::uint64_t> counts;
  tqOwnedCriticalSection lock;
};

}  // namespace misc::tqLog
