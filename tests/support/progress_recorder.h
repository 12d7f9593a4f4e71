// Recording progress handlers for the tests: every call that arrives, in
// order, with its value, and a cancel answer on demand.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "services/progress/update_handler.h"

namespace tqtest {

struct ProgressCall {
  std::string what;  // "IsCancelled", "SetProgress", "SetProgressValue", "ReportOperation", ...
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
  // The SetProgress values in order.
  std::vector<double> Progress() const {
    std::vector<double> values;
    for (const auto& c : calls)
      if (c.what == "SetProgress") values.push_back(c.value);
    return values;
  }
  int Queries() const {
    int n = 0;
    for (const auto& c : calls) n += c.what == "IsCancelled";
    return n;
  }

  // A query answers true when cancel is set, from query cancelFromQuery on
  // (counted from 1), or while the last progress value is above cancelAbove.
  bool cancel = false;
  int cancelFromQuery = 0;
  double cancelAbove = std::numeric_limits<double>::infinity();
  std::vector<ProgressCall> calls;

 protected:
  void Record(const char* what, double value) { calls.push_back({what, value, {}}); }
  bool AnswerQuery() {
    calls.push_back({"IsCancelled", 0.0, {}});
    if (cancel || (cancelFromQuery > 0 && Queries() >= cancelFromQuery)) return true;
    const std::vector<double> values = Progress();
    return !values.empty() && values.back() > cancelAbove;
  }
};

// The caller's handler.
class RecordingHandler : public interact::tqUpdateHandlerBase, public CallLog {
 public:
  void SetProgress(double value) override { Record("SetProgress", value); }
  bool IsCancelled() override { return AnswerQuery(); }
};

// The sink of a tree.
class RecordingSink : public interact::tqUpdateHandlerInterface, public CallLog {
 public:
  void ReportOperation(const interact::tqUpdateHandlerOperationReport& report, bool flag) override {
    calls.push_back({"ReportOperation", flag ? 1.0 : 0.0, report});
  }
  void SetProgress(double percent) override { Record("SetProgress", percent); }
  void SetProgressValue(const double& percent) override { Record("SetProgressValue", percent); }
  bool IsCancelled() override { return AnswerQuery(); }
  void SetObjectType(int objectType) override { Record("SetObjectType", double(objectType)); }
  void SetCount(std::uint64_t count) override { Record("SetCount", double(count)); }
};

}  // namespace tqtest
