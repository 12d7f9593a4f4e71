#include "geometry/thread_budget.h"

#include <algorithm>

#include "platform/processor_load.h"
#include "services/openmp_params.h"

namespace cadcam {
namespace detail {

ThreadBudget::ThreadBudget(int threads, TeamChoice choice)
    : threads(std::max(threads, 1)), choice(choice), awake(std::make_shared<std::atomic<int>>(1)) {}

int ThreadBudget::Threads() {
  if (threads == 0) {
    // Inside a parallel region the region's threads are the caller's.
    threads = tqOpenMPParams::IsInParallel() ? 1 : std::max<int>(tqOpenMPParams::GetThreadCount(), 1);
  }
  return threads;
}

ThreadBudget::Split ThreadBudget::ForBackgroundWeld() {
  const int spare = std::max(Threads() - 2, 0);
  Split split;
  split.readingTeam = 1 + std::min(kMaxReadingThreads - 1, (spare + 1) / 2);
  split.weldCrew = 1 + std::min(kMaxWeldThreads - 1, spare - (split.readingTeam - 1));
  return split;
}

int ThreadBudget::TeamNow(int wanted) const {
  if (choice == TeamChoice::kWhereverItCan || wanted <= 1) return wanted;
  const auto now = std::chrono::steady_clock::now();
  if (!idleKnown || now - idleAsked >= kIdleKept) {
    // The caller is counted running by the platform already; the read's
    // other threads awake at the moment are not load.
    idle = tq::platform::IdleProcessors(awake->load(std::memory_order_relaxed) - 1);
    idleAsked = now;
    idleKnown = true;
  }
  return std::min(wanted, 1 + idle);
}

WeldPace::WeldPace(int threads, ThreadBudget* budget, bool synchronous)
    : threads(std::max(threads, 1)),
      budget(budget),
      synchronous(synchronous),
      always(budget && budget->Choice() == TeamChoice::kWhereverItCan),
      crew(this->threads) {}

void WeldPace::Begin(double now, std::size_t corners) {
  began = now;
  const double idle = synchronous ? 0.0 : now - returned;
  const double solo = soloSeconds * static_cast<double>(corners);
  const bool firstTeamCall = teamCalls == 1;
  const bool slowCall =
      teamCalled && calledSeconds > (firstTeamCall ? 4 : 2) * soloSeconds * static_cast<double>(calledCorners);
  const bool slowAgain = slowCall && slow;
  if (teamCalled) slow = slowCall;
  if (slowAgain) {
    slow = false;
    // A crew of half the size first (its threads may find free cores),
    // then none.
    if (calledCrew > kSharedTeam) {
      crew = calledCrew / 2;
    } else {
      hold = backoff;
    }
    backoff = std::min(2 * backoff, kMaxTeamBackoff);
    paid = 0;
  } else if (teamCalled && !slowCall && !firstTeamCall && ++paid >= backoff) {
    // As many calls in a row took less: a larger crew again, and once the
    // crew is whole, the shortest hold.
    paid = 0;
    if (crew < threads) {
      crew = std::min(2 * crew, threads);
    } else {
      backoff = kTeamBackoff;
    }
  }
  held = hold > 0 && threads > 1 && !always;
  if (held) --hold;
  shareTeam = threads >= kSharedTeam && soloSeconds > 0 && !held &&
              (always || (teamCalled ? firstTeamCall || idle + calledSeconds < solo : idle < solo / 4));
  crewNow = always ? threads : std::min(threads, crew);
  // Cores other work holds are not the crew's: asked once a call.
  if (crewNow > 1 && (shareTeam || !held) && budget) crewNow = budget->TeamNow(crewNow);
}

void WeldPace::Measured(double seconds, std::size_t corners) {
  paceSeconds += seconds;
  paceCorners += corners;
  if (paceCorners >= kPaceCorners) soloSeconds = paceSeconds / static_cast<double>(paceCorners);
}

int WeldPace::Crew(bool distinct) const { return (distinct ? !held : shareTeam) ? crewNow : 1; }

void WeldPace::End(double now, std::size_t corners, bool team, int teamCrew, bool sized) {
  returned = now;
  calledSeconds = now - began;
  calledCorners = corners;
  teamCalled = team;
  if (team) {
    ++teamCalls;
    calledCrew = teamCrew;
  }
  // One thread's time per corner, from calls large enough to tell.
  if (!team && sized && corners >= kSoloCorners) soloSeconds = calledSeconds / static_cast<double>(corners);
}

}  // namespace detail
}  // namespace cadcam
