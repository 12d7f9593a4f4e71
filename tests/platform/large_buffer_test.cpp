/*
 * Checks that a large buffer starts zeroed on a 4096-byte boundary, can be written to its last
 * byte, and hands its memory over when moved.
 */
#include "platform/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using tq::platform::LargeBuffer;

TEST(LargeBuffer, ZeroedAlignedAndMovable) {
  for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, (std::size_t{2} << 20) + 3,
                            std::size_t{9} << 20}) {
    LargeBuffer b(bytes);
    EXPECT_EQ(b.size(), bytes);
    // An empty buffer has to report its size, while its pointer is left open.
    if (bytes == 0) continue;
    ASSERT_NE(b.data(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % 4096, 0u) << bytes;
    const auto* p = static_cast<const unsigned char*>(b.data());
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[bytes - 1], 0);
    std::memset(b.data(), 0xAB, bytes);  // the whole size is writable
    LargeBuffer moved(std::move(b));
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(static_cast<const unsigned char*>(moved.data())[bytes - 1], 0xAB);
    // The target owns 16 bytes already, so the assignment has to replace memory and not just fill
    // an empty buffer.
    LargeBuffer other(16);
    other = std::move(moved);
    EXPECT_EQ(other.size(), bytes);
  }
}

}  // namespace
