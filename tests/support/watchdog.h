// Waiting for a call that might block for good (an open of a FIFO, say)
// without letting it hang the test program.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace tqtest {

// True when the call behind `call` finished within `limit`. Otherwise the
// test fails, `unblock` is called until the call returns, and when even that
// does not help within another `limit` the process aborts.
template <class T>
bool FinishesInTime(std::future<T>& call, const std::string& what, const std::function<void()>& unblock,
                    std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  if (call.wait_for(limit) == std::future_status::ready) return true;
  ADD_FAILURE() << what << ": still blocked after " << limit.count() << " ms";
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (call.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > giveUp) {
      std::fprintf(stderr, "%s: cannot be unblocked, aborting\n", what.c_str());
      std::abort();
    }
    unblock();
  }
  return false;
}

// Wakes a reader blocked opening the FIFO at path: a writer comes and goes,
// so the reader then meets the end of the data.
inline void VisitFifoAsWriter(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

// Runs call on a thread of its own under FinishesInTime; a call blocked at
// the FIFO at path is woken by a visiting writer.
inline void CallsWithoutWaitingOnFifo(const std::string& what, const std::string& path,
                                      const std::function<void()>& call) {
  std::future<void> done = std::async(std::launch::async, call);
  FinishesInTime(done, what, [&path] { VisitFifoAsWriter(path); });
  done.get();
}

}  // namespace tqtest
