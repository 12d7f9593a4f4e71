// A machine folder in a fresh temporary folder, with helpers to create files
// and to run a test from another working folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/tqstring.h"
#include "tests/support/tq_test.h"

namespace tqtest {

class MachineFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeTempDir("plugin");
    std::filesystem::create_directories(root + "/m");
  }

  // Native path below the temporary root.
  std::string Native(const std::string& relative) const { return root + "/" + relative; }
  misc::tqstring Path(const std::string& relative) const { return U(Native(relative).c_str()); }
  // The machine folder as the streams hold it: ending in the delimiter.
  misc::tqstring MachineDir() const { return Path("m/"); }

  void Touch(const std::string& relative, const std::string& bytes = "x") const {
    std::filesystem::create_directories(std::filesystem::path(Native(relative)).parent_path());
    std::ofstream out(Native(relative), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string root;
};

// Changes the working folder for one scope.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(previous); }

 private:
  std::filesystem::path previous;
};

}  // namespace tqtest
