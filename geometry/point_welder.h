// The core of the point weld: a welder that numbers corners by their snapped
// coordinates as they come, so a reader can weld while it reads instead of
// keeping every corner. Its passes on one thread are in point_welder.cpp,
// its team passes in point_welder_team.cpp, its map in point_number_map.h.
//
// Terms:
//   key      a corner's coordinates snapped to the grid; equal keys weld.
//   tag      32 bits of a key's hash: its home slot in the map and the bits
//            of it a slot keeps.
//   run      the corners of one call that a team numbers together (at most
//            kParallelRun).
//   team     the threads that number a run; crew: the threads that come to
//            its steps (the team's shares go to whichever of them comes
//            first, so the numbers never depend on how many come).
//   share    a team thread's corners of a run, in a row.
//   part     a team thread's slots of the map: the keys whose tags fall in
//            it are looked up by that thread alone, in corner order.
//   repeat   a corner with the very bits of an earlier one of its share:
//            it takes that one's number without a look-up.
//   pending  a slot claimed in a run, whose point has no number yet; held:
//            the slot a corner claimed, until its point has its number.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/point.h"
#include "geometry/point_number_map.h"
#include "geometry/thread_budget.h"
#include "platform/huge_page_advice.h"
#include "runtime/helper_threads.h"

namespace cadcam {
namespace detail {

// Numbers corners by their coordinates snapped to the grid of step, in the
// order they come: a corner whose snapped coordinates equal those of an
// earlier one (+0 and -0 alike) gets that one's number; any other corner,
// and every corner with a coordinate that is not a number after snapping,
// gets the next number, and its coordinates as given are appended to the
// point list. The same numbers and points as the weld of a whole mesh whose
// corners came in this order.
template <class T>
class PointWelder {
 public:
  using Point = tqTPoint3d<T>;

  // points: the list new points go to (it is the caller's, it may hold
  // points already, which take part in nothing). corners: about how many
  // corners will come, for the first sizing of the map. threads: how many
  // threads may number a large run of corners together (at most
  // ThreadBudget::kMaxWeldThreads); the numbers and points are the same for
  // any count; 0: one for the runs, and the budget's for large refills of
  // the map, asked at the first. budget: the read's, whose choice and idle
  // cores the pace follows (none: the pace alone). synchronous: the caller
  // waits for every call, so it never works beside the weld.
  PointWelder(std::vector<Point>& points, T step, std::size_t corners, int threads = 1,
              ThreadBudget* budget = nullptr, bool synchronous = false);

  // Numbers n corners; numbers[k] is corner k's point's index in the list.
  void Add(const Point* corners, std::size_t n, std::uint32_t* numbers);
  // Starts the threads a team of this welder takes, ahead of the first
  // call that needs them.
  void GatherTeam();

 private:
  static constexpr std::size_t kBlock = 1024;
  static constexpr std::size_t kSample = 3 * 8192;

  void AddBlock(const Point* corners, std::size_t n, std::uint32_t* numbers);
  // Room in the map for this many entries in all and numbers (from first on)
  // below numbers; a map that must grow gets at least grown slots, and is
  // filled again from the points.
  void MakeRoom(std::size_t entries, std::size_t numbers, std::size_t grown);
  // reach: the numbers the values need not go beyond (see Clear).
  void Refill(std::size_t slotCount, std::size_t numbers, std::size_t reach = SIZE_MAX);

 public:
  // A team numbers a run of corners at once (see point_welder_team.cpp).
  static constexpr std::size_t kParallelRun = 3 * 16384;

