/*
 * Forwards each call to the heap mutex that Create allocates, so Create must come before Enter,
 * Leave and TryEnter.
 */
#include "services/critical_section.h"

#include <cassert>

#include "platform/recursive_mutex.h"

namespace misc {

void tqCriticalSection::Create() { section = new tq::platform::RecursiveMutex(); }

void tqCriticalSection::Destroy() noexcept {
  delete section;
  // Clears only this object's pointer; copies still hold the old one and must not use it.
  section = nullptr;
}

void tqCriticalSection::Enter() {
  assert(section != nullptr && "critical section used before Create");
  section->Lock();
}

void tqCriticalSection::Leave() {
  assert(section != nullptr && "critical section used before Create");
  section->Unlock();
}

bool tqCriticalSection::TryEnter() {
  assert(section != nullptr && "critical section used before Create");
  return section->TryLock();
}

}  // namespace misc
