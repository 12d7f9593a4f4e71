// A fresh temporary folder per test, and raw file bytes in and out.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runtime/tqstring.h"
#include "tests/support/tq_test.h"

namespace tqtest {

class FileTest : public ::testing::Test {
 protected:
  // Runs before each test body, so a test starts in an empty folder and cannot see files of
  // another.
  void SetUp() override { dir = MakeTempDir("files"); }

  std::string Native(const std::string& name) const { return dir + "/" + name; }
  misc::tqstring Path(const std::string& name) const { return U(Native(name).c_str()); }
  // Ends in a slash, so a file name can be appended directly.
  misc::tqstring Dir() const { return U((dir + "/").c_str()); }

  // Binary mode keeps CR, LF and NUL bytes as given; trunc replaces the former content.
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Native(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string ReadBytes(const std::string& name) const { return ReadFile(Native(name)); }

  std::string dir;
};

}  // namespace tqtest
