// Processes for tests that need a process id that is alive or gone.
#pragma once

#include <sys/types.h>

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

}  // namespace tqtest
