/*
 * Checks the path of a progress value from a sub-operation's handler to the caller's own handler.
 * The handler maps its 0 to 1 onto its part of the whole, the scope's tree reports the result, and
 * an adapter passes it on as a percentage. Each of the three stages asks the caller about
 * cancellation first, and a yes becomes an exception. The scope has to live longer than the
 * handlers made from it.
 */
#include "services/progress/progress_scope.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/exception.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/tq_test.h"

namespace {

using interact::CreateSubOperationHandler;
using interact::ForwardToBase;
using interact::tqUpdateHandlerBase;
using tqtest::U;
using Strings = std::vector<std::string>;
using Handler = misc::tqAutoPointer<tqUpdateHandlerBase>;

class ProgressScope : public ::testing::Test {
 protected:
  // The caller pointer owns the recorder; rec is a plain view for reading the calls.
  tqtest::RecordingHandler* rec = new tqtest::RecordingHandler();
  Handler caller{rec};
};

TEST_F(ProgressScope, SubOperationDeliversOverallPercent) {
  ForwardToBase scope(caller);
  EXPECT_TRUE(rec->calls.empty()) << "building the scope makes no call on the handler";
  Handler h = CreateSubOperationHandler(caller, scope, U("read triangle data"), 0, 0.1, 0.75);
  EXPECT_TRUE(rec->calls.empty());

  h->SetProgress(0.5);
  // One query each comes from the handler, the tree and the adapter, before the value itself. The
  // value is 0.1 + 0.5 * (0.75 - 0.1) = 0.425, so 42.5 percent, compared with a tolerance because
  // these fractions are not exact in binary.
  ASSERT_EQ(rec->Names(), (Strings{"IsCancelled", "IsCancelled", "IsCancelled", "SetProgress"}));
  EXPECT_DOUBLE_EQ(rec->calls[3].value, 42.5);

  rec->calls.clear();
  h->SetProgress(0.505);  // below the 0.01 step: only the cancellation query
  EXPECT_EQ(rec->Names(), (Strings{"IsCancelled"}));

  rec->calls.clear();
  h->SetProgress(1.0);
  EXPECT_DOUBLE_EQ(rec->Progress().at(0), 75.0);
  EXPECT_FALSE(h->IsCancelled());
}

TEST_F(ProgressScope, HalfwayThroughTheMiddleHalfIsFiftyPercent) {
  ForwardToBase scope(caller);
  Handler h = CreateSubOperationHandler(caller, scope, U("x"), 0, 0.25, 0.75);
  h->SetProgress(0.5);
  // 0.25 + 0.5 * 0.5 is exact in binary, so 50 can be compared without a tolerance.
  EXPECT_EQ(rec->Progress(), (std::vector<double>{50.0}));
  rec->calls.clear();
  h->SetProgress(0.505);
  EXPECT_EQ(rec->Names(), (Strings{"IsCancelled"}));
}

TEST_F(ProgressScope, CancellationThrowsThenAnswersTrue) {
  ForwardToBase scope(caller);
  Handler h = CreateSubOperationHandler(caller, scope, U("read triangle data"), 0, 0.1, 0.75);
  rec->cancel = true;
  EXPECT_TQ_THROW(h->SetProgress(0.5), tqmiscException, 6000, "USER_BREAK");
  try {
    h->SetProgress(0.5);
  } catch (const tqmiscException& e) {
    EXPECT_TRUE(e.GetHistory().empty()) << "cancellation wraps nothing";
  }
  EXPECT_TRUE(rec->Progress().empty());
  // Asking the handler gives an answer, while reporting through it throws.
  EXPECT_TRUE(h->IsCancelled());
  rec->cancel = false;
  // Cancellation is not remembered: the handler asks the caller again and follows the new answer.
  EXPECT_FALSE(h->IsCancelled());
}

TEST_F(ProgressScope, CancellationFoundByTheTreeOrTheAdapter) {
  // The caller cancels at its second or third query: the tree's report or the
  // adapter's SetProgress throws, and nothing reaches the caller's SetProgress.
  for (int n : {2, 3}) {
    auto* raw = new tqtest::RecordingHandler();
    raw->cancelFromQuery = n;
    Handler caller2(raw);
    ForwardToBase scope(caller2);
    Handler h = CreateSubOperationHandler(caller2, scope, U("x"), 0, 0.0, 1.0);
    EXPECT_TQ_THROW(h->SetProgress(0.5), tqmiscException, 6000, "USER_BREAK");
    // The number of queries shows which stage stopped: 2 is the tree and 3 the adapter.
    EXPECT_EQ(raw->Queries(), n) << "cancel at query " << n;
    EXPECT_TRUE(raw->Progress().empty()) << "cancel at query " << n;
  }
}

TEST_F(ProgressScope, CallersOwnFailuresPassThrough) {
  class Failing : public tqUpdateHandlerBase {
   public:
    // The code differs from the 6000 of a cancellation, so the check can tell the caller's own
    // error from one made on the way.
    void SetProgress(double) override { throw tqmiscException(2149, nullptr); }
    bool IsCancelled() override {
      if (throwOnQuery) throw std::runtime_error("query failed");
      return false;
    }
    bool throwOnQuery = false;
  };
  auto* raw = new Failing();
  Handler caller2(raw);
  ForwardToBase scope(caller2);
  Handler h = CreateSubOperationHandler(caller2, scope, U("x"), 0, 0.0, 1.0);
  EXPECT_TQ_THROW(h->SetProgress(0.5), tqmiscException, 2149, "Unexpected end of output stream!");
  raw->throwOnQuery = true;
  EXPECT_THROW(h->IsCancelled(), std::runtime_error);
  // 0.9 is well past the last step, but the query comes first and its exception is the one that
  // gets out.
  EXPECT_THROW(h->SetProgress(0.9), std::runtime_error);
}

TEST_F(ProgressScope, EmptyHandlerFailsOnFirstUseNotOnBuild) {
  ForwardToBase scope{Handler()};
  // Neither the scope nor the handler touches the caller while being built, so the empty pointer
  // is noticed only at the calls below.
  Handler h = CreateSubOperationHandler(Handler(), scope, U("x"), 0, 0.0, 1.0);
  EXPECT_TQ_THROW(h->IsCancelled(), misc::tqException, 0, "Accessing TQ_NULL pointer");
  EXPECT_TQ_THROW(h->SetProgress(0.5), misc::tqException, 0, "Accessing TQ_NULL pointer");
}

TEST_F(ProgressScope, SubOperationIntervals) {
  ForwardToBase scope(caller);
  // A start beyond the end is refused, but the next check exceeds it by only 0.0000005 and passes.
  // That leaves room for rounding when callers add up their intervals.
  EXPECT_TQ_THROW(CreateSubOperationHandler(caller, scope, U("x"), 0, 0.8, 0.2), misc::tqException, 0,
                  "Invalid values for start and end of progress interval!");
  EXPECT_FALSE(CreateSubOperationHandler(caller, scope, U("x"), 0, 1.0000005, 1.0).IsNull());
}

TEST_F(ProgressScope, SameNamesGetSeparateNodes) {
  ForwardToBase scope(caller);
  Handler a = CreateSubOperationHandler(caller, scope, U("finish mesh"), 0, 0.0, 0.5);
  Handler b = CreateSubOperationHandler(caller, scope, U("finish mesh"), 0, 0.5, 1.0);
  // The nodes sit directly under the root, side by side, although their names are equal.
  const auto children = scope.GetManager()->GetTree()->GetRoot()->GetChildren();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]->GetName(), U("finish mesh"));
  EXPECT_EQ(children[1]->GetName(), U("finish mesh"));
  EXPECT_NE(children[0].Get(), children[1].Get());
  // Both report into one scope.
  a->SetProgress(1.0);
  b->SetProgress(1.0);
  // Each handler fills its own half: the end of the first is 50 percent and the end of the second
  // is 100.
  EXPECT_EQ(rec->Progress(), (std::vector<double>{50.0, 100.0}));
}

