#include "services/log/runs_counter.h"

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

// Built at start-up, so its destructor releases the counter when the module
// unloads, after the static objects built later.
struct CounterRelease {
  ~CounterRelease() { ReleaseModuleCounter(); }
} counterRelease;

}  // namespace

tqAutoPointer<tqRunsCounter> tqRunsCounter::GetInstance() {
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