 private:
  static constexpr std::size_t kCornersPerThread = 4096;
  static constexpr int kSharedTeam = WeldPace::kSharedTeam;
  using Clock = std::chrono::steady_clock;
  static double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }
  WeldPace pace;
  bool CanRunInParallel(std::size_t n) const;
  // Where corners repeat: the shares look for repeats among their recent
  // corners, and each part of the map looks up its keys.
  // crew: the threads that come (team of them take a share each).
  void AddShared(const Point* corners, std::size_t n, std::uint32_t* numbers, int team, int crew);
  // The tables of such a run; returns the stride of its lists.
  std::size_t MakeRunTables(std::size_t n, int team);
  // A corner of such a run that looks its key up, with the key and its
  // tag.
  struct Listed {
    std::uint32_t corner, tag;
    T key[3];  // left unset until listed
  };
  static void ListShare(const void* run, std::size_t begin, std::size_t end, int share, std::uint16_t* repeats,
                        std::size_t& own);
  static void ClaimPart(const void* run, int part, std::size_t* held);
  std::unique_ptr<std::uint16_t[]> repeatTables;  // a share's recent corners each
  std::unique_ptr<Listed[]> lists;                // by share and part of the map
  std::unique_ptr<std::uint32_t[]> outcomes;      // of the lists' look-ups
  std::size_t listRoom = 0;
  std::unique_ptr<std::uint8_t[]> listedParts;  // of the run's corners
  std::unique_ptr<std::uint32_t[]> waitingCorners;
  // Where corners hardly repeat: the shares claim their keys' slots.
  void AddDistinct(const Point* corners, std::size_t n, std::uint32_t* numbers, int team, int crew);
  static void ClaimShare(const void* work, std::size_t begin, std::size_t end);
  std::unique_ptr<std::uint32_t[]> soupLists;  // of a run: new points, then found slots
  std::vector<Point> keys;                     // of a run, corner by corner

  // The last corner seen per slot with the number it got (a mesh's corners
  // mostly repeat one met shortly before), for corners whose snapped
  // coordinates are numbers.
  struct Recent {
    Point point;
    // 0: empty; with kWaiting: the corner is the given miss of this block.
    std::uint32_t numberPlusOne = 0;
  };
  static constexpr int kRecentBits = 15;
  static constexpr std::uint32_t kWaiting = 0x80000000u;
  static std::size_t RecentSlot(const Point& corner);
  static bool IsFinite(const Point& corner);
  // waiting: the finite corners hold recent slots as waiting ones.
  void NumberMisses(std::size_t misses, std::uint32_t* numbers, bool waiting);

  // The point list's bytes faulted in ahead by a team (for the list at
  // prefaultBlock; a list that moved starts again after its points).
  const void* prefaultBlock = nullptr;
  std::size_t prefaulted = 0;
  std::size_t expectedPoints = 0;  // points in the list at the end, as the sample tells
  // The plan for a team's run of n corners.
  tq::platform::PrefaultPlan PointsAhead(std::size_t n, int crew);
  std::vector<Point>& points;
  const std::size_t first;  // points already in the list
  const T step;
  const std::size_t expectedCorners;
  const int threads;
  int refillThreads;  // 0: the budget's, not asked yet
  ThreadBudget* const budget;
  // The threads a large refill of the map may take now.
  int RefillThreads();
  // The team's other threads, started at the first team step.
  std::unique_ptr<tq::detail::HelperThreads> helpers;
  tq::detail::HelperThreads& Helpers();
  std::size_t seen = 0;
  bool sized = false;
  bool distinct = false;  // most corners of the sample were new points
  PointNumberMap map;
  std::unique_ptr<Recent[]> recent;
  const bool useRecent;
  static constexpr int kSkippedBlocks = 15;
  int skipRecent = 0;  // blocks still to go without the recent corners
  // The corners of a block that were not recent ones, in order, and those
  // that repeat one of them.
  std::uint16_t missed[kBlock];
  struct Alias {
    std::uint16_t corner, miss;
  };
  Alias alias[kBlock];
  std::uint32_t slots[kBlock];  // of the recent corners
  Point gathered[kBlock];
  Point snapped[kBlock];
  std::uint32_t tags[kBlock];
  bool hasKey[kBlock];  // no snapped coordinate that is not a number
};

extern template class PointWelder<float>;
extern template class PointWelder<double>;

}  // namespace detail
}  // namespace cadcam
