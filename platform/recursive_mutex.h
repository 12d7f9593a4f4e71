// A re-entrant mutex: the lock behind misc::tqCriticalSection.
//
// Callers may rely on:
//  - the thread that holds it may lock it again, and must unlock it as often
//    as it locked it before another thread gets it;
//  - TryLock never waits: it answers false at once when another thread holds
//    the mutex, and true (one more lock) when the calling thread holds it;
//  - a waiting Lock blocks in the system, it does not spin;
//  - Unlock by a thread that does not hold it is undefined.
#pragma once

#include <mutex>

namespace tq::platform {

class RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void Lock() { mutex_.lock(); }
  bool TryLock() { return mutex_.try_lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace tq::platform
