/*
 * Checks that a process id counts as gone only when no process has it.
 */
#include "platform/process_info.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/support/child_process.h"

namespace {

using tq::platform::ProcessIsGone;

TEST(ProcessInfo, OnlyAnIdNoProcessHasIsGone) {
  const tqtest::WaitingChild waiting;
  // For kill, 0 and negative ids stand for groups of processes and not for one, so they must not
  // be reported as gone.
  const struct {
    const char* what;
    std::int32_t pid;
    bool gone;
  } cases[] = {
      {"this process", tq::platform::ProcessId(), false},
      {"a waiting child", waiting.Id(), false},
      {"a reaped child", tqtest::ReapedChildId(), true},
      {"init", 1, false},
      {"0, the process group", 0, false},
      {"-1, every process", -1, false},
      {"the lowest id", INT_MIN, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProcessIsGone(c.pid), c.gone) << c.what << " (" << c.pid << ")";
}

}  // namespace
