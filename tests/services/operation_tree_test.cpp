/*
 * Checks the operation tree that stands between progress handlers and a sink, along with its
 * number conversion and the map of registered operations. A recording sink notes each call, so the
 * tests can compare the exact order: a report first asks whether the user cancelled, then sends
 * the operation's own record if it is registered, and last the overall percent. Entering and
 * leaving operations moves a current node along a path that starts at the root. Reports run under
 * a lock, which has to be free again after an exception.
 */
#include "services/progress/operation_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

#include "runtime/exception.h"
#include "services/progress/operation_map.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/tq_test.h"

namespace {

using interact::tqUpdateHandlerOperationInfo;
using interact::tqUpdateHandlerOperationTree;
using interact::tqUpdateHandlerProgress;
using tqtest::U;

class OperationTree : public ::testing::Test {
 protected:
  // The sink pointer owns the recorder, and rec is only a view into it. The order of the three
  // members matters, since each is initialised from the one before it.
  tqtest::RecordingSink* rec = new tqtest::RecordingSink();
  misc::tqAutoPointer<interact::tqUpdateHandlerInterface> sink{rec};
  tqUpdateHandlerOperationTree tree{sink};
};

TEST_F(OperationTree, NewTreeHasOnlyTheRoot) {
  const auto root = tree.GetRoot();
  EXPECT_EQ(root->GetName(), U("ROOT"));
  EXPECT_TRUE(root->HasNoChildren());
  EXPECT_EQ(root->GetTree(), &tree);
  EXPECT_EQ(tree.GetCurrent(), root.Get());
  // The path includes the root, so an idle tree has length 1, not 0.
  ASSERT_EQ(tree.GetPath().size(), 1u);
  EXPECT_TRUE(rec->calls.empty()) << "building a tree makes no call on its sink";
}

TEST_F(OperationTree, AddChildKeepsDuplicatesInOrder) {
  const auto root = tree.GetRoot();
  // Names are labels, not keys. Adding "read" twice makes two nodes, kept in the order they were
  // added.
  root->AddChild(U("read"));
  root->AddChild(U("read"));
  root->AddChild(U("finish"));
  const auto children = root->GetChildren();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0]->GetName(), U("read"));
  EXPECT_EQ(children[1]->GetName(), U("read"));
  EXPECT_NE(children[0].Get(), children[1].Get());
  EXPECT_EQ(children[2]->GetName(), U("finish"));
  EXPECT_EQ(children[2]->GetTree(), &tree);
  EXPECT_FALSE(root->HasNoChildren());
}

TEST_F(OperationTree, EnterAndLeaveKeepPathAndCurrentInStep) {
  // Entering adds a child to the current node and steps down into it, so b ends up under a and the
  // path is root, a, b.
  tree.EnterOperation(U("a"));
  tree.EnterOperation(U("b"));
  auto* b = tree.GetCurrent();
  EXPECT_EQ(b->GetName(), U("b"));
  const auto rootChildren = tree.GetRoot()->GetChildren();
  ASSERT_EQ(rootChildren.size(), 1u);
  auto* a = rootChildren[0].Get();
  EXPECT_EQ(a->GetName(), U("a"));
  ASSERT_EQ(a->GetChildren().size(), 1u);
  EXPECT_EQ(a->GetChildren()[0].Get(), b);
  EXPECT_EQ(tree.GetPath().size(), 3u);

  tree.LeaveOperation();
  EXPECT_EQ(tree.GetCurrent(), a);
  EXPECT_EQ(tree.GetPath().size(), 2u);
}

TEST_F(OperationTree, UnpairedLeaveKeepsTheRoot) {
  tree.EnterOperation(U("a"));
  tree.LeaveOperation();
  tree.LeaveOperation();  // only the root is left: nothing happens
  tree.LeaveOperation();
  ASSERT_EQ(tree.GetPath().size(), 1u);
  EXPECT_EQ(tree.GetCurrent(), tree.GetRoot().Get());
  tree.EnterOperation(U("b"));  // the tree stays usable
  EXPECT_EQ(tree.GetCurrent()->GetName(), U("b"));
  // Leaving an operation only shortens the path. Node a stays in the tree, so the root has both a
  // and b as children.
  EXPECT_EQ(tree.GetRoot()->GetChildren().size(), 2u);
}

TEST_F(OperationTree, PlainReportSetsOnlyOverallPercent) {
  // A default info marks an unregistered operation, so no ReportOperation is sent and the local
  // 0.9 goes unused. Only the overall 0.42 reaches the sink, as a percentage.
  tree.Report(tqUpdateHandlerOperationInfo{}, tqUpdateHandlerProgress{0, 0.9, 0.42}, false);
  ASSERT_EQ(rec->Names(), (std::vector<std::string>{"IsCancelled", "SetProgress"}));
  EXPECT_EQ(rec->calls[1].value, 0.42 * 100.0);
}

