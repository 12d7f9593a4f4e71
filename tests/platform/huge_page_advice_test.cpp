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

}  // namespace
