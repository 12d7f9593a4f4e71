#include "geometry/point_welder.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "geometry/grid_snap.h"
#include "geometry/weld_keys.h"
#include "runtime/work_share.h"

namespace cadcam {
namespace detail {

template <class T>
PointWelder<T>::PointWelder(std::vector<Point>& points, T step, std::size_t corners, int threads,
                            ThreadBudget* budget, bool synchronous)
    : pace(std::clamp(threads, 1, kMaxWeldThreads), budget, synchronous),
      points(points),
      first(points.size()),
      step(step),
      expectedCorners(corners),
      threads(std::clamp(threads, 1, kMaxWeldThreads)),
      refillThreads(threads > 0 ? this->threads : 0),
      budget(budget),
      recent(new Recent[std::size_t{1} << kRecentBits]()),
      useRecent(step >= T(0) && std::isfinite(step)) {
  static_assert(sizeof(Point) == 3 * sizeof(T), "points are three coordinates in a row");
  Refill(PointNumberMap::CapacityFor(std::min(corners, kSample)), 0);
}

template <class T>
int PointWelder<T>::RefillThreads() {
  if (refillThreads == 0) refillThreads = budget ? std::clamp(budget->Threads(), 1, kMaxWeldThreads) : 1;
  return budget ? budget->TeamNow(refillThreads) : refillThreads;
}

template <class T>
void PointWelder<T>::GatherTeam() {
  if (threads > 1) Helpers().Start();
}

template <class T>
tq::detail::HelperThreads& PointWelder<T>::Helpers() {
  if (!helpers)
    helpers.reset(new tq::detail::HelperThreads(std::max(threads, refillThreads) - 1,
                                                budget ? budget->Awake() : nullptr));
  return *helpers;
}

template <class T>
void PointWelder<T>::MakeRoom(std::size_t entries, std::size_t numbers, std::size_t grown) {
  if (!map.Holds(entries, numbers))
    Refill(entries <= map.limit ? map.Capacity() : std::max(PointNumberMap::CapacityFor(entries), grown), numbers);
  // What FindOrInsert and the team passes take for granted.
  assert(map.Holds(entries, numbers) && "room for the entries and numbers to come");
}

namespace {

// Puts the entries of points [begin, end) (point k has number k) in a new
// table, and counts them: each point whose snapped coordinates are numbers
// has one, and snapped again, it gives its key back (snapping is the same
// for the same bits). The points are read in a row, the slots fetched
// ahead. Threads that put theirs side by side (shared) claim empty slots:
// the keys all differ, so nothing else is compared.
template <bool kShared, class T>
std::size_t PutPoints(const tqTPoint3d<T>* known, std::size_t begin, std::size_t end, T step, std::uint32_t* slots,
                      const PointNumberMap::Layout layout) {
  // Slots fetched this many points ahead.
  constexpr std::size_t kPut = 1024, kRefillFetchAhead = 48;
  tqTPoint3d<T> snapped[kPut];
  std::uint32_t tags[kPut];
  bool hasKey[kPut];
  std::size_t put = 0;
  for (std::size_t b = begin; b < end; b += kPut) {
    const std::size_t n = std::min(end - b, kPut);
    SnapValues(&known[b].x, 3 * n, step, &snapped[0].x);
    for (std::size_t k = 0; k < n; ++k) hasKey[k] = KeyTag(snapped[k], tags[k]);
    for (std::size_t k = 0; k < kRefillFetchAhead && k < n; ++k) layout.FetchProbe(slots, tags[k]);
    for (std::size_t k = 0; k < n; ++k) {
      if (k + kRefillFetchAhead < n) layout.FetchProbe(slots, tags[k + kRefillFetchAhead]);
      if (!hasKey[k]) continue;
      const std::uint32_t value = layout.Mark(tags[k]) | static_cast<std::uint32_t>(b + k + 1);
      std::size_t i = layout.Home(tags[k]);
      for (;;) {
        if constexpr (kShared) {
          std::uint32_t seen = 0;
          if (__atomic_load_n(&slots[i], __ATOMIC_RELAXED) == 0 &&
              __atomic_compare_exchange_n(&slots[i], &seen, value, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            break;
        } else if (slots[i] == 0) {
          slots[i] = value;
          break;
        }
        if (++i == layout.capacity) i = 0;
      }
      ++put;
    }
  }
  return put;
}

}  // namespace

template <class T>
void PointWelder<T>::Refill(std::size_t slotCount, std::size_t numbers, std::size_t reach) {
  const std::size_t all = points.size() - first;
  // Many points are put by the threads side by side, in shares of blocks;
  // a large table is cleared side by side too.
  constexpr std::size_t kSharedFrom = 65536;
  const bool large = all >= kSharedFrom || slotCount >= kSharedFrom * 8;
  const int refillTeam = large ? RefillThreads() : 1;
  map.Clear(slotCount, std::max(numbers, all), reach, refillTeam > 1 ? &Helpers() : nullptr, refillTeam);
  const Point* const known = points.data() + first;
  std::uint32_t* const slots = map.Slots();
  const PointNumberMap::Layout layout = map.shape;
  const int team = static_cast<int>(std::min<std::size_t>(refillTeam, all / (kSharedFrom / 4)));
  if (all < kSharedFrom || team < 2) {
    map.count = PutPoints<false>(known, 0, all, step, slots, layout);
    return;
  }
  std::size_t put[kMaxWeldThreads] = {};
  Helpers().Run(team, team, [&](int part) {
    const tq::detail::Share share = tq::detail::ShareOf(all, part, team);
    put[part] = PutPoints<true>(known, share.begin, share.end, step, slots, layout);
  });
  map.count = 0;
  for (int part = 0; part < team; ++part) map.count += put[part];
}

template <class T>
void PointWelder<T>::Add(const Point* corners, std::size_t n, std::uint32_t* numbers) {
  // One thread or a team for each run: the pace decides (see WeldPace).
  const double begin = threads > 1 ? Now() : 0.0;
  if (threads > 1) pace.Begin(begin, n);
  const bool measured = sized;  // the sample's calls size the map as well
  bool alone = true;
  int calledCrew = 0;
  const std::size_t all = n;
  while (n > 0) {
    std::size_t k = std::min(n, kParallelRun);
    // One thread's pace is measured first, on a few blocks, to tell a team
    // call that took too long.
    const bool measuring = threads > 1 && sized && pace.Measuring();
    // A run worth a team of threads, each with a share that pays for its
    // start, once the sample has sized the map.
    const int crew = threads > 1 && sized && !measuring ? pace.Crew(distinct) : 1;
    const int team = static_cast<int>(std::min<std::size_t>(crew, k / kCornersPerThread));
    if (team >= (distinct ? 2 : kSharedTeam) && CanRunInParallel(k)) {
      alone = false;
      // Where corners hardly repeat, a table of recent corners would cost
      // more than it finds.
      if (!distinct && useRecent) {
        AddShared(corners, k, numbers, team, crew);
      } else {
        AddDistinct(corners, k, numbers, team, crew);
      }
      calledCrew = crew;
    } else {
      k = std::min(n, kBlock);
      if (!sized) k = std::min(k, kSample - seen);
      const double from = measuring ? Now() : 0.0;
      AddBlock(corners, k, numbers);
      if (measuring) pace.Measured(Now() - from, k);
    }
    corners += k;
    numbers += k;
    n -= k;
    seen += k;
    if (!sized && seen >= kSample) {
      // The points the first corners made tell how many the rest will make;
      // a little room more, so a close estimate never regrows, but never
      // more than a point for each corner still to come.
      sized = true;
      const double share = static_cast<double>(map.Size()) / static_cast<double>(seen);
      const double rest = expectedCorners > seen ? static_cast<double>(expectedCorners - seen) : 0.0;
      const std::size_t entries = map.Size() + static_cast<std::size_t>(std::min(share * 1.1, 1.0) * rest) + 1024;
      expectedPoints = points.size() + (entries - map.Size());
      if (PointNumberMap::CapacityFor(entries) > map.Capacity())
        Refill(PointNumberMap::CapacityFor(entries), points.size() - first, expectedPoints - first);
      // Where corners repeat, the shares look for repeats among their recent
      // corners first.
      distinct = share > 0.5;
    }
  }
  if (threads > 1) pace.End(Now(), all, !alone, calledCrew, measured);
}

template <class T>
std::size_t PointWelder<T>::RecentSlot(const Point& c) {
  return static_cast<std::size_t>(ExactHash(c) >> (64 - kRecentBits));
}

template <class T>
void PointWelder<T>::AddBlock(const Point* corners, std::size_t n, std::uint32_t* numbers) {
  assert(n <= kBlock && "a block at most");
  // A corner with the very bits of a recent one gets its number straight
  // away, or, when that one is waiting in this block too, the number that
  // one will get. The others are snapped and looked up in the map, in
  // order. Only finite corners are recent ones: with a finite step their
  // snapped coordinates are numbers, so they take part in the map.
  std::size_t misses = 0, aliases = 0;
  if (!useRecent || skipRecent > 0) {
    if (skipRecent > 0) --skipRecent;
    for (std::size_t k = 0; k < n; ++k) {
      missed[k] = static_cast<std::uint16_t>(k);
      gathered[k] = corners[k];
    }
    NumberMisses(n, numbers, false);
    return;
  }
  // The slots first, fetched ahead of their use.
  for (std::size_t k = 0; k < n; ++k) {
    slots[k] = static_cast<std::uint32_t>(RecentSlot(corners[k]));
    __builtin_prefetch(&recent[slots[k]]);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const Point& c = corners[k];
    if (!IsFinite(c)) {
      missed[misses] = static_cast<std::uint16_t>(k);
      gathered[misses++] = c;
      continue;
    }
    Recent& r = recent[slots[k]];
    if (r.numberPlusOne != 0 && std::memcmp(&r.point, &c, sizeof c) == 0) {
      if (r.numberPlusOne & kWaiting) {
        alias[aliases].corner = static_cast<std::uint16_t>(k);
        alias[aliases++].miss = static_cast<std::uint16_t>(r.numberPlusOne & ~kWaiting);
      } else {
        numbers[k] = r.numberPlusOne - 1;
      }
      continue;
    }
    r.point = c;
    r.numberPlusOne = kWaiting | static_cast<std::uint32_t>(misses);
    missed[misses] = static_cast<std::uint16_t>(k);
    gathered[misses++] = c;
  }
  if (misses > 0) NumberMisses(misses, numbers, true);
  for (std::size_t a = 0; a < aliases; ++a) numbers[alias[a].corner] = numbers[missed[alias[a].miss]];
  // Where corners hardly ever repeat (a soup), the look-ups cost more than
  // they save: the next blocks go straight to the map.
  if (n == kBlock && (n - misses) * 16 < n) skipRecent = kSkippedBlocks;
}

template <class T>
void PointWelder<T>::NumberMisses(std::size_t misses, std::uint32_t* numbers, bool waiting) {
  assert(misses <= kBlock && "the misses of a block");
  // Each miss may be a new entry, and is a new number at most.
  MakeRoom(map.Size() + misses, points.size() - first + misses, 2 * map.Capacity());
  SnapValues(&gathered[0].x, 3 * misses, step, &snapped[0].x);
  for (std::size_t k = 0; k < misses; ++k) hasKey[k] = KeyTag(snapped[k], tags[k]);
  // Far ahead: a fetch of a large map's line takes as long as dozens of
  // corners' work (measured: 16 too few, 128 no better than 64).
  constexpr std::size_t kLookupFetchAhead = 64;
  for (std::size_t k = 0; k < kLookupFetchAhead && k < misses; ++k) map.Prefetch(tags[k]);
  auto next = static_cast<std::uint32_t>(points.size());
  const auto base = static_cast<std::uint32_t>(first);
  for (std::size_t k = 0; k < misses; ++k) {
    if (k + kLookupFetchAhead < misses) map.Prefetch(tags[k + kLookupFetchAhead]);
    const Point& c = gathered[k];
    if (!hasKey[k]) {
      // Equal to nothing: a point of its own, outside the map.
      numbers[missed[k]] = next++;
      points.push_back(c);
      continue;
    }
    const Point& key = snapped[k];
    bool inserted = false;
    const std::uint32_t found = map.FindOrInsert(
        tags[k], next - base,
        [&](std::uint32_t number) { return PointHasKey(points[base + number], c, key, step); },
        inserted);
    if (inserted) {
      points.push_back(c);
      ++next;
    }
    const std::uint32_t number = found + base;
    numbers[missed[k]] = number;
    if (waiting && IsFinite(c)) {
      // No slot keeps a corner of this block waiting: the slot it took
      // learns its number, unless a later corner of the block took it.
      Recent& r = recent[slots[missed[k]]];
      if (r.numberPlusOne == (kWaiting | static_cast<std::uint32_t>(k)))
        r.numberPlusOne = number + 1 < kWaiting ? number + 1 : 0;
    }
  }
}

template class PointWelder<float>;
template class PointWelder<double>;

}  // namespace detail
}  // namespace cadcam