TEST_F(ProgressScope, RegisteredOperationReportsItsOwnPercentFirst) {
  ForwardToBase scope(caller);
  // Registering the handler's name is what adds the separate report; other tests use unregistered
  // names and get only the overall percent.
  scope.GetManager()->GetOperations().RegisterOperation(U("weld"), {1, 2});
  Handler h = CreateSubOperationHandler(caller, scope, U("weld"), 0, 0.75, 1.0);
  h->SetProgress(0.5);
  // The adapter turns the operation's report into a SetProgress of its own, with a query before
  // it, so two values arrive. The first is the local 50. The second is 0.75 + 0.5 * 0.25 = 0.875,
  // or 87.5 overall.
  ASSERT_EQ(rec->Names(), (Strings{"IsCancelled", "IsCancelled", "IsCancelled", "SetProgress", "IsCancelled",
                                   "SetProgress"}));
  EXPECT_EQ(rec->calls[3].value, 50.0) << "the operation's own percent";
  EXPECT_DOUBLE_EQ(rec->calls[5].value, 87.5) << "then the overall percent";
}

TEST_F(ProgressScope, SinkAdapterForwardsEveryForm) {
  ForwardToBase::ForwardToBaseImpl sink(caller);
  sink.SetProgressValue(12.5);
  interact::tqUpdateHandlerOperationReport report;
  // The caller's handler has no call for operation reports, so only the local percent gets
  // through, as 33.0. Object type and count add nothing to the recorded progress.
  report.localPercent = 33;
  sink.ReportOperation(report, true);
  sink.SetObjectType(1);
  sink.SetCount(2);
  EXPECT_EQ(rec->Progress(), (std::vector<double>{12.5, 33.0}));
  EXPECT_FALSE(sink.IsCancelled());
  rec->cancel = true;
  EXPECT_TRUE(sink.IsCancelled());
  EXPECT_TQ_THROW(sink.SetProgress(1.0), tqmiscException, 6000, "USER_BREAK");
}

#ifndef NDEBUG
// The kept handler is still alive when the scope ends, which must stop the process with a message
// containing "outlived". The test exists only in builds without NDEBUG, where assertions are
// active.
TEST_F(ProgressScope, HandlerOutlivingItsScopeIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Handler kept;
        {
          ForwardToBase scope(caller);
          kept = CreateSubOperationHandler(caller, scope, U("x"), 0, 0.0, 1.0);
        }
      },
      "outlived");
}
#endif

}  // namespace
