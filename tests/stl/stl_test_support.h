// A progress handler for the reader tests that records or cancels; the STL
// bytes come from tests/support/stl_bytes.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "services/progress/update_handler.h"
#include "tests/support/stl_bytes.h"

namespace tqtest {

// Records progress; cancels once a progress value above cancelAbove arrived.
class StlHandler : public interact::tqUpdateHandlerBase {
 public:
  void SetProgress(double value) override { progress.push_back(value); }
  bool IsCancelled() override {
    ++queries;
    return cancelAtOnce || (!progress.empty() && progress.back() > cancelAbove);
  }
  bool cancelAtOnce = false;
  double cancelAbove = 1e9;
  int queries = 0;
  std::vector<double> progress;
};

}  // namespace tqtest
