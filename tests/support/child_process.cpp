/*
 * Forks children with a known fate: one exits and is reaped at once, the other blocks on a pipe
 * until its owner closes the write end.
 */
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tqtest {

pid_t ReapedChildId() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return pid;
}

WaitingChild::WaitingChild() {
  int hold[2];
  if (::pipe(hold) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  pid_ = ::fork();
  // The child first closes its own write end; while it held one, read() could never report the end
  // of the data.
  if (pid_ == 0) {
    ::close(hold[1]);
    char c;
    ::_exit(::read(hold[0], &c, 1) == 0 ? 0 : 1);
  }
  ::close(hold[0]);
  release_ = hold[1];
  EXPECT_GT(pid_, 0) << "fork failed";
}

WaitingChild::~WaitingChild() {
  // Closing has to come before waitpid(), or parent and child would wait for each other.
  if (release_ >= 0) ::close(release_);
  if (pid_ <= 0) return;
  int status = 0;
  EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the waiting child ended early";
}

}  // namespace tqtest
