/*
 * Forks helper children for tests and steers the long-lived ones through pipes. The parent keeps
 * the write end, and closing it is the signal to finish, which the child sees as end of file or a
 * hang-up. Children leave by _exit, so they skip the exit handlers and static destructors copied
 * from the test process.
 */
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/exception.h"
#include "runtime/tqstring.h"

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
  if (pid_ == 0) {
    ::close(hold[1]);
    // Blocks while the parent holds its end; a return of 0 is end of file.
    char c;
    ::_exit(::read(hold[0], &c, 1) == 0 ? 0 : 1);
  }
  ::close(hold[0]);
  release_ = hold[1];
  EXPECT_GT(pid_, 0) << "fork failed";
}

WaitingChild::~WaitingChild() {
  if (release_ >= 0) ::close(release_);
  // With pid_ at -1, waitpid would wait for any child of the test.
  if (pid_ <= 0) return;
  int status = 0;
  EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the waiting child ended early";
}

RepeatingChild::RepeatingChild(const std::function<void(unsigned long)>& step) {
  int stop[2], report[2];
  if (::pipe(stop) != 0 || ::pipe(report) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(stop[1]);
    ::close(report[0]);
    unsigned long done = 0;
    try {
      for (;;) {
        step(done++);
        // Sent once, after step(0); the constructor's read waits for this byte, or gets end of
        // file if the step threw.
        if (done == 1 && ::write(report[1], "s", 1) != 1) ::_exit(2);
        pollfd p{stop[0], POLLIN, 0};
        if (::poll(&p, 1, 0) != 0) break;  // the parent closed its end
      }
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(::write(report[1], &done, sizeof done) == sizeof done ? 0 : 2);
  }
  ::close(stop[0]);
  ::close(report[1]);
  stop_ = stop[1];
  report_ = report[0];
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed";
    return;
  }
  char started = 0;
  EXPECT_EQ(::read(report_, &started, 1), 1) << "the child failed its first step";
}

unsigned long RepeatingChild::Stop() {
  // Close before reading: the child writes its count only after it sees the hang-up.
  if (stop_ >= 0) ::close(stop_);
  stop_ = -1;
  if (pid_ > 0) {
    unsigned long done = 0;
    // A child whose step threw writes no count, so steps_ stays 0.
    if (::read(report_, &done, sizeof done) == sizeof done) steps_ = done;
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a step failed in the child";
    pid_ = -1;
  }
  if (report_ >= 0) ::close(report_);
  report_ = -1;
  return steps_;
}

void ExitWithOutcome(const std::function<std::string()>& body) {
  std::string failure;
  try {
    failure = body();
  } catch (const misc::tqException& e) {
    failure = "exception: " + std::string(misc::tqstring(e.GetErrorMessage()));
  } catch (...) {
    failure = "unknown exception";
  }
  std::fprintf(stderr, "%s\n", failure.empty() ? "ok" : failure.c_str());
  // _Exit need not flush streams, so flush first.
  std::fflush(stderr);
  std::_Exit(failure.empty() ? 0 : 1);
}

}  // namespace tqtest
