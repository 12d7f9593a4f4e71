// The welder's team passes: a run of corners numbered by several threads at
// once, to the numbers the corners would get one by one.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "geometry/grid_snap.h"
#include "geometry/point_welder.h"
#include "geometry/weld_keys.h"
#include "platform/huge_page_advice.h"
#include "runtime/work_share.h"

namespace cadcam {
namespace detail {

// A run of corners numbered by a team of threads, to the numbers the corners
// would get one by one. The run is split twice: into shares of corners in a
// row, and into parts of the map by the keys' tags, so that each key is
// looked up by one thread, in corner order. Each thread writes what the
// others read in lists of its own, a list per share and part, rather than
// in numbers[] side by side with the others.
//   1. Each thread takes a share: a corner with the very bits of an earlier
//      one of the share or shortly before it (found in the share's table of
//      recent corners) is that corner's repeat: numbers[i] = kRepeatOf + the
//      earlier corner. Every other one is snapped; one whose snapped
//      coordinates are not numbers is a point of its own (kNoSlot), the
//      others go to the list of the part their tag falls in, with the key.
//   2. Each thread takes a part and looks its lists' keys up, share by
//      share: a key known from earlier gives the point's number; one
//      claimed in this run (its slot holds a pending value: the place of
//      the entry that claimed it in the part's lists) makes the corner a
//      repeat of that entry's corner; a key not there claims an empty slot,
//      and the entry holds it (kHeld + the slot). A claimed slot keeps its
//      bits of the tag, so the threads may probe side by side where their
//      parts meet; claims go by compare-and-swap.
// then, with the new points counted per share and added up in share order,
// each thread
//   3. appends its share's new points in corner order, turns each held slot
//      into the point's number, and writes each corner's number, or for a
//      corner that repeats one of an earlier share, that corner;
//   4. reads those corners' numbers.

namespace {

constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
constexpr std::uint32_t kHeld = 0x80000000u;
constexpr std::uint32_t kRepeatOf = 0xFFFF0000u;
constexpr int kMaxShares = 16;
// Slots fetched this many entries ahead in a team's steps; lists written on
// other cores further ahead.
constexpr std::size_t kTeamFetchAhead = 16;
constexpr std::size_t kListFetchAhead = 64;
// A share's recent corners: small enough to stay in the first-level cache.
constexpr int kRepeatBits = 13;
constexpr std::size_t kRepeatSlots = std::size_t{1} << kRepeatBits;
constexpr std::uint16_t kNoRepeat = 0xFFFF;
constexpr std::uint8_t kNotListed = 0xFF;
constexpr std::size_t kWarmCorners = 4096;

inline std::uint32_t PeekSlot(const std::uint32_t* slot) { return __atomic_load_n(slot, __ATOMIC_RELAXED); }
inline void PutSlot(std::uint32_t* slot, std::uint32_t value) { __atomic_store_n(slot, value, __ATOMIC_RELAXED); }

// Only the slot's tag matters to another part's thread, and a tag once
// there stays: the barriers between the steps order the rest.
inline bool ClaimSlot(std::uint32_t* slot, std::uint32_t& seen, std::uint32_t value) {
  return __atomic_compare_exchange_n(slot, &seen, value, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
}

// What the last step reads of other shares' numbers while their threads
// write them.
inline std::uint32_t GetNumber(const std::uint32_t* v) { return __atomic_load_n(v, __ATOMIC_RELAXED); }
inline void SetNumber(std::uint32_t* v, std::uint32_t value) { __atomic_store_n(v, value, __ATOMIC_RELAXED); }

// Whether an entry's outcome is a held slot (not a number, nor a repeat).
inline bool IsHeld(std::uint32_t v) { return v < kRepeatOf && (v & kHeld) != 0; }

// The part of the map a tag falls in: parts of its slots in a row.
inline int PartOf(std::uint32_t tag, int parts) {
  return static_cast<int>((std::uint64_t{tag} * static_cast<std::uint64_t>(parts)) >> 32);
}

using tq::detail::Share;
using tq::detail::ShareOf;

// What the steps of a run work on.
template <class T, class Listed>
struct TeamRun {
  const tqTPoint3d<T>* corners;
  std::uint32_t* numbers;
  std::uint8_t* parts;  // of the corners: the part each is listed in
  std::uint32_t* slots;
  PointNumberMap::Layout layout;
  const tqTPoint3d<T>* known;  // the points before the run, from base on
  std::uint32_t base;
  T step;
  int team;  // shares, and parts
  // Share s's entries of part q: stride places from (s * team + q) * stride.
  Listed* lists;
  // What each entry's look-up found, in the same places: kept apart from
  // the entries, so the thread that looked up writes (and the share's
  // thread reads back) four bytes an entry, not the whole entry.
  std::uint32_t* outcomes;
  std::size_t stride;
  std::size_t* listed;  // their counts, at s * team + q
  std::size_t Place(int share, int part) const {
    return (static_cast<std::size_t>(share) * static_cast<std::size_t>(team) + static_cast<std::size_t>(part)) * stride;
  }
  Listed* List(int share, int part) const { return lists + Place(share, part); }
  std::uint32_t* Outcomes(int share, int part) const { return outcomes + Place(share, part); }
};

// Step 3 of a run with repeats, for one share: appends the share's new
// points from next on in corner order, turns each held slot into its
// point's number and writes each corner's number, or for a corner that
// waits on one of an earlier share, that corner (listed in waits). Returns
// how many wait.
template <class T, class Listed>
std::size_t NumberShare(const TeamRun<T, Listed>& run, Share share, int part, std::size_t next, tqTPoint3d<T>* out,
                        std::uint32_t* waits) {
  const tqTPoint3d<T>* const corners = run.corners;
  std::uint32_t* const numbers = run.numbers;
  const std::uint8_t* const parts = run.parts;
  std::uint32_t* const slots = run.slots;
  const std::uint32_t tagMask = run.layout.tagMask;
  const std::uint32_t base = run.base;
  const int team = run.team;
  const std::uint32_t* at[kMaxShares];
  const std::uint32_t* ends[kMaxShares];
  for (int q = 0; q < team; ++q) {
    at[q] = run.Outcomes(part, q);
    ends[q] = at[q] + run.listed[part * team + q];
  }
  std::size_t waiting = 0;
  for (std::size_t i = share.begin; i < share.end; ++i) {
    const std::uint8_t q = parts[i];
    std::uint32_t v;
    if (q == kNotListed) {
      v = numbers[i];
    } else {
      // The slots of new points come from the map at large: fetched
      // ahead, for writing.
      if (at[q] + kTeamFetchAhead < ends[q] && IsHeld(at[q][kTeamFetchAhead]))
        __builtin_prefetch(&slots[at[q][kTeamFetchAhead] & ~kHeld], 1);
      // The outcomes were written on other cores: fetched further ahead.
      if (at[q] + kListFetchAhead < ends[q]) __builtin_prefetch(at[q] + kListFetchAhead);
      v = *at[q]++;
      if (IsHeld(v)) {
        std::uint32_t* const slot = &slots[v & ~kHeld];
        PutSlot(slot, (PeekSlot(slot) & tagMask) | static_cast<std::uint32_t>(next - base + 1));
        v = kNoSlot;
      }
    }
    if (v == kNoSlot) {
      out[next] = corners[i];
      numbers[i] = static_cast<std::uint32_t>(next++);
      continue;
    }
    if (v >= kRepeatOf) {
      // A corner of the share has its number by now, or is waiting for
      // one of an earlier share, as this one then does.
      const std::uint32_t j = v - kRepeatOf;
      if (j >= share.begin) v = numbers[j];
      if (v >= kRepeatOf) waits[waiting++] = static_cast<std::uint32_t>(i);
    }
    numbers[i] = v;
  }
  return waiting;
}

// Step 4, for one share: the numbers of its corners that wait. A corner
// waits on one of an earlier share, which may wait on one further back
// still, whose thread may be resolving it meanwhile: either way the chain
// ends at the number.
inline void ResolveWaits(const std::uint32_t* waits, std::size_t count, std::uint32_t* numbers) {
  for (std::size_t w = 0; w < count; ++w) {
    const std::uint32_t i = waits[w];
    std::uint32_t v = numbers[i];
    while (v >= kRepeatOf) v = GetNumber(&numbers[v - kRepeatOf]);
    SetNumber(&numbers[i], v);
  }
}

// A team's first step: parts below crew fault a piece of the list in, the
// others each take a share of the run (by places, so a share stays with its
// thread from step to step).
template <class ShareStep>
void FaultAndShare(tq::detail::HelperThreads& threads, int crew, int team, std::size_t n,
                   const tq::platform::PrefaultPlan& ready, ShareStep&& step) {
  threads.RunInPlaces(crew, crew + team, [&](int part) {
    if (part < crew) {
      ready.Fault(part);
      return;
    }
    part -= crew;
    step(part, ShareOf(n, part, team));
  });
}

}  // namespace

template <class T>
void PointWelder<T>::ListShare(const void* work, std::size_t begin, std::size_t end, int share,
                               std::uint16_t* repeats, std::size_t& own) {
  const auto& w = *static_cast<const TeamRun<T, Listed>*>(work);
  const Point* const corners = w.corners;
  std::uint32_t* const numbers = w.numbers;
  std::uint8_t* const parts = w.parts;
  const int team = w.team;
  Listed* const lists = w.List(share, 0);
  std::size_t counts[kMaxShares] = {};
  std::size_t alone = 0;
  std::uint16_t missed[kBlock];
  Point gathered[kBlock];
  Point snapped[kBlock];
  // The table's entries count from here; it learns the corners just before
  // the share first, so a corner that repeats one of them is a repeat too.
  const std::size_t from = begin - std::min(begin, kWarmCorners);
  for (std::size_t i = from; i < begin; ++i) {
    if (IsFinite(corners[i])) repeats[ExactHash(corners[i]) >> (64 - kRepeatBits)] = static_cast<std::uint16_t>(i - from);
  }
  for (std::size_t b = begin; b < end; b += kBlock) {
    const std::size_t e = std::min(end, b + kBlock);
    std::size_t misses = 0;
    // Entries left from earlier runs are only taken where the bits match.
    // Finite corners only: their snapped coordinates are numbers, so a
    // repeat has its earlier corner's number, never a point of its own.
    for (std::size_t i = b; i < e; ++i) {
      const Point& c = corners[i];
      if (IsFinite(c)) {
        std::uint16_t& t = repeats[ExactHash(c) >> (64 - kRepeatBits)];
        const std::size_t j = from + t;  // kNoRepeat: beyond every corner
        if (j < i && std::memcmp(&corners[j], &c, sizeof c) == 0) {
          numbers[i] = kRepeatOf + static_cast<std::uint32_t>(j);
          parts[i] = kNotListed;
          continue;
        }
        t = static_cast<std::uint16_t>(i - from);
      }
      missed[misses] = static_cast<std::uint16_t>(i - b);
      gathered[misses++] = c;
    }
    SnapValues(&gathered[0].x, 3 * misses, w.step, &snapped[0].x);
    for (std::size_t m = 0; m < misses; ++m) {
      const std::size_t i = b + missed[m];
      std::uint32_t tag;
      if (!KeyTag(snapped[m], tag)) {
        numbers[i] = kNoSlot;  // a point of its own
        parts[i] = kNotListed;
        ++alone;
        continue;
      }
      const int q = PartOf(tag, team);
      parts[i] = static_cast<std::uint8_t>(q);
      lists[static_cast<std::size_t>(q) * w.stride + counts[q]++] =
          Listed{static_cast<std::uint32_t>(i), tag, {snapped[m].x, snapped[m].y, snapped[m].z}};
    }
  }
  for (int q = 0; q < team; ++q) w.listed[share * team + q] = counts[q];
  own = alone;
}

template <class T>
void PointWelder<T>::ClaimPart(const void* work, int part, std::size_t* held) {
  const auto& w = *static_cast<const TeamRun<T, Listed>*>(work);
  const Point* const corners = w.corners;
  std::uint32_t* const slots = w.slots;
  const PointNumberMap::Layout layout = w.layout;
  for (int s = 0; s < w.team; ++s) {
    const Listed* const list = w.List(s, part);
    std::uint32_t* const outcomes = w.Outcomes(s, part);
    const std::size_t count = w.listed[s * w.team + part];
    // An entry of this run that claimed a slot: its place in the part's
    // lists, share by share, which fits the pending values.
    const auto place = static_cast<std::uint32_t>(static_cast<std::size_t>(s) * w.stride);
    std::size_t claimed = 0;
    // Fetched for writing: a new key claims its slot.
    for (std::size_t m = 0; m < count && m < kTeamFetchAhead; ++m) layout.FetchHome(slots, list[m].tag);
    for (std::size_t m = 0; m < count; ++m) {
      if (m + kTeamFetchAhead < count) layout.FetchHome(slots, list[m + kTeamFetchAhead].tag);
      const Listed& entry = list[m];
      const std::uint32_t tag = entry.tag;
      const Point k(entry.key[0], entry.key[1], entry.key[2]);
      const std::uint32_t mark = layout.Mark(tag);
      std::size_t h = layout.Home(tag);
      std::uint32_t outcome;
      for (;;) {
        std::uint32_t seen = PeekSlot(&slots[h]);
        if (seen == 0) {
          const std::uint32_t mine = mark | (layout.pendingBase + place + static_cast<std::uint32_t>(m));
          if (ClaimSlot(&slots[h], seen, mine)) {
            outcome = static_cast<std::uint32_t>(h) | kHeld;
            ++claimed;
            break;
          }
          // seen: the entry another part's thread put there.
        }
        if (((seen ^ mark) & layout.tagMask) == 0) {
          const std::uint32_t v = seen & layout.valueMask;
          if (v >= layout.pendingBase) {
            // Another part's claim may carry the same bits of a tag: the
            // place is this part's only where an entry before this one
            // claimed this very slot.
            const std::size_t at = v - layout.pendingBase;
            const std::size_t from = at / w.stride, index = at % w.stride;
            if (at < place + m && index < w.listed[from * static_cast<std::size_t>(w.team) + part]) {
              const Listed& first = w.List(static_cast<int>(from), part)[index];
              if (w.Outcomes(static_cast<int>(from), part)[index] == (static_cast<std::uint32_t>(h) | kHeld) &&
                  SameBits(Point(first.key[0], first.key[1], first.key[2]), k)) {
                outcome = kRepeatOf + first.corner;
                break;
              }
            }
          } else if (PointHasKey(w.known[v - 1], corners[entry.corner], k, w.step)) {
            outcome = v - 1 + w.base;
            break;
          }
        }
        if (++h == layout.capacity) h = 0;
      }
      outcomes[m] = outcome;
    }
    held[s] = claimed;
  }
}

template <class T>
tq::platform::PrefaultPlan PointWelder<T>::PointsAhead(std::size_t n, int crew) {
  if (prefaultBlock != points.data()) {
    prefaultBlock = points.data();
    prefaulted = points.size() * sizeof(Point);
  }
  // No further than the points the sample expects: a closed mesh's list
  // stays far below the room a reader gives it.
  const std::size_t reach = points.size() + 2 * n;
  const std::size_t room = std::min(points.capacity(), std::max(expectedPoints, reach));
  // The run itself writes up to n points at the end of the list.
  return tq::platform::PrefaultPlan(points.data(), room * sizeof(Point), prefaulted, reach * sizeof(Point),
                                    (points.size() + n) * sizeof(Point), crew);
}

template <class T>
bool PointWelder<T>::CanRunInParallel(std::size_t n) const {
  static_assert(kParallelRun + kMaxShares < PointNumberMap::kPendingValues, "a run's entries fit the pending values");
  static_assert(kParallelRun < kNoSlot - kRepeatOf, "a run's corners fit the repeat values");
  static_assert(kParallelRun + kWarmCorners < kNoRepeat, "a share's corners fit its table");
  static_assert(kMaxWeldThreads <= kMaxShares && kMaxShares < kNotListed, "a share and a part per thread");
  // Numbers stay apart from held slots and pending values, and marked slot
  // positions from repeats (the map may grow by half for the run).
  return points.size() + n < kHeld && map.Capacity() + map.Capacity() / 2 + 2 * n < kRepeatOf - kHeld;
}

template <class T>
std::size_t PointWelder<T>::MakeRunTables(std::size_t n, int team) {
  if (!repeatTables) {
    // Left as they are from run to run: a corner is only a repeat of an
    // earlier one of its share with the same bits.
    repeatTables.reset(new std::uint16_t[kMaxShares * kRepeatSlots]);
    std::fill(repeatTables.get(), repeatTables.get() + kMaxShares * kRepeatSlots, kNoRepeat);
  }
  if (!listedParts) {
    listedParts.reset(new std::uint8_t[kParallelRun]);
    waitingCorners.reset(new std::uint32_t[kParallelRun]);
  }
  const std::size_t stride = n / static_cast<std::size_t>(team) + 1;
  const std::size_t room = static_cast<std::size_t>(team) * static_cast<std::size_t>(team) * stride;
  if (room > listRoom) {
    lists.reset(new Listed[room]);
    outcomes.reset(new std::uint32_t[room]);
    listRoom = room;
  }
  return stride;
}

template <class T>
void PointWelder<T>::AddShared(const Point* corners, std::size_t n, std::uint32_t* numbers, int team, int crew) {
  assert(team >= 1 && team <= crew && crew <= kMaxWeldThreads && n <= kParallelRun && CanRunInParallel(n) &&
         "a run a team can take");
  MakeRoom(map.Size() + n, points.size() - first + n, map.Capacity() + map.Capacity() / 2);
  const std::size_t stride = MakeRunTables(n, team);
  // The new points go in place, without moving the list within the run.
  if (points.capacity() < points.size() + n) points.reserve(std::max(points.size() + n, 2 * points.capacity()));
  std::uint32_t* const slots = map.Slots();
  const auto base = static_cast<std::uint32_t>(first);
  std::size_t listed[kMaxShares * kMaxShares];
  const TeamRun<T, Listed> run{corners, numbers, listedParts.get(), slots, map.shape, points.data() + base, base,
                           step, team, lists.get(), outcomes.get(), stride, listed};
  std::size_t own[kMaxShares] = {}, held[kMaxShares][kMaxShares] = {}, start[kMaxShares], waited[kMaxShares];
  // Corners that wait for the number of a corner of an earlier share, by share.
  std::uint32_t* const waits = waitingCorners.get();
  // The run's new points go to fresh memory: the team faults it in ahead, a
  // huge page each, instead of the one thread that grows the list.
  const tq::platform::PrefaultPlan ready = PointsAhead(n, crew);
  std::vector<Point>& list = points;
  PointNumberMap& table = map;

  // The shares and parts are fixed by the team asked for, whatever threads
  // come to take them (by places: a share stays with its thread from step
  // to step). Each step's parts first fault a piece of the list in.
  tq::detail::HelperThreads& crewThreads = Helpers();
  FaultAndShare(crewThreads, crew, team, n, ready, [&](int part, const Share& share) {
    ListShare(&run, share.begin, share.end, part, repeatTables.get() + static_cast<std::size_t>(part) * kRepeatSlots,
              own[part]);
  });
  crewThreads.RunInPlaces(crew, team, [&](int part) { ClaimPart(&run, part, held[part]); });
  {
    std::size_t total = list.size(), added = 0;
    for (int s = 0; s < team; ++s) {
      start[s] = total;
      total += own[s];
      for (int q = 0; q < team; ++q) {
        total += held[q][s];
        added += held[q][s];
      }
    }
    list.resize(total);  // within its room
    table.count += added;
  }
  Point* const out = list.data();
  crewThreads.RunInPlaces(crew, team, [&](int part) {
    const Share share = ShareOf(n, part, team);
    waited[part] = NumberShare(run, share, part, start[part], out, waits + share.begin);
  });
  crewThreads.RunInPlaces(crew, team, [&](int part) {
    const Share share = ShareOf(n, part, team);
    ResolveWaits(waits + share.begin, waited[part], numbers);
  });
}

// ---------------------------------------------------------------------------
// A run of corners that hardly repeat (a soup), numbered by a team of
// threads: most keys are new, so the threads claim slots straight away,
// each in a fixed share of the run:
//   1. each corner is snapped and finds or claims its key's slot; a slot
//      claimed in this run holds a pending value, the run's earliest
//      corner with that key (an earlier corner takes it over and unmarks
//      the one it replaces), one found from earlier holds the point
//      number + 1 as always. numbers[i] keeps the corner's slot, marked
//      kHeld while the corner holds it; a corner whose snapped coordinates
//      are not numbers is a point of its own (kNoSlot).
//   2. it lists its new points (the held slots, and the points of their
//      own) and the corners that found a slot;
// then, with the counts added up in share order, each thread
//   3. appends its new points in corner order and turns each held slot into
//      the point's number;
//   4. reads the other corners' numbers from their slots.

namespace {

// Another thread's pending key is read once its claim is seen.
inline std::uint32_t LoadSlot(const std::uint32_t* slot) { return __atomic_load_n(slot, __ATOMIC_ACQUIRE); }
inline bool ClaimSlotInOrder(std::uint32_t* slot, std::uint32_t& seen, std::uint32_t value) {
  return __atomic_compare_exchange_n(slot, &seen, value, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// What step 1 of a share works on.
template <class T>
struct Claims {
  const tqTPoint3d<T>* corners;
  tqTPoint3d<T>* key;  // the run's snapped corners, by corner
  std::uint32_t* numbers;
  std::uint32_t* slots;
  PointNumberMap::Layout layout;
  const tqTPoint3d<T>* known;  // the points before the run, from base on
  T step;
};

// Step 2, for one share: lists its new points (the held slots, and the
// points of their own) in fresh, the corners that found a slot in found.
inline void SortOutcomes(const std::uint32_t* numbers, Share share, std::uint32_t* fresh, std::uint32_t* found,
                         std::size_t& newPoints, std::size_t& newKeys, std::size_t& foundSlots) {
  std::size_t all = 0, held = 0, slotted = 0;
  for (std::size_t i = share.begin; i < share.end; ++i) {
    const std::uint32_t v = numbers[i];
    if (v == kNoSlot) {
      fresh[all++] = static_cast<std::uint32_t>(i);
    } else if (IsHeld(v)) {
      fresh[all++] = static_cast<std::uint32_t>(i);
      ++held;
    } else {
      found[slotted++] = static_cast<std::uint32_t>(i);
    }
  }
  newPoints = all;
  newKeys = held;
  foundSlots = slotted;
}

// Step 3, for one share: appends its count new points from next on in
// corner order and turns each held slot into its point's number.
template <class T>
void AppendNewPoints(const Claims<T>& w, std::uint32_t base, const std::uint32_t* fresh, std::size_t count,
                     std::size_t next, tqTPoint3d<T>* out) {
  std::uint32_t* const numbers = w.numbers;
  std::uint32_t* const slots = w.slots;
  const std::uint32_t tagMask = w.layout.tagMask;
  for (std::size_t e = 0; e < count; ++e) {
    if (e + kTeamFetchAhead < count) {
      const std::uint32_t ahead = numbers[fresh[e + kTeamFetchAhead]];
      if (IsHeld(ahead)) __builtin_prefetch(&slots[ahead & ~kHeld], 1);
    }
    const std::uint32_t i = fresh[e];
    const std::uint32_t v = numbers[i];
    out[next] = w.corners[i];
    if (v != kNoSlot) {
      std::uint32_t* const slot = &slots[v & ~kHeld];
      PutSlot(slot, (PeekSlot(slot) & tagMask) | static_cast<std::uint32_t>(next - base + 1));
    }
    numbers[i] = static_cast<std::uint32_t>(next++);
  }
}

// Step 4, for one share: the numbers of its count corners that found a slot.
template <class T>
void ReadFoundNumbers(const Claims<T>& w, std::uint32_t base, const std::uint32_t* found, std::size_t count) {
  std::uint32_t* const numbers = w.numbers;
  const std::uint32_t* const slots = w.slots;
  const std::uint32_t valueMask = w.layout.valueMask;
  for (std::size_t e = 0; e < count; ++e) {
    if (e + kTeamFetchAhead < count) __builtin_prefetch(&slots[numbers[found[e + kTeamFetchAhead]]]);
    const std::uint32_t i = found[e];
    numbers[i] = (PeekSlot(&slots[numbers[i]]) & valueMask) - 1 + base;
  }
}

}  // namespace

template <class T>
void PointWelder<T>::ClaimShare(const void* work, std::size_t begin, std::size_t end) {
  const Claims<T>& w = *static_cast<const Claims<T>*>(work);
  const Point* const corners = w.corners;
  Point* const key = w.key;
  std::uint32_t* const numbers = w.numbers;
  std::uint32_t* const slots = w.slots;
  const PointNumberMap::Layout layout = w.layout;
  std::uint32_t tags[kBlock];
  bool hasKey[kBlock];
  for (std::size_t b = begin; b < end; b += kBlock) {
    const std::size_t e = std::min(end, b + kBlock);
    // Others compare with a key while its corner holds a slot.
    SnapValues(&corners[b].x, 3 * (e - b), w.step, &key[b].x);
    for (std::size_t i = b; i < e; ++i) hasKey[i - b] = KeyTag(key[i], tags[i - b]);
    // Fetched for writing: a claim needs the line to itself.
    for (std::size_t m = 0; m < e - b && m < kTeamFetchAhead; ++m) layout.FetchHome(slots, tags[m]);
    for (std::size_t i = b; i < e; ++i) {
      const std::size_t m = i - b;
      if (m + kTeamFetchAhead < e - b) layout.FetchHome(slots, tags[m + kTeamFetchAhead]);
      if (!hasKey[m]) {
        numbers[i] = kNoSlot;  // a point of its own
        continue;
      }
      const Point& c = corners[i];
      const Point& k = key[i];
      const std::uint32_t tag = tags[m];
      const std::uint32_t mark = layout.Mark(tag);
      const std::uint32_t mine = mark | (layout.pendingBase + static_cast<std::uint32_t>(i));
      std::size_t h = layout.Home(tag);
      for (;;) {
        std::uint32_t seen = LoadSlot(&slots[h]);
        // Marked before each claim: a corner that takes the slot from this
        // one later unmarks it.
        if (seen == 0) {
          SetNumber(&numbers[i], static_cast<std::uint32_t>(h) | kHeld);
          if (ClaimSlotInOrder(&slots[h], seen, mine)) break;
        }
        // seen: the slot's entry (another thread's, when the claim failed).
        if (((seen ^ mark) & layout.tagMask) == 0) {
          const std::uint32_t v = seen & layout.valueMask;
          if (v >= layout.pendingBase ? SameBits(key[v - layout.pendingBase], k)
                                      : PointHasKey(w.known[v - 1], c, k, w.step)) {
            // The earliest corner of the run holds the slot (the same key:
            // the same bits of the tag, so the values tell).
            bool held = false;
            while ((seen & layout.valueMask) >= layout.pendingBase && seen > mine) {
              SetNumber(&numbers[i], static_cast<std::uint32_t>(h) | kHeld);
              const std::uint32_t before = seen;
              if (ClaimSlotInOrder(&slots[h], seen, mine)) {
                SetNumber(&numbers[(before & layout.valueMask) - layout.pendingBase], static_cast<std::uint32_t>(h));
                held = true;
                break;
              }
            }
            if (!held) SetNumber(&numbers[i], static_cast<std::uint32_t>(h));
            break;
          }
        }
        if (++h == layout.capacity) h = 0;
      }
    }
  }
}

template <class T>
void PointWelder<T>::AddDistinct(const Point* corners, std::size_t n, std::uint32_t* numbers, int team, int crew) {
  assert(team >= 1 && team <= crew && crew <= kMaxWeldThreads && n <= kParallelRun && CanRunInParallel(n) &&
         "a run a team can take");
  MakeRoom(map.Size() + n, points.size() - first + n, map.Capacity() + map.Capacity() / 2);
  if (keys.size() < kParallelRun) keys.resize(kParallelRun);
  const auto base = static_cast<std::uint32_t>(first);
  const Claims<T> claims{corners, keys.data(), numbers, map.Slots(), map.shape, points.data() + base, step};
  if (!soupLists) soupLists.reset(new std::uint32_t[2 * kParallelRun]);
  std::uint32_t* const lists = soupLists.get();
  std::size_t newPoints[kMaxShares] = {}, newKeys[kMaxShares] = {}, foundSlots[kMaxShares] = {};
  // The run's new points go to fresh memory: the team faults it in ahead, a
  // huge page each, instead of the one thread that grows the list.
  const tq::platform::PrefaultPlan ready = PointsAhead(n, crew);

  // The shares are fixed by the team asked for, whatever threads come to
  // take them: steps 1-2 and 3-4 split the run alike. The first step's parts
  // first fault a piece of the list in. Taken by places, a share stays with
  // its thread from step to step, and so do the lists it wrote.
  tq::detail::HelperThreads& crewThreads = Helpers();
  FaultAndShare(crewThreads, crew, team, n, ready,
                [&](int, const Share& share) { ClaimShare(&claims, share.begin, share.end); });
  crewThreads.RunInPlaces(crew, team, [&](int part) {
    const Share share = ShareOf(n, part, team);
    SortOutcomes(numbers, share, lists + share.begin, lists + kParallelRun + share.begin, newPoints[part],
                 newKeys[part], foundSlots[part]);
  });

  std::size_t start[kMaxShares];
  std::size_t total = points.size(), keysAdded = 0;
  for (int part = 0; part < team; ++part) {
    start[part] = total;
    total += newPoints[part];
    keysAdded += newKeys[part];
  }
  points.resize(total);
  map.count += keysAdded;
  Point* const out = points.data();

  crewThreads.RunInPlaces(crew, team, [&](int part) {
    const Share share = ShareOf(n, part, team);
    AppendNewPoints(claims, base, lists + share.begin, newPoints[part], start[part], out);
  });
  crewThreads.RunInPlaces(crew, team, [&](int part) {
    const Share share = ShareOf(n, part, team);
    ReadFoundNumbers(claims, base, lists + kParallelRun + share.begin, foundSlots[part]);
  });
}

#define TQ_TEAM_MEMBERS(T)                                                                                    \
  template void PointWelder<T>::ListShare(const void*, std::size_t, std::size_t, int, std::uint16_t*,          \
                                          std::size_t&);                                                      \
  template void PointWelder<T>::ClaimPart(const void*, int, std::size_t*);                                    \
  template tq::platform::PrefaultPlan PointWelder<T>::PointsAhead(std::size_t, int);                          \
  template bool PointWelder<T>::CanRunInParallel(std::size_t) const;                                          \
  template std::size_t PointWelder<T>::MakeRunTables(std::size_t, int);                                        \
  template void PointWelder<T>::AddShared(const Point*, std::size_t, std::uint32_t*, int, int);              \
  template void PointWelder<T>::ClaimShare(const void*, std::size_t, std::size_t);                            \
  template void PointWelder<T>::AddDistinct(const Point*, std::size_t, std::uint32_t*, int, int);
TQ_TEAM_MEMBERS(float)
TQ_TEAM_MEMBERS(double)
#undef TQ_TEAM_MEMBERS

}  // namespace detail
}  // namespace cadcam
