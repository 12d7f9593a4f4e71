#include "platform/processor_load.h"

#include <gtest/gtest.h>

#include "platform/system_info.h"

namespace {

using tq::platform::IdleProcessors;

// The caller's own running threads are no load to it: however many it says
// run, the processors but its own calling thread's are idle to it; what
// others run may only take processors away.
TEST(ProcessorLoad, TheCallersOwnThreadsAreNotLoad) {
  const int processors = static_cast<int>(tq::platform::ProcessorCount());
  EXPECT_EQ(IdleProcessors(1 << 20), processors - 1);
  for (int own : {0, 1, 4}) {
    const int idle = IdleProcessors(own);
    EXPECT_GE(idle, 0) << own << " own threads";
    EXPECT_LE(idle, processors - 1) << own << " own threads";
  }
}

}  // namespace
