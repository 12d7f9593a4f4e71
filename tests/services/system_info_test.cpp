/*
 * Checks the figures that the memory and hardware helpers derive from the system's raw numbers,
 * and how a thread's priority is lowered and restored. Fake sources are installed through free
 * functions, so they outlast the object under test and have to be taken out again with a null
 * pointer. With the real sources back, the memory test checks just relations that hold on whatever
 * machine runs it. The priority tests use threads of their own, because a lowered priority may not
 * be raised again without privilege.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/thread_priority.h"
#include "runtime/exception.h"
#include "services/hardware_info.h"
#include "services/system_memory_info.h"
#include "services/thread_priority_guard.h"
#include "tests/support/tq_test.h"

namespace {

using misc::tqHardwareInfoHelper;
using misc::tqSystemMemoryInfo;
namespace tp = tq::platform;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
// A global because the source is a plain function pointer and cannot carry state; a test fills it
// before the query.
tp::MemoryStatus fake;
bool FakeMemory(tp::MemoryStatus& s) {
  s = fake;
  return true;
}
// Returning false is how a source reports failure, which the constructor turns into an exception.
bool NoMemory(tp::MemoryStatus&) { return false; }

class Memory : public ::testing::Test {
 protected:
  // Done here so that the fake is also removed when an assertion ends the test early.
  void TearDown() override { misc::detail::SetMemoryStatusSource(nullptr); }
};

TEST_F(Memory, FieldsFromTheSystemStatus) {
  fake = tp::MemoryStatus{};
  fake.totalPhysical = 16 * kGiB;
  fake.availablePhysical = 10 * kGiB + 1023;
  fake.commitLimit = 20 * kGiB;
  fake.availableCommit = 12 * kGiB;
  fake.totalVirtual = 128 * 1024 * kGiB;
  fake.availableVirtual = 100 * kGiB;
  fake.memoryLoad = 37;
  misc::detail::SetMemoryStatusSource(&FakeMemory);
  const tqSystemMemoryInfo info;
  EXPECT_EQ(info.GetTotalPhysical(1), 16 * kGiB);
  // 10 GiB + 1023 bytes is 10485760 KiB and a rest of 1023 bytes, which is dropped.
  EXPECT_EQ(info.GetAvailablePhysical(1024), (10 * kGiB) / 1024) << "kibibytes, rounded down";
  // 20 GiB of commit limit less 16 GiB of memory leaves 4 GiB, or 4096 MiB.
  EXPECT_EQ(info.GetTotalPageFile(1048576), 4096u) << "commit limit less physical memory";
  // Available commit less available memory: 12 GiB - (10 GiB + 1023).
  EXPECT_EQ(info.GetAvailablePageFile(1), 2 * kGiB - 1023);
  EXPECT_EQ(info.GetTotalVirtual(1048576), 128u * 1024 * 1024);
  EXPECT_EQ(info.GetAvailableVirtual(1), 100 * kGiB);
  EXPECT_EQ(info.GetMemoryLoad(), 37u);

  // The difference would now be about 40 GiB, so the result is capped at the total of 4 GiB.
  fake.availableCommit = 50 * kGiB;  // more than the page file holds
  EXPECT_EQ(tqSystemMemoryInfo().GetAvailablePageFile(1), 4 * kGiB);
}

TEST_F(Memory, PhysicalGigabytesRoundUpButNotExactMultiples) {
  misc::detail::SetMemoryStatusSource(&FakeMemory);
  const struct {
    std::uint64_t bytes, gb;
  } cases[] = {{16 * kGiB, 16}, {16 * kGiB + 1, 17}, {0, 0}, {1, 1}, {kGiB - 1, 1}};
  for (const auto& c : cases) {
    fake.totalPhysical = c.bytes;
    EXPECT_EQ(tqHardwareInfoHelper::GetPhysicalMemoryGB(), c.gb) << c.bytes;
  }
}

TEST_F(Memory, FailureAndTheRealSystem) {
  misc::detail::SetMemoryStatusSource(&NoMemory);
  EXPECT_TQ_THROW(tqSystemMemoryInfo(), misc::tqException, 0,
                  "misc::tqSystemMemoryInfo::tqSystemMemoryInfo: GlobalMemoryStatusEx call failed!");
  misc::detail::SetMemoryStatusSource(nullptr);
  const tqSystemMemoryInfo real;
  EXPECT_GT(real.GetTotalPhysical(1), 0u);
  EXPECT_LE(real.GetAvailablePhysical(1), real.GetTotalPhysical(1));
  EXPECT_LE(real.GetMemoryLoad(), 100u);
  EXPECT_LE(real.GetAvailableVirtual(1), real.GetTotalVirtual(1));
  EXPECT_GT(tqHardwareInfoHelper::GetPhysicalMemoryGB(), 0u);
}

std::uint32_t ThirtyTwo() { return 32; }

TEST(HardwareInfo, ProcessorsBrandAndFma) {
  EXPECT_EQ(tqHardwareInfoHelper::GetNumberOfProcessors(), std::thread::hardware_concurrency());
  misc::detail::SetProcessorCountSource(&ThirtyTwo);
  EXPECT_EQ(tqHardwareInfoHelper::GetNumberOfProcessors(), 32u);
  // There is no fixture to do this here. The check above is an EXPECT, so a mismatch still gets to
  // this line.
  misc::detail::SetProcessorCountSource(nullptr);

  const misc::tqstring brand = tqHardwareInfoHelper::GetCPUBrand();
  // The brand may be empty, and front() and back() must not be called then.
  if (!brand.empty()) {
    EXPECT_NE(brand.front(), u' ');
    EXPECT_NE(brand.back(), u' ');
    EXPECT_EQ(brand.find(u'\0'), misc::tqstring::npos);
  }
  const misc::tqstring fma = tqHardwareInfoHelper::GetFMA3Status();
  EXPECT_TRUE(fma == u"enabled" || fma == u"disabled") << fma;
}

// Runs f on a new thread, which starts at the creator's priority.
template <class F>
void OnThread(F f) {
  // The join ends the thread before the test goes on, so its failures are recorded in time. An
  // ASSERT in f leaves just f, not the test.
  std::thread t(f);
  t.join();
}

TEST(ThreadPriorityGuard, LowersForTheScopeAndRestores) {
  OnThread([] {
    ASSERT_EQ(tp::GetThreadPriorityLevel(), 0);
    {
      misc::tqThreadPriorityGuard guard(true);
      EXPECT_EQ(tp::GetThreadPriorityLevel(), -1);
    }
    // Raising it back needs privilege; without it the restore is skipped.
    const int after = tp::GetThreadPriorityLevel();
    if (::geteuid() == 0) {
      EXPECT_EQ(after, 0);
    } else {
      EXPECT_TRUE(after == 0 || after == -1) << after;
    }
  });
  OnThread([] {
    { misc::tqThreadPriorityGuard guard(false); }
    EXPECT_EQ(tp::GetThreadPriorityLevel(), 0);
    ASSERT_EQ(tp::SetThreadPriorityLevel(-2), tp::PriorityChange::Done);
    {
      // The guard must not raise a thread that is already lower: -2 stays -2 and does not become
      // -1.
      misc::tqThreadPriorityGuard guard(true);
      EXPECT_EQ(tp::GetThreadPriorityLevel(), -2) << "already below normal";
    }
    EXPECT_EQ(tp::GetThreadPriorityLevel(), -2);
  });
  OnThread([] {
    misc::LowerCurrentThreadPriority();
    EXPECT_EQ(tp::GetThreadPriorityLevel(), -1);
    // A second call changes nothing; the level does not sink a step further to -2.
    misc::LowerCurrentThreadPriority();
    EXPECT_EQ(tp::GetThreadPriorityLevel(), -1);
    EXPECT_EQ(tp::SetThreadPriorityLevel(7), tp::PriorityChange::Failed);
  });
}

}  // namespace
