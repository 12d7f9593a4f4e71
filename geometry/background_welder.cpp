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
    changed.wait(guard, [this] { return numbered < handed || stopping; });
    if (numbered == handed) return;  // stopping, nothing left in line
    Block& block = blocks[numbered % kBlocks];
    // After a failure the rest are only counted: the caller meets the
    // failure at its next call.
    const bool skip = failure != nullptr;
    guard.unlock();
    std::exception_ptr met;
    if (!skip) {
      try {
        block.numbers.resize(block.corners.size());
        welder.Add(block.corners.data(), block.corners.size(), block.numbers.data());
      } catch (...) {
        met = std::current_exception();
      }
    }
    guard.lock();
    if (met && !failure) failure = met;
    ++numbered;
    changed.notify_all();
  }
}

template <class T>
const std::vector<std::uint32_t>* BackgroundWelder<T>::GiveBack(std::unique_lock<std::mutex>& guard) {
  changed.wait(guard, [this] { return numbered > givenBack || failure; });
  if (failure) std::rethrow_exception(failure);
  return &blocks[givenBack++ % kBlocks].numbers;
}

template <class T>
const std::vector<std::uint32_t>* BackgroundWelder<T>::Hand(std::vector<Point>& corners, bool keepRoom) {
  std::unique_lock<std::mutex> guard(lock);
  if (failure) std::rethrow_exception(failure);
  // The next place is free: at most kInLine blocks are in line and the one
  // given back last is the caller's until now.
  Block& block = blocks[handed % kBlocks];
  block.corners.swap(corners);
  if (!keepRoom) corners.clear();
  if (corners.capacity() < block.corners.size()) corners.reserve(block.corners.size());
  ++handed;
  changed.notify_all();
  return handed - givenBack > kInLine - 1 ? GiveBack(guard) : nullptr;
}

template <class T>
const std::vector<std::uint32_t>* BackgroundWelder<T>::Finish() {
  std::unique_lock<std::mutex> guard(lock);
  return handed > givenBack ? GiveBack(guard) : nullptr;
}

template class BackgroundWelder<float>;
template class BackgroundWelder<double>;

}  // namespace detail
}  // namespace cadcam
