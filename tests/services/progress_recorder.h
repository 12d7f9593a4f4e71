// Recording progress handlers for the progress tests: every call that
// arrives, in order, with its value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/progress/update_handler.h"

namespace tqtest {

struct ProgressCall {
  std::string what;  // "IsCancelled", "SetProgress", "ReportOperation", "SetObjectType", "SetCount"
  double value = 0.0;
  interact::tqUpdateHandlerOperationReport report{};
};

// What both recorders keep and answer.
struct CallLog {
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c.what);
    return names;
  }
  std::vector<double> Progress() const {
    std::vector<double> values;
    for (const auto& c : calls)
      if (c.what == "SetProgress") values.push_back(c.value);
    return values;
  }
  bool cancel = false;
  std::vector<ProgressCall> calls;
};

// The caller's handler.
class RecordingHandler : public interact::tqUpdateHandlerBase, public CallLog {
 public:
  void SetProgress(double value) override { calls.push_back({"SetProgress", value, {}}); }
  bool IsCancelled() override {
    calls.push_back({"IsCancelled", 0.0, {}});
    return cancel;
  }
};

// The sink of a tree.
class RecordingSink : public interact::tqUpdateHandlerInterface, public CallLog {
 public:
  void ReportOperation(const interact::tqUpdateHandlerOperationReport& report, bool flag) override {
    calls.push_back({"ReportOperation", flag ? 1.0 : 0.0, report});
  }
  void SetProgress(double percent) override { calls.push_back({"SetProgress", percent, {}}); }
  void SetProgressValue(const double& percent) override {
    calls.push_back({"SetProgressValue", percent, {}});
  }
  bool IsCancelled() override {
    calls.push_back({"IsCancelled", 0.0, {}});
    return cancel;
  }
  void SetObjectType(int objectType) override { calls.push_back({"SetObjectType", double(objectType), {}}); }
  void SetCount(std::uint64_t count) override { calls.push_back({"SetCount", double(count), {}}); }
};

}  // namespace tqtest
