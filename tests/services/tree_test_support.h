// A fresh temporary tree per test, with helpers for folders, links and a
// folder too deep to be opened by its path.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/services/file_test_support.h"

namespace tqtest {

class TreeTest : public FileTest {
 protected:
  void TearDown() override {
    if (!deepBase.empty()) RemoveDeep();
  }

  void MakeDir(const std::string& name) const { ASSERT_EQ(::mkdir(Native(name).c_str(), 0755), 0) << name; }
  void Link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(::symlink(target.c_str(), Native(name).c_str()), 0) << name;
  }
  bool Exists(const std::string& name) const {
    struct stat st;
    return ::lstat(Native(name).c_str(), &st) == 0;
  }
  bool IsLink(const std::string& name) const {
    struct stat st;
    return ::lstat(Native(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  std::string LinkText(const std::string& name) const {
    char buf[4096];
    const ssize_t n = ::readlink(Native(name).c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
  }

  // A chain of folders below `name` whose full path is longer than the
  // system takes (made and removed relative to each folder): listing it by
  // path fails, whoever runs the test.
  void MakeDeep(const std::string& name) {
    deepBase = name;
    int fd = ::open(Native(name).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDeepLevels; ++i) {
      ASSERT_EQ(::mkdirat(fd, DeepName().c_str(), 0755), 0);
      const int next = ::openat(fd, DeepName().c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      ASSERT_GE(next, 0);
      fd = next;
    }
    ::close(::openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644));
    ::close(fd);
  }

 private:
  static constexpr int kDeepLevels = 20;
  static std::string DeepName() { return std::string(240, 'd'); }

  void RemoveDeep() {
    int fds[kDeepLevels + 1];
    fds[0] = ::open(Native(deepBase).c_str(), O_RDONLY | O_DIRECTORY);
    if (fds[0] < 0) return;
    int depth = 0;
    while (depth < kDeepLevels) {
      const int next = ::openat(fds[depth], DeepName().c_str(), O_RDONLY | O_DIRECTORY);
      if (next < 0) break;
      fds[++depth] = next;
    }
    ::unlinkat(fds[depth], "leaf.txt", 0);
    for (; depth > 0; --depth) {
      ::close(fds[depth]);
      ::unlinkat(fds[depth - 1], DeepName().c_str(), AT_REMOVEDIR);
    }
    ::close(fds[0]);
  }

  std::string deepBase;
};

}  // namespace tqtest
