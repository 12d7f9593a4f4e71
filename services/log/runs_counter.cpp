#include "services/log/runs_counter.h"

#include <cstdlib>
#include <mutex>

namespace misc::tqLog {

namespace {

// Constant-initialised, so usable before and after every static constructor
// and destructor of the module.
std::mutex counterMutex;
tqAutoPointer<tqRunsCounter>* moduleCounter = nullptr;
bool released = false;

void ReleaseModuleCounter() {
  tqAutoPointer<tqRunsCounter>* held = nullptr;
  {
    std::lock_guard<std::mutex> guard(counterMutex);
    held = moduleCounter;
    moduleCounter = nullptr;
    released = true;
  }
  delete held;
}

// The release at unload is registered at start-up.
const bool releaseRegistered = std::atexit(&ReleaseModuleCounter) == 0;

}  // namespace

tqAutoPointer<tqRunsCounter> tqRunsCounter::GetInstance() {
  (void)releaseRegistered;
  std::lock_guard<std::mutex> guard(counterMutex);
  if (released) return tqAutoPointer<tqRunsCounter>();
  if (moduleCounter == nullptr) moduleCounter = new tqAutoPointer<tqRunsCounter>(new tqRunsCounter);
  return *moduleCounter;
}

std::uint64_t tqRunsCounter::GetCount(const tqstring& name) {
  tqCriticalSectionGuard guard(lock);
  auto it = counts.find(name);
  return it == counts.end() ? 0 : it->second;
}

void tqRunsCounter::Increase(const tqstring& name) {
  tqCriticalSectionGuard guard(lock);
  ++counts[name];
}

}  // namespace misc::tqLog
