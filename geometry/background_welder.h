// A point welder on a thread of its own: a reader hands it blocks of
// corners and goes on reading while the welder numbers them. Up to a few
// blocks wait in line, so a block that takes the reader or the welder longer
// than the others does not hold the other one up. Blocks are numbered in the
// order they are submitted, by one welder, so the numbers and points are
// those of handing the same corners to the welder on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "geometry/point_welder.h"

namespace cadcam {
namespace detail {

template <class T>
class BackgroundWelder {
 public:
  using Point = tqTPoint3d<T>;

  // Blocks submitted and not yet returned, at most.
  static constexpr std::size_t kInLine = 3;

  // As PointWelder's (the budget is copied: its choice and idle cores are
  // asked on the welder's thread); the points belong to the welder's thread
  // until Finish returns null (or the object is gone).
  BackgroundWelder(std::vector<Point>& points, T step, std::size_t corners, int threads,
                   const ThreadBudget& budget = ThreadBudget(1));
  BackgroundWelder(const BackgroundWelder&) = delete;
  BackgroundWelder& operator=(const BackgroundWelder&) = delete;
  // Waits for the blocks in line (their numbers are dropped); the welder's
  // tables and blocks are freed by its thread afterwards, so the caller
  // does not wait for the system to take their memory back.
  ~BackgroundWelder();

  // Takes the corners of the next block (corners is left empty, with room)
  // and, once kInLine blocks are in line, returns the numbers of the oldest,
  // when they are there; null while the line fills. The numbers stay until
  // the next call. An exception the welder met passes out here.
  // keepRoom: corners is left as long as the block it takes the place of,
  // with that block's stale corners, so a caller that overwrites them makes
  // no fresh points.
  const std::vector<std::uint32_t>* Submit(std::vector<Point>& corners, bool keepRoom = false);
  // Returns the numbers of the oldest block not returned, once they are
  // there (null when none is left); call until null.
  const std::vector<std::uint32_t>* Finish();
  // Takes what the caller is done with (left empty) to the welder's thread,
  // which frees it with its tables; where there is no room to pass it on,
  // it is freed on the caller's thread, as before.
  template <class U>
  void FreeLater(U& object) noexcept {
    try {
      Keep(std::make_shared<U>(std::move(object)));
    } catch (...) {
    }
  }

 private:
  struct Block {
    std::vector<Point> corners;
    std::vector<std::uint32_t> numbers;
  };
  // One more than the line: the block returned last keeps its numbers
  // while the next one is submitted.
  static constexpr std::size_t kBlocks = kInLine + 1;
  // What the two threads share; the welder's thread holds it to the end.
  struct State {
    State(std::vector<Point>& points, T step, std::size_t corners, int threads, const ThreadBudget& budget)
        : budget(budget), welder(points, step, corners, threads, &this->budget) {}
    ThreadBudget budget;
    PointWelder<T> welder;
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    std::exception_ptr failure;
    Block blocks[kBlocks];
    // Counts of blocks: submitted, numbered by the welder, returned.
    std::size_t submitted = 0, numbered = 0, returned = 0;
    std::vector<std::shared_ptr<void>> leftovers;  // the caller's, to be freed
    std::shared_ptr<State> handedOver;             // the caller's share, at the end
  };

  static void Work(State& s);
  void Keep(std::shared_ptr<void> object);
  // Waits for the oldest block in line; rethrows what the welder met.
  const std::vector<std::uint32_t>* OldestNumbers(std::unique_lock<std::mutex>& lock);

  std::shared_ptr<State> state;
};

extern template class BackgroundWelder<float>;
extern template class BackgroundWelder<double>;

}  // namespace detail
}  // namespace cadcam
