// tqOpenMPParams is set up once per process, so every case runs in a child
// process of its own (a death test that exits normally).
#include "services/openmp_params.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "platform/environment.h"
#include "platform/registry.h"
#include "runtime/exception.h"
#include "services/hardware_info.h"
#include "services/params/param_storage_exception.h"
#include "tests/support/child_process.h"
#include "tests/support/tq_test.h"

namespace {

namespace reg = tq::platform;

std::uint32_t processors = 8;
// Reads the variable at call time, so one plain function can serve as the count source for
// whatever processor count a case asks for.
std::uint32_t FakeProcessors() { return processors; }

// In the child: a fresh registry, the fake processor count, then the case.
// A failed check prints what failed and exits 1.
[[noreturn]] void RunChild(std::uint32_t cpus, const std::function<std::string()>& body) {
  processors = cpus;
  misc::detail::SetProcessorCountSource(&FakeProcessors);
  const std::string root = tqtest::MakeTempDir("omp");
  reg::WriteNativeEnvironment("TQ_REGISTRY_ROOT", root.c_str());
  tqtest::ExitWithOutcome(body);
}

// Returns the failure text from the enclosing lambda, so it works only in a body returning
// std::string. A gtest assertion failing in the child would not be counted in the parent. Each
// operand is evaluated once and has to suit std::to_string; a bool prints as 0 or 1.
#define CHECK_EQ_(a, b)                                                                          \
  do {                                                                                           \
    const auto va_ = (a);                                                                        \
    const auto vb_ = (b);                                                                        \
    if (!(va_ == vb_))                                                                           \
      return std::string(#a " is ") + std::to_string(va_) + ", expected " + std::to_string(vb_); \
  } while (0)

// The pattern is anchored at both ends, so any extra output on the child's stderr fails the case
// even when the exit code is 0. A comma in the body outside parentheses would split the macro
// argument, because braces do not protect it.
#define EXPECT_CHILD_OK(cpus, body) \
  EXPECT_EXIT(RunChild((cpus), (body)), ::testing::ExitedWithCode(0), "^ok\n$")

// Stores the count as four raw bytes, going past tqOpenMPParams. A running process does not notice
// the change, so call this before the first getter or follow it with ReloadThreadCount.
void WriteStored(const char16_t* name, std::uint32_t value) {
  reg::RegKey k;
  reg::RegCreateKey(reg::kHkeyCurrentUser, u"Software\\TQ\\Plimbar\\OpenmpParams", reg::kKeyAllAccess, &k);
  reg::RegSetValue(k, name, reg::kRegBinary, &value, 4);
  reg::RegCloseKey(k);
}

// The marker 0xDEADBEEF survives when the value is missing, because the query's status is ignored
// and v stays as it was. That tells "nothing stored" apart from a stored 0.
std::uint32_t ReadStored(const char16_t* name) {
  reg::RegKey k;
  reg::RegCreateKey(reg::kHkeyCurrentUser, u"Software\\TQ\\Plimbar\\OpenmpParams", reg::kKeyRead, &k);
  std::uint32_t v = 0xDEADBEEF, size = 4;
  reg::RegQueryValue(k, name, nullptr, &v, &size);
  reg::RegCloseKey(k);
  return v;
}

class OpenMPParams : public ::testing::Test {
 protected:
  // The threadsafe style starts the test binary anew for each child instead of only forking, so no
  // settings or OpenMP threads come over from the parent. The child runs the test again up to its
  // own statement, so code outside the death tests runs more than once.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// With nothing stored, the thread count is the processor count limited to 16: 8 processors give 8
// and 32 give 16. The debug count starts at 1 whatever the processor count.
TEST_F(OpenMPParams, DefaultsFromTheProcessorCount) {
  EXPECT_CHILD_OK(8, [] {
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 8);
    CHECK_EQ_(tqOpenMPParams::GetDebugThreadCount(), 1);
    CHECK_EQ_(tqOpenMPParams::IsDebugThreadCountSet(), false);
    CHECK_EQ_(ReadStored(u"ThreadCount"), 0xDEADBEEFu);  // nothing written
    return std::string();
  });
  EXPECT_CHILD_OK(32, [] {
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 16);
    CHECK_EQ_(tqOpenMPParams::GetDefaultThreadCount(), 16);
    // The hardware helper reports the limited figure too, not the 32 processors of the fake
    // source.
    CHECK_EQ_(misc::tqHardwareInfoHelper::GetThreadCount(), 16);
    return std::string();
  });
}

TEST_F(OpenMPParams, StoredCountsAreCappedOnlyWhenRead) {
  // Pairs of stored value and expected count. 24 is cut to 16, and a stored 0 is returned as 0
  // instead of falling back to the default. 0x80000000 must give 16: compared as a signed number
  // it would be negative and slip under the limit.
  for (const auto& c : {std::pair<std::uint32_t, int>{24, 16}, {0, 0}, {5, 5}, {0x80000000u, 16}}) {
    EXPECT_CHILD_OK(8, [c] {
      WriteStored(u"ThreadCount", c.first);
      WriteStored(u"DebugThreadCount", 3);
      CHECK_EQ_(tqOpenMPParams::GetThreadCount(), c.second);
      CHECK_EQ_(tqOpenMPParams::GetDebugThreadCount(), 3);
      CHECK_EQ_(tqOpenMPParams::IsDebugThreadCountSet(), true);
      return std::string();
    }) << c.first;
  }
}

TEST_F(OpenMPParams, EnvironmentStoreWithTwentyFourThreads) {
  EXPECT_CHILD_OK(8, [] {
    reg::WriteNativeEnvironment("TQ_USE_ENVIRONMENT_VARS", "1");
    // The variable's name is the company, product, section and parameter joined by underscores,
    // and its value is decimal text. The limit applies to this store as well, so 24 gives 16.
    reg::WriteNativeEnvironment("TQ_Plimbar_OpenmpParams_ThreadCount", "24");
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 16);
    CHECK_EQ_(tqOpenMPParams::IsDebugThreadCountSet(), false);
    return std::string();
  });
}

