/*
 * Checks that the two do-nothing progress handlers accept whatever they are told without reporting
 * a cancel, and that the interface's own SetObjectType and SetCount have no effect. The handlers
 * are used through base pointers, as a caller would hold them.
 */
#include "services/progress/update_handler.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

TEST(UpdateHandler, DoNothingHandlersNeverCancel) {
  // Includes values outside 0 to 1 and a NaN, which must not cause a cancel either.
  const double values[] = {0.0, 0.5, 1.0, -3.0, 250.0, std::numeric_limits<double>::quiet_NaN()};
  std::unique_ptr<interact::tqUpdateHandlerBase> empty(new interact::tqUpdateHandlerEmpty());
  std::unique_ptr<interact::tqUpdateHandlerInterface> generic(new interact::tqUpdateHandlerGeneric());
  for (double v : values) {
    empty->SetProgress(v);
    generic->SetProgress(v);
    generic->SetProgressValue(v);
    EXPECT_FALSE(empty->IsCancelled()) << "after " << v;
    EXPECT_FALSE(generic->IsCancelled()) << "after " << v;
  }
  interact::tqUpdateHandlerOperationReport report;
  report.localPercent = 42;
  generic->ReportOperation(report, false);
  generic->SetObjectType(7);
  generic->SetCount(1000);
  EXPECT_FALSE(generic->IsCancelled());
}

// A sink that gives only the pure operations keeps the defaults of the rest.
class MinimalSink : public interact::tqUpdateHandlerInterface {
 public:
  void ReportOperation(const interact::tqUpdateHandlerOperationReport&, bool) override { ++calls; }
  void SetProgress(double) override { ++calls; }
  void SetProgressValue(const double&) override { ++calls; }
  // Counts as well, so a default that called this or another overridden method would show up in
  // calls.
  bool IsCancelled() override { return ++calls > 0; }
  int calls = 0;
};

TEST(UpdateHandler, SinkObjectTypeAndCountDoNothingUnlessOverridden) {
  MinimalSink sink;
  // Called through the interface to reach its own versions of the two methods, which MinimalSink
  // leaves alone.
  interact::tqUpdateHandlerInterface& base = sink;
  base.SetObjectType(3);
  base.SetCount(5);
  EXPECT_EQ(sink.calls, 0);
}

}  // namespace
