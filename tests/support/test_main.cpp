// Test runner: every test program runs with its own temporary root, and the
// registry of our own points into it, so no test touches a person's settings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A process started by a test process (a death-test child runs this main
  // again) makes its root inside its parent's: such children often end
  // without coming back here, and the parent's clean-up then removes theirs.
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (const char* parent = getenv("TQ_TEST_TMP")) {
    std::error_code ec;
    if (std::filesystem::is_directory(parent, ec)) base = parent;
  }
  std::string tmpl = (base / "tqtest-XXXXXX").string();
  const char* dir = mkdtemp(tmpl.data());
  if (dir == nullptr) return 2;
  setenv("TQ_TEST_TMP", dir, 1);
  if (getenv("TQ_REGISTRY_ROOT") == nullptr) {
    const std::string reg = std::string(dir) + "/registry";
    std::filesystem::create_directories(reg);
    setenv("TQ_REGISTRY_ROOT", reg.c_str(), 1);
  }
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
