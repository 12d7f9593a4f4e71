#include "runtime/helper_threads.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>

namespace tq {
namespace detail {
namespace {

// A moment's spin before sleeping: a caller's steps often come back to back
// (a step's parts, a few lines on one thread, the next step's), and a
// helper that sleeps through the next step is woken too late for its part,
// so the others take it and the step takes twice as long. Long enough for
// the steps of a block and the gap between blocks; teams run only where
// cores were idle, so the spin takes no other work's core.
constexpr std::chrono::microseconds kSpin(250);

// Spins until done() or the moment is over; whether done.
template <class Done>
bool SpinFor(Done&& done) {
  if (done()) return true;
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (;;) {
    for (int k = 0; k < 32; ++k) {
      _mm_pause();
      if (done()) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return done();
  }
}

constexpr int kMostHelpers = 255;  // those inside fit their bits

}  // namespace

HelperThreads::~HelperThreads() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    stopping.store(true);
  }
  wake.notify_all();
  for (std::thread& t : threads) t.join();
}

void HelperThreads::Start() noexcept {
  if (started) return;
  started = true;
  try {
    const int count = std::min(wanted, kMostHelpers);
    threads.reserve(static_cast<std::size_t>(count));
    for (int t = 0; t < count; ++t) {
      // Awake from the start: the new thread spins before it first sleeps.
      Awake(+1);
      try {
        threads.emplace_back([this, t] { Work(t + 1); });
      } catch (...) {
        Awake(-1);
        throw;
      }
    }
  } catch (...) {
    // Fewer helpers, or none: the caller takes their parts.
  }
}

void HelperThreads::TakeParts(Call c, void* ctx, int n, int place) noexcept {
  if (places == 0) {
    for (int p = next.fetch_add(1, std::memory_order_relaxed); p < n; p = next.fetch_add(1, std::memory_order_relaxed))
      c(ctx, p);
    return;
  }
  const auto take = [this](int p) {
    const std::uint64_t bit = std::uint64_t{1} << p;
    return (taken.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
  };
  for (int p = place; p < n; p += places)
    if (take(p)) c(ctx, p);
  const std::uint64_t all = n == kMostPlaced ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  for (std::uint64_t seen = taken.load(std::memory_order_relaxed); seen != all;
       seen = taken.load(std::memory_order_relaxed)) {
    const int p = __builtin_ctzll(~seen);
    if (take(p)) c(ctx, p);
  }
}

void HelperThreads::RunParts(int helpers, int n, Call c, void* ctx, bool placed) noexcept {
  Start();
  if (threads.empty()) {
    for (int p = 0; p < n; ++p) c(ctx, p);
    return;
  }
  // No helper is inside (the last job was waited for): the job is written,
  // then opened with a new number.
  call = c;
  context = ctx;
  parts = n;
  next.store(0, std::memory_order_relaxed);
  taken.store(0, std::memory_order_relaxed);
  const std::uint64_t job = (state.load(std::memory_order_relaxed) & ~(kJob - 1)) + kJob;
  const auto room = static_cast<std::uint64_t>(std::min({helpers, static_cast<int>(threads.size()), kMostHelpers}));
  places = placed ? static_cast<int>(room) + 1 : 0;
  state.store(job | kOpen | room * kRoom);
  if (sleeping.load() > 0) {
    // Under the lock: a helper that saw no job yet is either waiting or
    // sees this one.
    { const std::lock_guard<std::mutex> guard(lock); }
    wake.notify_all();
  }
  TakeParts(c, ctx, n, 0);
  // Every part is taken: the job closes, and the helpers inside are waited
  // for.
  state.fetch_and(~(kOpen | (kOpen - kRoom)), std::memory_order_acq_rel);
  if (SpinFor([this] { return (state.load(std::memory_order_acquire) & (kRoom - 1)) == 0; })) return;
  std::unique_lock<std::mutex> guard(lock);
  callerWaits.store(true);
  finished.wait(guard, [this] { return (state.load() & (kRoom - 1)) == 0; });
  callerWaits.store(false);
}

void HelperThreads::Work(int place) noexcept {
  std::uint64_t seen = 0;  // the number of the last job looked at
  for (;;) {
    std::uint64_t s = 0;
    const bool job = SpinFor([&] {
      s = state.load(std::memory_order_acquire);
      return (s & ~(kJob - 1)) != seen || stopping.load(std::memory_order_relaxed);
    });
    if (!job) {
      std::unique_lock<std::mutex> guard(lock);
      sleeping.fetch_add(1);
      Awake(-1);
      wake.wait(guard, [&] { return (state.load() & ~(kJob - 1)) != seen || stopping.load(); });
      sleeping.fetch_sub(1);
      if (stopping.load()) return;
      Awake(+1);
      continue;
    }
    if (stopping.load(std::memory_order_relaxed)) {
      Awake(-1);
      return;
    }
    seen = s & ~(kJob - 1);
    // Joins while the job is open and has room: one step on the word.
    bool joined = false;
    while ((s & ~(kJob - 1)) == seen && (s & kOpen) && (s & (kOpen - kRoom)) != 0) {
      if (state.compare_exchange_weak(s, s - kRoom + kInside, std::memory_order_acquire)) {
        joined = true;
        break;
      }
    }
    if (!joined) continue;
    TakeParts(call, context, parts, place);
    const std::uint64_t left = state.fetch_sub(kInside, std::memory_order_acq_rel) - kInside;
    if ((left & (kRoom - 1)) == 0 && callerWaits.load()) {
      { const std::lock_guard<std::mutex> guard(lock); }
      finished.notify_one();
    }
  }
}

}  // namespace detail
}  // namespace tq
