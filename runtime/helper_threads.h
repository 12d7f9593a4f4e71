// Threads that help one calling thread with the parts of its steps. Each
// part is taken by whichever thread comes first, the caller among them, in
// the order of the parts: a helper that the machine gives no core takes no
// part and holds nobody up, and the caller waits only for the parts helpers
// have taken. Waiting threads spin a moment, then sleep.
//
// Callers may rely on: Run and RunInPlaces run every part exactly once and
// return when all are done; under Run a part may rely on every lower part
// having been taken by a thread that runs it (never on a higher one); parts
// must not throw; where
// no thread can be started the caller runs every part; the helpers are
// started at the first Run that has parts for them (or Start) and end with
// the object. One caller at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tq {
namespace detail {

class HelperThreads {
 public:
  // awake, where given, counts the helpers that are running or spinning
  // (not asleep) among the owner's threads; it must outlive the object.
  explicit HelperThreads(int helpers, std::atomic<int>* awake = nullptr) noexcept
      : wanted(helpers > 0 ? helpers : 0), awake(awake) {}
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;
  ~HelperThreads();

  // The helpers asked for (fewer may have started).
  int Helpers() const { return wanted; }
  // Starts the helpers now, ahead of the first step that needs them.
  void Start() noexcept;

  // part(p) for every p in [0, parts), with at most team - 1 helpers.
  template <class F>
  void Run(int team, int parts, F&& part) {
    Dispatch(team, parts, part, false);
  }

  // As Run, but a thread first takes the parts of its own place (p % the
  // team that came to be, the caller's place 0, the helpers' fixed), then
  // any left: steps split alike give a thread the same shares step after
  // step, whose data its caches still hold. Lower parts are not taken
  // first. With more than kMostPlaced parts, as Run.
  static constexpr int kMostPlaced = 64;
  template <class F>
  void RunInPlaces(int team, int parts, F&& part) {
    Dispatch(team, parts, part, parts <= kMostPlaced);
  }

 private:
  // The parts on the caller alone where no helper can take one, else on
  // the team (placed: as RunInPlaces).
  template <class Part>
  void Dispatch(int team, int parts, Part& part, bool placed) {
    if (parts <= 0) return;
    if (wanted == 0 || team < 2 || parts == 1) {
      for (int p = 0; p < parts; ++p) part(p);
      return;
    }
    RunParts(
        team - 1, parts, [](void* f, int p) { (*static_cast<Part*>(f))(p); },
        const_cast<void*>(static_cast<const void*>(&part)), placed);
  }
  using Call = void (*)(void*, int);
  void RunParts(int helpers, int parts, Call call, void* context, bool placed) noexcept;
  // place: the helper's (its index + 1).
  void Work(int place) noexcept;
  // The parts of the job a thread takes, until none is left.
  void TakeParts(Call call, void* context, int parts, int place) noexcept;

  // One more helper awake (+1) or one fewer (-1).
  void Awake(int change) noexcept {
    if (awake) awake->fetch_add(change, std::memory_order_relaxed);
  }

  const int wanted;
  std::atomic<int>* const awake;
  bool started = false;
  std::vector<std::thread> threads;
  // The job's state in one word, so a helper joins without a lock: the
  // job's number (high half), whether it is open, the helpers that may
  // still join it and those inside it.
  static constexpr std::uint64_t kInside = 1, kRoom = std::uint64_t{1} << 8, kOpen = std::uint64_t{1} << 16,
                                 kJob = std::uint64_t{1} << 32;
  std::atomic<std::uint64_t> state{0};
  std::atomic<int> next{0};             // the next part to take
  std::atomic<std::uint64_t> taken{0};  // placed jobs: a bit for each part taken
  // The job, written before it opens.
  Call call = nullptr;
  void* context = nullptr;
  int parts = 0;
  int places = 0;  // placed jobs: the threads' places (0: not placed)
  // Sleeping: helpers wait for a job, the caller for the last helper.
  std::mutex lock;
  std::condition_variable wake, finished;
  std::atomic<int> sleeping{0};
  std::atomic<bool> callerWaits{false};
  std::atomic<bool> stopping{false};
};

}  // namespace detail
}  // namespace tq
