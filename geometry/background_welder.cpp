#include "geometry/background_welder.h"

#include <thread>

namespace cadcam {
namespace detail {

template <class T>
BackgroundWelder<T>::BackgroundWelder(std::vector<Point>& points, T step, std::size_t corners, int threads,
                                      const ThreadBudget& budget)
    : state(std::make_shared<State>(points, step, corners, threads, budget)) {
  // The thread keeps the state: it frees the tables once its last block is
  // numbered and the caller has let go.
  // The thread is one of the read's awake from now, but while it waits.
  std::atomic<int>* const awake = state->budget.Awake();
  awake->fetch_add(1, std::memory_order_relaxed);
  try {
    std::thread([s = state]() mutable {
      // While the first block is read: the team's threads are the system's
      // to make once per thread, which the first team call would wait for.
      s->welder.GatherTeam();
      Work(*s);
      s->budget.Awake()->fetch_sub(1, std::memory_order_relaxed);
      s.reset();
    }).detach();
  } catch (...) {
    awake->fetch_sub(1, std::memory_order_relaxed);
    throw;
  }
}

template <class T>
BackgroundWelder<T>::~BackgroundWelder() {
  State& s = *state;
  std::unique_lock<std::mutex> guard(s.lock);
  s.stopping = true;
  s.changed.notify_all();
  // The points are the caller's: nothing touches them once the line is done.
  s.changed.wait(guard, [&s] { return s.numbered == s.submitted; });
  // The thread takes this share over, so the state is always freed there;
  // nothing of it is touched once the lock is let go.
  s.handedOver = std::move(state);
  s.changed.notify_all();
}

template <class T>
void BackgroundWelder<T>::Work(State& s) {
  std::unique_lock<std::mutex> guard(s.lock);
  for (;;) {
    {
      const AsleepWhile waiting(s.budget.Awake());
      s.changed.wait(guard, [&s] { return s.numbered < s.submitted || s.stopping; });
    }
    if (s.numbered == s.submitted) {
      // Stopping, nothing left in line: the caller's share comes over.
      s.changed.wait(guard, [&s] { return s.handedOver != nullptr; });
      const std::shared_ptr<State> callers = std::move(s.handedOver);
      guard.unlock();
      return;
    }
    Block& block = s.blocks[s.numbered % kBlocks];
    // After a failure the rest are only counted: the caller meets the
    // failure at its next call.
    const bool skip = s.failure != nullptr;
    guard.unlock();
    std::exception_ptr met;
    if (!skip) {
      try {
        block.numbers.resize(block.corners.size());
        s.welder.Add(block.corners.data(), block.corners.size(), block.numbers.data());
      } catch (...) {
        met = std::current_exception();
      }
    }
    guard.lock();
    if (met && !s.failure) s.failure = met;
    ++s.numbered;
    s.changed.notify_all();
  }
}

template <class T>
const std::vector<std::uint32_t>* BackgroundWelder<T>::OldestNumbers(std::unique_lock<std::mutex>& guard) {
  State& s = *state;
  {
    // The reading thread waits for the welder: its core is the read's teams'.
    const AsleepWhile waiting(s.budget.Awake());
    s.changed.wait(guard, [&s] { return s.numbered > s.returned || s.failure; });
  }
  if (s.failure) std::rethrow_exception(s.failure);
  return &s.blocks[s.returned++ % kBlocks].numbers;
}

template <class T>
const std::vector<std::uint32_t>* BackgroundWelder<T>::Submit(std::vector<Point>& corners, bool keepRoom) {
  State& s = *state;
  // The next place is free: at most kInLine blocks are in line and the one
  // returned last is the caller's until now (only this side counts the
  // blocks submitted). Its numbers get their room here: between two
  // blocks the welder would fault it in on its own clock, and take the
  // time for the caller's.
  Block& block = s.blocks[s.submitted % kBlocks];
  if (block.numbers.size() < corners.size()) block.numbers.resize(corners.size());
  std::unique_lock<std::mutex> guard(s.lock);
  if (s.failure) std::rethrow_exception(s.failure);
  block.corners.swap(corners);
  if (!keepRoom) corners.clear();
  if (corners.capacity() < block.corners.size()) corners.reserve(block.corners.size());
  ++s.submitted;
  s.changed.notify_all();
  return s.submitted - s.returned > kInLine - 1 ? OldestNumbers(guard) : nullptr;
}

template <class T>
const std::vector<std::uint32_t>* BackgroundWelder<T>::Finish() {
  State& s = *state;
  std::unique_lock<std::mutex> guard(s.lock);
  return s.submitted > s.returned ? OldestNumbers(guard) : nullptr;
}

template <class T>
void BackgroundWelder<T>::Keep(std::shared_ptr<void> object) {
  State& s = *state;
  std::unique_lock<std::mutex> guard(s.lock);
  s.leftovers.push_back(std::move(object));
}

template class BackgroundWelder<float>;
template class BackgroundWelder<double>;

}  // namespace detail
}  // namespace cadcam