TEST_F(OpenMPParams, Setters) {
  EXPECT_CHILD_OK(8, [] {
    try {
      // Zero is refused before anything changes: the count is still the default 8 and the store is
      // still empty afterwards.
      tqOpenMPParams::SetThreadCount(0, true);
      return std::string("0 accepted");
    } catch (const misc::tqException& e) {
      CHECK_EQ_(e.GetErrorCode(), 0);
    }
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 8);
    CHECK_EQ_(ReadStored(u"ThreadCount"), 0xDEADBEEFu);
    // The second argument decides whether the count is also stored. With false, only this process
    // sees the 6.
    tqOpenMPParams::SetThreadCount(6, false);
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 6);
    CHECK_EQ_(ReadStored(u"ThreadCount"), 0xDEADBEEFu);
    tqOpenMPParams::SetThreadCount(6, true);
    CHECK_EQ_(ReadStored(u"ThreadCount"), 6u);
    // The store receives the full 40 while the getter gives 16, so the limit belongs to reading
    // and a stored value can be larger than any count in use.
    tqOpenMPParams::SetAndStoreThreadCount(40);
    CHECK_EQ_(ReadStored(u"ThreadCount"), 40u);
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 16);
    try {
      tqOpenMPParams::SetDebugThreadCount(0, true);
      return std::string("debug 0 accepted");
    } catch (const misc::tqException& e) {
      // The text is compared because it is what tells the debug setter's refusal from another
      // exception.
      if (misc::tqstring(e.GetErrorMessage()) !=
          u"tqOpenMPParams invalid number of threads specified for Debug") {
        return std::string("message: ") + std::string(misc::tqstring(e.GetErrorMessage()));
      }
    }
    tqOpenMPParams::SetDebugThreadCount(2, true);
    CHECK_EQ_(tqOpenMPParams::GetDebugThreadCount(), 2);
    CHECK_EQ_(tqOpenMPParams::IsDebugThreadCountSet(), false);  // the flag tells what was stored at start
    CHECK_EQ_(ReadStored(u"DebugThreadCount"), 2u);
    return std::string();
  });
}

TEST_F(OpenMPParams, ReloadMapsNotSetToTheDefault) {
  EXPECT_CHILD_OK(4, [] {
    WriteStored(u"ThreadCount", 3);
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 3);
    // All bits set stands for "not set" and has to be recognised before the limit is applied.
    // Otherwise it would count as a huge number and give 16 instead of the 4 processors.
    WriteStored(u"ThreadCount", 0xFFFFFFFFu);
    tqOpenMPParams::ReloadThreadCount();
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 4);
    // 11 is more than the 4 processors but under 16, so it is kept: a stored count is not limited
    // by the processor count.
    WriteStored(u"ThreadCount", 11);
    tqOpenMPParams::ReloadThreadCount();
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 11);
    return std::string();
  });
}

TEST_F(OpenMPParams, FailingStoreLeavesTheDefaults) {
  EXPECT_CHILD_OK(4, [] {
    std::string root;
    reg::ReadNativeEnvironment("TQ_REGISTRY_ROOT", root);
    // The temporary stream closes at the end of this statement, so the broken file is complete on
    // disk before the first getter opens the store.
    std::ofstream(root + "/HKEY_CURRENT_USER.tqreg") << "corrupt\n";
    try {
      tqOpenMPParams::GetThreadCount();
      return std::string("no exception from a corrupt store");
    } catch (const misc::tqParamStorageException& e) {
      // Type 0 is the kind whose message says that the storage couldn't be opened.
      CHECK_EQ_(e.GetErrorType(), 0);
    }
    // Only the first call reports the broken store. Later calls work from the defaults, which must
    // therefore be in place before the exception leaves.
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 4);  // not 16 from a raw -1
    CHECK_EQ_(tqOpenMPParams::GetDebugThreadCount(), 1);
    tqOpenMPParams::SetThreadCount(2, false);
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 2);
    try {
      // A failed store write must not leave a half-done change, so the count in memory stays at 2
      // and does not become 3.
      tqOpenMPParams::SetThreadCount(3, true);
      return std::string("a store write without a store passed");
    } catch (const misc::tqException&) {
    }
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 2);
    return std::string();
  });
  EXPECT_CHILD_OK(4, [] {
    reg::WriteNativeEnvironment("TQ_USE_ENVIRONMENT_VARS", "1");
    // Here the store opens but its text is no number. The catch is wider because only the fallback
    // to 4 matters, not the exception's class.
    reg::WriteNativeEnvironment("TQ_Plimbar_OpenmpParams_ThreadCount", "many");
    try {
      tqOpenMPParams::GetThreadCount();
      return std::string("no exception from a malformed value");
    } catch (const std::exception&) {
    }
    CHECK_EQ_(tqOpenMPParams::GetThreadCount(), 4);
    return std::string();
  });
}

TEST(OpenMPParamsStatic, InParallelAndDefault) {
  EXPECT_FALSE(tqOpenMPParams::IsInParallel());
  bool inside = false;
#pragma omp parallel num_threads(2)
  {
#pragma omp master
    // Only the master thread writes the flag, so the team does not race on it, and the end of the
    // region makes the value visible to the check below.
    inside = tqOpenMPParams::IsInParallel();
  }
  EXPECT_TRUE(inside);
}

}  // namespace
