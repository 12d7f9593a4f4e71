#include "runtime/fault_ahead.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/large_buffer.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Faulting in leaves the block as it was: bytes written before stay, every
// other stays zero. (Nothing writes the block while the threads touch it:
// the owner lets them go first.)
TEST(FaultAhead, KeepsTheBlocksContents) {
  tq::platform::LargeBuffer memory(24 * kMiB + 123);
  auto* block = static_cast<unsigned char*>(memory.data());
  for (std::size_t i = 0; i < memory.size(); i += 1000) block[i] = static_cast<unsigned char>(1 + i % 251);
  { const tq::detail::FaultAhead ahead(block, memory.size(), 4); }
  for (std::size_t i = 0; i < memory.size(); ++i)
    ASSERT_EQ(block[i], i % 1000 == 0 ? 1 + i % 251 : 0) << "at " << i;
}

// Gone at once, it lets go of the block: the block can be unmapped right
// after (a thread still touching it would crash the test).
TEST(FaultAhead, LetsGoOfTheBlockWhenGone) {
  for (int round = 0; round < 10; ++round) {
    tq::platform::LargeBuffer memory(256 * kMiB);
    const tq::detail::FaultAhead ahead(memory.data(), memory.size(), 4);
  }
  // No threads, no block: nothing happens.
  tq::platform::LargeBuffer memory(4 * kMiB);
  const tq::detail::FaultAhead none(memory.data(), memory.size(), 0);
  const tq::detail::FaultAhead nothing(nullptr, 4 * kMiB, 4);
}

}  // namespace
