#include "geometry/background_welder.h"

namespace cadcam {
namespace detail {

template <class T>
BackgroundWelder<T>::BackgroundWelder(std::vector<Point>& points, T step, std::size_t corners, int threads)
    : welder(points, step, corners, threads) {
  thread = std::thread([this] { Work(); });
}

template <class T>
BackgroundWelder<T>::~BackgroundWelder() {
  {
    std::unique_lock<std::mutex> guard(lock);
    stopping = true;
  }
  changed.notify_all();
  thread.join();
}

template <class T>
void BackgroundWelder<T>::Work() {
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    changed.wait(guard, [this] { return busy || stopping; });
    if (!busy) return;  // stopping with nothing in hand
    std::vector<std::uint32_t>& out = numbers[current];
    guard.unlock();
    std::exception_ptr met;
    try {
      out.resize(block.size());
      welder.Add(block.data(), block.size(), out.data());
    } catch (...) {
      met = std::current_exception();
    }
    guard.lock();
    if (met && !failure) failure = met;
    busy = false;
    changed.notify_all();
  }
}

template <class T>
const std::vector<std::uint32_t>* BackgroundWelder<T>::Wait(std::unique_lock<std::mutex>& guard) {
  changed.wait(guard, [this] { return !busy; });
  if (failure) std::rethrow_exception(failure);
  if (!handed) return nullptr;
  handed = false;
  return &numbers[current];
}

template <class T>
const std::vector<std::uint32_t>* BackgroundWelder<T>::Hand(std::vector<Point>& corners) {
  std::unique_lock<std::mutex> guard(lock);
  const std::vector<std::uint32_t>* done = Wait(guard);
  // The block just numbered is the caller's to fill next.
  block.swap(corners);
  corners.clear();
  if (corners.capacity() < block.size()) corners.reserve(block.size());
  current ^= 1;
  handed = true;
  busy = true;
  changed.notify_all();
  return done;
}

template <class T>
const std::vector<std::uint32_t>* BackgroundWelder<T>::Finish() {
  std::unique_lock<std::mutex> guard(lock);
  return Wait(guard);
}

template class BackgroundWelder<float>;
template class BackgroundWelder<double>;

}  // namespace detail
}  // namespace cadcam
