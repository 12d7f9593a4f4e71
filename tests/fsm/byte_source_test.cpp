/*
 * Checks that byte and block reads deliver the same data from a C file and a C++ stream, although
 * their block counts use different units.
 */
#include "fsm/byte_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

TEST(ByteSource, FilesAndStreamsAnswerBytesThenEnd) {
  const std::string bytes("\xFF\x01\x02\x03\x04", 5);
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  std::istringstream in(bytes);

  // 0xFF must arrive as 255; as a signed char it could be taken for EOF.
  EXPECT_EQ(misc::ReadByte(f), 0xFF);
  EXPECT_EQ(misc::ReadByte(in), 0xFF);
  char block[8] = {};
  EXPECT_EQ(misc::ReadBlock(block, 2, 3, f), 2u);   // items: two whole pairs of the four bytes
  EXPECT_EQ(misc::ReadBlock(block, 2, 3, in), 4u);  // characters
  EXPECT_EQ(std::string(block, 4), std::string("\x01\x02\x03\x04", 4));
  EXPECT_EQ(misc::ReadByte(f), EOF);
  EXPECT_EQ(misc::ReadByte(in), EOF);
  std::fclose(f);
}
