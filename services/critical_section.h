// misc::tqCriticalSection: a thin holder of a re-entrant lock allocated on the
// heap. It is a plain value: copies share one lock, and whoever created it
// destroys it. Structures that keep a lock of their own hold a
// tqOwnedCriticalSection, which creates it with them and destroys it with them
// (a copy of the structure gets a new lock), and take it with a
// tqCriticalSectionGuard so that it is released on every way out.
#pragma once

namespace tq::platform {
class RecursiveMutex;
}

namespace misc {

class tqCriticalSection {
 public:
  tqCriticalSection() noexcept = default;

  // Allocates a new lock and stores it (a lock held before is not freed: a
  // copy may still refer to it).
  void Create();
  // Frees the lock; does nothing when there is none.
  void Destroy() noexcept;

  // Takes the lock, waiting as long as another thread holds it; the thread
  // that holds it may take it again and then needs one Leave per Enter.
  void Enter();
  void Leave();
  // Takes the lock only if that is possible without waiting.
  bool TryEnter();

  bool IsCreated() const noexcept { return section != nullptr; }

 private:
  tq::platform::RecursiveMutex* section = nullptr;
};

// A lock that belongs to the object that holds it.
class tqOwnedCriticalSection {
 public:
  tqOwnedCriticalSection() { lock.Create(); }
  // A copied structure gets a lock of its own; nothing is shared.
  tqOwnedCriticalSection(const tqOwnedCriticalSection&) : tqOwnedCriticalSection() {}
  tqOwnedCriticalSection& operator=(const tqOwnedCriticalSection&) noexcept { return *this; }
  ~tqOwnedCriticalSection() { lock.Destroy(); }

  void Enter() { lock.Enter(); }
  void Leave() { lock.Leave(); }
  bool TryEnter() { return lock.TryEnter(); }
  tqCriticalSection& Get() noexcept { return lock; }

 private:
  tqCriticalSection lock;
};

// Holds a lock for the lifetime of a block.
class tqCriticalSectionGuard {
 public:
  explicit tqCriticalSectionGuard(tqCriticalSection& cs) : lock(cs) { lock.Enter(); }
  explicit tqCriticalSectionGuard(tqOwnedCriticalSection& cs) : tqCriticalSectionGuard(cs.Get()) {}
  tqCriticalSectionGuard(const tqCriticalSectionGuard&) = delete;
  tqCriticalSectionGuard& operator=(const tqCriticalSectionGuard&) = delete;
  ~tqCriticalSectionGuard() { lock.Leave(); }

 private:
  tqCriticalSection& lock;
};

}  // namespace misc