TEST_F(OperationTree, RegisteredReportCarriesItsRecord) {
  tqUpdateHandlerOperationInfo info;
  info.operation = 3;
  info.objectType = 7;
  info.steps = 5;
  info.start = 0.25;
  info.end = 0.75;
  // The progress holds the step, the local part and the overall part. The local 0.999 becomes 99.9
  // and is cut to 99, not rounded to 100, while the overall 0.5 is sent as 50.
  tree.Report(info, tqUpdateHandlerProgress{2, 0.999, 0.5}, false);
  ASSERT_EQ(rec->Names(), (std::vector<std::string>{"IsCancelled", "ReportOperation", "SetProgress"}));
  const auto& r = rec->calls[1].report;
  EXPECT_EQ(r.objectType, 7);
  EXPECT_EQ(r.steps, 5u);
  EXPECT_EQ(r.currentStep, 2u);
  EXPECT_EQ(r.operation, 3);
  EXPECT_EQ(r.localPercent, 99);
  EXPECT_EQ(rec->calls[1].value, 0.0) << "the tree passes false as the flag";
  EXPECT_EQ(rec->calls[2].value, 50.0);

  rec->calls.clear();
  // Ordered comparisons with NaN are false, so turning the registration check around could move
  // NaN to the other side without any other case noticing.
  info.end = std::numeric_limits<double>::quiet_NaN();  // a NaN end counts as registered
  tree.Report(info, tqUpdateHandlerProgress{0, 0.5, 0.5}, false);
  EXPECT_EQ(rec->Names(), (std::vector<std::string>{"IsCancelled", "ReportOperation", "SetProgress"}));
}

TEST_F(OperationTree, CancelledSinkStopsTheReport) {
  rec->cancel = true;
  tqUpdateHandlerOperationInfo info;
  info.end = 1.0;
  // Cancellation is asked for before anything is sent, so the query is the only call the sink
  // receives even though this operation is registered.
  EXPECT_TQ_THROW(tree.Report(info, tqUpdateHandlerProgress{0, 0.5, 0.5}, false), tqmiscException, 6000,
                  "USER_BREAK");
  EXPECT_EQ(rec->Names(), (std::vector<std::string>{"IsCancelled"}));
  EXPECT_TQ_THROW(tree.CheckCancel(), tqmiscException, 6000, "USER_BREAK");
  try {
    // That this throws was checked above. The block looks only at the history, which must be empty
    // because a cancellation wraps no earlier exception.
    tree.CheckCancel();
  } catch (const tqmiscException& e) {
    EXPECT_TRUE(e.GetHistory().empty());
  }
  // The lock was released on the way out: another thread can report.
  rec->cancel = false;
  // A second thread is needed, since a recursive lock would let the same thread in again. If the
  // lock were still held, the join would hang.
  std::thread([&] { tree.Report(tqUpdateHandlerOperationInfo{}, tqUpdateHandlerProgress{}, false); }).join();
}

TEST_F(OperationTree, ObjectTypeAndCountGoToTheSink) {
  tree.SetObjectType(4);
  tree.SetCount(12);
  ASSERT_EQ(rec->Names(), (std::vector<std::string>{"SetObjectType", "SetCount"}));
  EXPECT_EQ(rec->calls[0].value, 4.0);
  EXPECT_EQ(rec->calls[1].value, 12.0);
}

TEST(OperationTreeNullSink, EveryCallOnTheSinkRaisesNullAccess) {
  // An empty sink is accepted when the tree is built. The failure comes with the first call that
  // needs the sink, as an exception and not a crash.
  tqUpdateHandlerOperationTree tree{misc::tqAutoPointer<interact::tqUpdateHandlerInterface>()};
  EXPECT_TQ_THROW(tree.Report(tqUpdateHandlerOperationInfo{}, tqUpdateHandlerProgress{}, false),
                  misc::tqException, 0, "Accessing TQ_NULL pointer");
  EXPECT_TQ_THROW(tree.CheckCancel(), misc::tqException, 0, "Accessing TQ_NULL pointer");
  EXPECT_TQ_THROW(tree.SetObjectType(1), misc::tqException, 0, "Accessing TQ_NULL pointer");
  EXPECT_TQ_THROW(tree.SetCount(1), misc::tqException, 0, "Accessing TQ_NULL pointer");
  // The lock is free again after the failed report.
  tree.EnterOperation(U("x"));
}

TEST(OperationTreeHelpers, LocalPercentConversionIsCheckedAndCutsTowardZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  // A plain cast of a value outside the int32 range is undefined in C++, so the range has to be
  // checked first. The limit applies after cutting: 2147483647.9 still fits as 2147483647, while
  // 2147483648.0 does not and gives the lowest value, as NaN and the infinities do.
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {{99.9, 99},
               {-99.9, -99},
               {0.0, 0},
               {100.0, 100},
               {2147483647.9, 2147483647},
               {-2147483648.9, lowest},
               {2147483648.0, lowest},
               {-2147483649.0, lowest},
               {nan, lowest},
               {inf, lowest},
               {-inf, lowest}};
  for (const auto& c : cases) {
    EXPECT_EQ(interact::detail::TruncateToInt32(c.in), c.out) << "value " << c.in;
  }
}

TEST(OperationMap, DuplicateRegistrationKeepsTheFirst) {
  interact::tqUpdateHandlerOperationMap map;
  EXPECT_FALSE(map.Contains(U("weld")));
  map.RegisterOperation(U("weld"), {7, 3});
  // The refused registration must leave the map alone, so the entry found afterwards is still {7,
  // 3} and not {8, 4}.
  EXPECT_TQ_THROW(map.RegisterOperation(U("weld"), {8, 4}), misc::tqException, 0,
                  "Found duplicated operation in update handler tree");
  EXPECT_TRUE(map.Contains(U("weld")));
  EXPECT_EQ(map.Find(U("weld")), (interact::tqUpdateHandlerOperationMap::Entry{7, 3}));

  interact::tqUpdateHandlerOperationMap copy(map);
  copy.RegisterOperation(U("read"), {1, 2});
  EXPECT_TRUE(copy.Contains(U("weld")));
  EXPECT_FALSE(map.Contains(U("read"))) << "a copy has entries of its own";
}

}  // namespace
