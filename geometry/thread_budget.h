// The threads one read may have working at once, and the pace that tells a
// welder whether a team of them pays. Both are made for one read (or one
// weld pass) and owned by it: nothing a read learns or decides reaches
// another read of the process.
//
// Terms: a team is the threads that work one step side by side, the calling
// thread among them; the crew is the team a welder's run may have at most.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

namespace cadcam {
namespace detail {

// How a welder chooses between one thread and a team for a run: by its
// measured pace and the cores left idle by other work (the default), or a
// team wherever a run is large enough for one (so tests reach the team's
// ways on any machine). The numbers and points are the same either way.
enum class TeamChoice { kByPace, kWhereverItCan };

class ThreadBudget {
 public:
  // Beyond eight threads the weld is bound by memory, not by the threads.
  static constexpr int kMaxWeldThreads = 8;
  // A block's facets are made by at most this many threads.
  static constexpr int kMaxReadingThreads = 4;

  // From the thread setting (tqOpenMPParams::GetThreadCount), asked at the
  // first call of Threads and never again: a read that runs no thread of
  // its own never touches the settings store.
  explicit ThreadBudget(TeamChoice choice = TeamChoice::kByPace)
      : choice(choice), awake(std::make_shared<std::atomic<int>>(1)) {}
  // A given count: 1 is the calling thread alone.
  explicit ThreadBudget(int threads, TeamChoice choice = TeamChoice::kByPace);

  // The threads that may work for the read at the same time, the calling
  // thread included (the read-ahead reader's own worker aside): the
  // setting, at least 1; 1 inside a parallel region. Store failures pass
  // out at the first call.
  int Threads();
  TeamChoice Choice() const { return choice; }

  // How the threads of a read that welds on a thread of its own divide:
  // the reading thread and the welder's, and the rest between the reading
  // team (the reading thread among them; its places fault in the triangle
  // list before the first block is made) and the weld's crew (the welder's
  // thread among them). Needs Threads() of at least 2.
  struct Split {
    int readingTeam = 1;
    int weldCrew = 1;
  };
  Split ForBackgroundWeld();

  // A team of up to wanted threads, the calling thread among them, as far as
  // the machine has idle cores for the others now (threads waiting for a
  // core hold a team's every step up); wanted itself with kWhereverItCan.
  // The read's own threads that are awake take no core from it. The calling
  // thread is one of the read's, awake.
  int TeamNow(int wanted) const;

  // The read's threads that are running or spinning now, not asleep: the
  // reading thread (counted from the start), the welder's thread and the
  // helpers of both. Copies of a budget share it; those who count keep a
  // copy (or the budget) while they do.
  std::atomic<int>* Awake() const { return awake.get(); }

 private:
  int threads = 0;  // 0: not asked yet
  TeamChoice choice;
  std::shared_ptr<std::atomic<int>> awake;
  // The idle cores as last asked, kept for a moment: teams are asked for at
  // every block, and asking the system costs some microseconds (two system
  // files). Each copy is used by one thread.
  static constexpr std::chrono::microseconds kIdleKept{1000};
  mutable int idle = 0;
  mutable std::chrono::steady_clock::time_point idleAsked{};
  mutable bool idleKnown = false;
};

// A thread of the read asleep for the object's life (it waits on a lock or
// a condition): the read's teams may take its core meanwhile.
class AsleepWhile {
 public:
  explicit AsleepWhile(std::atomic<int>* awake) noexcept : awake(awake) {
    if (awake) awake->fetch_sub(1, std::memory_order_relaxed);
  }
  AsleepWhile(const AsleepWhile&) = delete;
  AsleepWhile& operator=(const AsleepWhile&) = delete;
  ~AsleepWhile() {
    if (awake) awake->fetch_add(1, std::memory_order_relaxed);
  }

 private:
  std::atomic<int>* const awake;
};

// A welder's pace: whether a run is numbered by one thread or by a team,
// from how long the welder's calls take. One welder's, for one read.
//
// Where corners repeat, one thread welds fast, and a caller that works
// between its calls at least as long (one that reads while the weld runs on
// a thread of its own, say) loses more to a team's threads than the team
// saves it. The team takes over from one thread where the caller came back
// within a quarter of one thread's time for the call (it waited on the
// weld), and keeps the calls while the caller's time per call (its own and
// the weld's) stays below one thread's. A caller that waits for every call
// (synchronous) never works beside the weld: there a team always may.
//
// A team call that took twice one thread's time (the threads kept waiting on
// each other; the team's first call, which faults in its tables and the
// list's first fresh pages, four times), if the next team call does too,
// halves the crew, down to four threads, and then keeps the next calls
// alone, the longer the more often it happens; as many team calls in a row
// that took less give the crew back.
class WeldPace {
 public:
  // Where corners repeat, a team pays from this many threads on.
  static constexpr int kSharedTeam = 4;

  // threads: the crew at most. budget: the idle cores are asked there.
  WeldPace(int threads, ThreadBudget* budget, bool synchronous);

  // A call of corners begins at now (seconds, steady clock).
  void Begin(double now, std::size_t corners);
  // Whether one thread's pace is still to be measured, on a few blocks,
  // before any team call.
  bool Measuring() const { return soloSeconds == 0; }
  // A block welded alone while measuring.
  void Measured(double seconds, std::size_t corners);
  // The crew of a team run in this call (the calling thread among them);
  // below 2 where no team may run. distinct: corners hardly repeat.
  int Crew(bool distinct) const;
  // The call ended at now; team: a team welded in it, with crew threads;
  // sized: the welder's map was sized when it began.
  void End(double now, std::size_t corners, bool team, int crew, bool sized);

 private:
  static constexpr int kTeamBackoff = 32, kMaxTeamBackoff = 1024;
  const int threads;
  ThreadBudget* const budget;
  const bool synchronous;
  const bool always;
  // Calls of fewer corners do not tell one thread's pace.
  static constexpr std::size_t kSoloCorners = 1024;
  // The call being made.
  double began = 0;
  int crewNow = 1;
  bool held = false, shareTeam = false;
  // The calls before.
  double returned = 0;       // when the last call ended
  double calledSeconds = 0;  // and how long it took
  std::size_t calledCorners = 0;
  bool teamCalled = false;  // whether a team welded in it
  int teamCalls = 0;
  int calledCrew = 0;      // the threads of the last team call
  double soloSeconds = 0;  // per corner, the last call one thread welded
  static constexpr std::size_t kPaceCorners = 8192;
  double paceSeconds = 0;  // until then, the blocks welded alone so far
  std::size_t paceCorners = 0;
  // Calls to weld alone before a team may try again, and how many the next
  // slow team call holds back.
  int hold = 0;
  int backoff = kTeamBackoff;
  int paid = 0;  // team calls in a row that took less
  int crew;      // the threads a team may have
  bool slow = false;  // the last team call was slow
};

}  // namespace detail
}  // namespace cadcam
