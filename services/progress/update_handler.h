// Progress handler interfaces.
//
// interact::tqUpdateHandlerBase is what a caller hands a long operation: it
// takes progress values and answers whether the operation is to stop.
// interact::tqUpdateHandlerInterface is the sink an operation tree reports to.
// A handler never throws the cancellation itself: whoever learns from
// IsCancelled that the operation is to stop throws tqmiscException 6000
// ("USER_BREAK"), built without a previous exception.
#pragma once

#include <cstdint>

namespace interact {

class tqUpdateHandlerBase {
 public:
  virtual ~tqUpdateHandlerBase();
  virtual void SetProgress(double value) = 0;
  // True when the operation is to stop.
  virtual bool IsCancelled() = 0;
};

// Stands in wherever a caller gives no handler.
class tqUpdateHandlerEmpty : public tqUpdateHandlerBase {
 public:
  ~tqUpdateHandlerEmpty() override;
  void SetProgress(double value) override;
  bool IsCancelled() override;
};

// What an operation tree tells its sink about a registered operation.
struct tqUpdateHandlerOperationReport {
  std::int32_t objectType = 0;
  std::uint64_t steps = 0;  // 0: the operation counts no steps
  std::uint64_t currentStep = 0;
  std::int32_t operation = 0;
  std::int32_t localPercent = 0;  // own progress x 100, cut toward zero
};

// The sink of an operation tree.
class tqUpdateHandlerInterface {
 public:
  virtual void ReportOperation(const tqUpdateHandlerOperationReport& report, bool flag) = 0;
  // Overall progress of the whole tree, in percent (0 to 100).
  virtual void SetProgress(double percent) = 0;
  virtual void SetProgressValue(const double& percent) = 0;
  virtual bool IsCancelled() = 0;
  virtual void SetObjectType(int objectType);
  virtual void SetCount(std::uint64_t count);
  virtual ~tqUpdateHandlerInterface();
};

// A sink that ignores everything and never cancels.
class tqUpdateHandlerGeneric : public tqUpdateHandlerInterface {
 public:
  void ReportOperation(const tqUpdateHandlerOperationReport& report, bool flag) override;
  void SetProgress(double percent) override;
  void SetProgressValue(const double& percent) override;
  bool IsCancelled() override;
  void SetObjectType(int objectType) override;
  void SetCount(std::uint64_t count) override;
  ~tqUpdateHandlerGeneric() override;
};

}  // namespace interact
