// The threads of this process, as the system lists them.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace tqtest {

inline std::size_t ProcessThreads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The thread count once it has held still for a while (threads of earlier
// work may still be leaving), or as it stands after limit. A thread is made
// first: a runtime may add a helper of its own with the process's first
// thread (the thread sanitizer does), which should not count later.
inline std::size_t SettledThreads(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  std::thread([] {}).join();
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  std::size_t n = ProcessThreads();
  for (auto still = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() < giveUp;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t now = ProcessThreads();
    if (now != n) {
      n = now;
      still = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - still >= std::chrono::milliseconds(100)) {
      break;
    }
  }
  return n;
}

// The thread count once it is at most want, or as it stands after limit: a
// thread that has just let go may still be leaving.
inline std::size_t ThreadsSettledTo(std::size_t want,
                                    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  std::size_t n = ProcessThreads();
  while (n > want && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    n = ProcessThreads();
  }
  return n;
}

}  // namespace tqtest
