/*
 * Keeps one set of thread counts for the process in a lazily built static. Every getter and setter
 * first calls initialize, which fills in defaults and then overlays what the parameter store
 * holds. Changes and store access happen under one lock, while the getters read atomics without
 * it. The raw count is kept as given and limited only when GetThreadCount reads it.
 */
#include "services/openmp_params.h"

#include <omp.h>

#include <atomic>
#include <memory>

#include "runtime/exception.h"
#include "services/critical_section.h"
#include "services/hardware_info.h"
#include "services/params/winreg_or_custom_param_storage.h"

namespace {

// Passed to ReadParam as the default, so a missing value and a stored value with all bits set look
// alike.
constexpr std::uint32_t kNotSet = 0xFFFFFFFFu;
constexpr std::uint32_t kMaxThreads = 16;

const misc::tqstring kThreadCount(u"ThreadCount");
const misc::tqstring kDebugThreadCount(u"DebugThreadCount");

// The settings; at exit the store goes before the lock.
struct Settings {
  misc::tqOwnedCriticalSection lock;
  bool initialised = false;
  std::unique_ptr<misc::tqParamStorage> store;
  // Read by the getters without the lock.
  std::atomic<std::int32_t> threadCount{-1};
  std::atomic<std::int32_t> debugThreadCount{-1};
  std::atomic<bool> debugCountSet{false};
};

// Built on first use, so the order in which static objects are constructed does not matter to it.
Settings& State() {
  static Settings settings;
  return settings;
}

misc::tqParamStorage& Store(Settings& s) {
  // The store is missing when its construction threw inside initialize. Operations that need it
  // then fail here, while getters and setters called without storing go on working.
  if (!s.store) throw misc::tqException(0, u"tqOpenMPParams::initialize bad pointer");
  return *s.store;
}

std::int32_t StoredOrDefault(std::uint32_t stored) {
  // Large values turn negative in the cast, 0xFFFFFFFE becoming -2; GetThreadCount deals with
  // them.
  return stored == kNotSet ? tqOpenMPParams::GetDefaultThreadCount() : static_cast<std::int32_t>(stored);
}

}  // namespace

void tqOpenMPParams::initialize() {
  Settings& s = State();
  misc::tqCriticalSectionGuard guard(s.lock);
  if (s.initialised) return;
  // Set before the store is opened, so a failure is reported to the first caller only and later
  // calls go on with the defaults.
  s.initialised = true;
  // Defaults first: a store that fails below must not leave the raw "not set".
  s.threadCount = GetDefaultThreadCount();
  s.debugThreadCount = 1;
  s.debugCountSet = false;
  s.store = std::make_unique<misc::tqWinRegOrCustomParamStorage>(u"TQ", u"Plimbar", u"OpenmpParams");
  const auto count = static_cast<std::uint32_t>(Store(s).ReadParam(kThreadCount, misc::tqULong{kNotSet}));
  s.threadCount = StoredOrDefault(count);
  const auto debug =
      static_cast<std::uint32_t>(Store(s).ReadParam(kDebugThreadCount, misc::tqULong{kNotSet}));
  if (debug != kNotSet) {
    // Unlike the thread count, the debug count is taken as stored, with no upper limit here or in
    // its getter.
    s.debugThreadCount = static_cast<std::int32_t>(debug);
    s.debugCountSet = true;
  }
}

std::int32_t tqOpenMPParams::GetThreadCount() {
  initialize();
  const std::int32_t count = State().threadCount.load(std::memory_order_relaxed);
  // The unsigned comparison catches negative counts too: -1 becomes 4294967295 and gives 16, as
  // does 20, while 0 and 8 pass unchanged.
  return static_cast<std::uint32_t>(count) <= kMaxThreads ? count : static_cast<std::int32_t>(kMaxThreads);
}

std::int32_t tqOpenMPParams::GetDebugThreadCount() {
  initialize();
  return State().debugThreadCount.load(std::memory_order_relaxed);
}

bool tqOpenMPParams::IsDebugThreadCountSet() {
  initialize();
  return State().debugCountSet.load(std::memory_order_relaxed);
}

void tqOpenMPParams::SetThreadCount(std::int32_t count, bool store) {
  // Called ahead of the guard because it takes and releases the same lock itself.
  initialize();
  Settings& s = State();
  misc::tqCriticalSectionGuard guard(s.lock);
  if (count == 0) throw misc::tqException(0, u"tqOpenMPParams invalid number of threads specified");
  // The store is resolved before the count changes, so a missing store throws with the old count
  // intact. A failing WriteParam, in contrast, comes after the change and leaves the new count in
  // force.
  misc::tqParamStorage* target = store ? &Store(s) : nullptr;
  s.threadCount = count;
  if (target) target->WriteParam(kThreadCount, misc::tqULong{static_cast<std::uint32_t>(count)});
}

void tqOpenMPParams::SetDebugThreadCount(const std::int32_t& count, bool store) {
  initialize();
  Settings& s = State();
  misc::tqCriticalSectionGuard guard(s.lock);
  if (count == 0) throw misc::tqException(0, u"tqOpenMPParams invalid number of threads specified for Debug");
  misc::tqParamStorage* target = store ? &Store(s) : nullptr;
  // Leaves debugCountSet alone: that flag records only whether initialize found a stored value.
  s.debugThreadCount = count;
  if (target) target->WriteParam(kDebugThreadCount, misc::tqULong{static_cast<std::uint32_t>(count)});
}

void tqOpenMPParams::SetAndStoreThreadCount(const std::int32_t& count) {
  initialize();
  Settings& s = State();
  misc::tqCriticalSectionGuard guard(s.lock);
  // Fetched first for the same reason as in SetThreadCount: without a store nothing is changed.
  misc::tqParamStorage& target = Store(s);
  s.threadCount = count;
  target.WriteParam(kThreadCount, misc::tqULong{static_cast<std::uint32_t>(count)});
}

void tqOpenMPParams::ReloadThreadCount() {
  initialize();
  Settings& s = State();
  misc::tqCriticalSectionGuard guard(s.lock);
  // A missing value already yields the processor default here; StoredOrDefault still handles a
  // stored "not set" pattern.
  const auto count = static_cast<std::uint32_t>(
      Store(s).ReadParam(kThreadCount, misc::tqULong{static_cast<std::uint32_t>(GetDefaultThreadCount())}));
  s.threadCount = StoredOrDefault(count);
}

std::int32_t tqOpenMPParams::GetDefaultThreadCount() {
  const std::uint32_t n = misc::detail::ProcessorCount();
  // 8 processors give 8 and 64 give 16.
  return static_cast<std::int32_t>(n < kMaxThreads ? n : kMaxThreads);
}

bool tqOpenMPParams::IsInParallel() { return omp_in_parallel() > 0; }
