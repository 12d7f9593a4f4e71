// Processes for tests that need a process id that is alive or gone, or
// another process at work beside the test.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace tqtest {

// The id of a child that has exited and been reaped.
pid_t ReapedChildId();

// A child that waits until this object is destroyed, then exits with 0.
class WaitingChild {
 public:
  WaitingChild();
  WaitingChild(const WaitingChild&) = delete;
  WaitingChild& operator=(const WaitingChild&) = delete;
  ~WaitingChild();
  pid_t Id() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;  // the child exits when this end closes
};

// A child that runs step(0), step(1), ... until Stop or the destructor; the
// constructor returns once step(0) is done. A step that throws ends the child
// with a failure, which Stop reports.
class RepeatingChild {
 public:
  explicit RepeatingChild(const std::function<void(unsigned long)>& step);
  RepeatingChild(const RepeatingChild&) = delete;
  RepeatingChild& operator=(const RepeatingChild&) = delete;
  ~RepeatingChild() { Stop(); }
  // Ends the child after its current step; answers the steps it finished.
  unsigned long Stop();

 private:
  pid_t pid_ = -1;
  int stop_ = -1;    // the child stops when this end closes
  int report_ = -1;  // the child's start, then its step count
  unsigned long steps_ = 0;
};

// For a death test's child: runs body (which answers what failed, empty for
// nothing), prints "ok" or the failure (an exception's message where one
// left body) to standard error and exits with 0 or 1.
[[noreturn]] void ExitWithOutcome(const std::function<std::string()>& body);

}  // namespace tqtest
