// A point welder on a thread of its own: a reader hands it a block of
// corners and goes on reading the next block while the welder numbers this
// one. Blocks are numbered in the order they are handed over, by one welder,
// so the numbers and points are those of handing the same corners to the
// welder on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "geometry/point_welder.h"

namespace cadcam {
namespace detail {

template <class T>
class BackgroundWelder {
 public:
  using Point = tqTPoint3d<T>;

  // As PointWelder's; the points belong to the welder's thread until
  // Finish returns (or the object is gone).
  BackgroundWelder(std::vector<Point>& points, T step, std::size_t corners, int threads);
  BackgroundWelder(const BackgroundWelder&) = delete;
  BackgroundWelder& operator=(const BackgroundWelder&) = delete;
  // Waits for the block in hand; its numbers are dropped.
  ~BackgroundWelder();

  // Takes the corners of the next block (corners is left empty, with room
  // for as many) and returns the numbers of the block handed over before it,
  // once they are there; null for the first block. An exception the welder
  // met passes out here.
  const std::vector<std::uint32_t>* Hand(std::vector<Point>& corners);
  // Waits for the block in hand and returns its numbers (null if none).
  const std::vector<std::uint32_t>* Finish();

 private:
  void Work();
  // Waits for the block in hand; rethrows what the welder met.
  const std::vector<std::uint32_t>* Wait(std::unique_lock<std::mutex>& lock);

  PointWelder<T> welder;
  std::mutex lock;
  std::condition_variable changed;
  bool busy = false;      // a block is in hand
  bool stopping = false;
  bool handed = false;    // a block was handed over since the last wait
  std::exception_ptr failure;
  std::vector<Point> block;
  std::vector<std::uint32_t> numbers[2];
  int current = 0;  // the numbers of the block in hand
  std::thread thread;
};

extern template class BackgroundWelder<float>;
extern template class BackgroundWelder<double>;

}  // namespace detail
}  // namespace cadcam
