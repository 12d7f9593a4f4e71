#include "platform/huge_page_advice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Advice over blocks of every placement leaves them readable, writable and
// unchanged, including the bytes around a block smaller than a huge page.
TEST(HugePageAdvice, KeepsContentsOfAnyBlock) {
  const std::size_t huge = std::size_t{2} << 20;
  std::vector<unsigned char> memory(3 * huge + 4096, 0x5A);
  for (std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, huge / 2}) {
    for (std::size_t bytes : {std::size_t{0}, std::size_t{100}, huge - 1, huge, 2 * huge + 7}) {
      tq::platform::AdviseHugePages(memory.data() + offset, bytes);
      std::memset(memory.data() + offset, 0x33, bytes);
      for (std::size_t i = 0; i < memory.size(); i += 4093) {
        const bool inside = i >= offset && i < offset + bytes;
        ASSERT_EQ(memory[i], inside ? 0x33 : 0x5A)
            << "offset " << offset << ", bytes " << bytes << ", at " << i;
      }
      std::memset(memory.data() + offset, 0x5A, bytes);
    }
  }
  tq::platform::AdviseHugePages(nullptr, 0);
}

// Faulting in ahead, by plan, leaves every byte as it was and moves the
// faulted mark to the end of the pieces, never past the room.
TEST(HugePageAdvice, PrefaultPlanKeepsContentsAndStaysInTheRoom) {
  const std::size_t huge = std::size_t{2} << 20;
  std::vector<unsigned char> memory(5 * huge + 4096);
  for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<unsigned char>(i * 7);
  const std::size_t room = 4 * huge + 100;  // the rest of the vector is outside the block
  std::size_t done = 0;
  int plans = 0;
  while (done < room) {
    const std::size_t before = done;
    const tq::platform::PrefaultPlan plan(memory.data(), room, done, room, 0, 3);
    ASSERT_GT(done, before);
    ASSERT_LE(done, room);
    for (int part = 0; part < 5; ++part) plan.Fault(part);  // parts 3 and 4 beyond the pieces
    ASSERT_LE(++plans, 3);
  }
  EXPECT_EQ(done, room);
  // Enough faulted already: no plan, nothing moves.
  const tq::platform::PrefaultPlan none(memory.data(), room, done, room, 0, 3);
  none.Fault(0);
  EXPECT_EQ(done, room);
  // Bytes the team writes meanwhile are skipped: the pieces start past them.
  std::size_t skipped = huge / 2;
  const tq::platform::PrefaultPlan past(memory.data(), room, skipped, room, 2 * huge + 5, 1);
  past.Fault(0);
  EXPECT_GT(skipped, 2 * huge + 5);
  EXPECT_LE(skipped, 3 * huge + 5);
  for (std::size_t i = 0; i < memory.size(); ++i)
    ASSERT_EQ(memory[i], static_cast<unsigned char>(i * 7)) << "at " << i;
  tq::platform::PrefaultForWriting(nullptr, 0);
}

}  // namespace
