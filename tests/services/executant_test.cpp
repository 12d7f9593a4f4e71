/*
 * Tests how progress climbs from an executant through its parents to a sink that records the
 * calls. Each executant works on a local scale from 0 to 1, which is mapped into the interval
 * given at its creation; the sink receives percentages. SetProgress asks for cancellation first,
 * drops steps that are too small, then asks again before the sink is told. Executants built from a
 * name alone use a per-thread tree instead of a manager's. The Uh helpers wrap the same calls and,
 * with one exception, accept empty pointers.
 */
#include "services/progress/executant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "runtime/exception.h"
#include "services/progress/manager.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/tq_test.h"

namespace {

using interact::tqUpdateHandlerExecutant;
using tqtest::U;
using Strings = std::vector<std::string>;

// A manager over a recording sink: the root executant reports to the tree.
class Executant : public ::testing::Test {
 protected:
  // The tree's initialiser wraps this pointer, so tests must not delete it. The members have to
  // stay in this order, since each initialiser uses the one before.
  tqtest::RecordingSink* rec = new tqtest::RecordingSink();
  misc::tqAutoPointer<interact::tqUpdateHandlerOperationTree> tree{new interact::tqUpdateHandlerOperationTree(
      misc::tqAutoPointer<interact::tqUpdateHandlerInterface>(rec))};
  misc::tqAutoPointer<interact::tqUpdateHandlerManager> manager{new interact::tqUpdateHandlerManager(tree)};
  tqUpdateHandlerExecutant::Pointer root = manager->GetRootExecutant();
};

TEST_F(Executant, ChildMapsIntoItsParentsInterval) {
  auto child = root->CreateChild(U("read"), 0, 0.1, 0.75);
  child->SetProgress(0.5);
  ASSERT_EQ(rec->Names(), (Strings{"IsCancelled", "IsCancelled", "SetProgress"}));
  // 0.1 + 0.5 * (0.75 - 0.1) = 0.425 on the root's scale, sent on as a percentage. Each executant
  // remembers the value on its own scale.
  EXPECT_DOUBLE_EQ(rec->calls[2].value, 42.5);
  EXPECT_DOUBLE_EQ(root->GetLastReported(), 0.425);
  EXPECT_EQ(child->GetLastReported(), 0.5);
}

TEST_F(Executant, ThresholdDropsSmallBackwardAndZeroSteps) {
  auto child = root->CreateChild(U("c"), 0, 0.0, 1.0);
  // The steps build on each other: 0.305 is just 0.005 past the reported 0.3 and is dropped, while
  // 0.32 is 0.02 past it and goes through.
  const struct {
    double value;
    bool reported;
  } steps[] = {{0.0, false}, {0.3, true}, {0.305, false}, {0.2, false}, {0.0, false}, {0.32, true}};
  for (const auto& s : steps) {
    // Cleared per step so that calls[0] is this step's check, which is made even when the step is
    // dropped.
    rec->calls.clear();
    child->SetProgress(s.value);
    EXPECT_EQ(rec->Progress().size(), s.reported ? 1u : 0u) << "child SetProgress(" << s.value << ")";
    EXPECT_EQ(rec->calls[0].what, "IsCancelled") << "cancellation is asked first, " << s.value;
  }
  // On a root, 0 always reaches the tree.
  root->SetProgress(0.5);
  rec->calls.clear();
  root->SetProgress(0.0);
  EXPECT_EQ(rec->Progress(), (std::vector<double>{0.0}));
  root->SetProgress(0.005);  // but other small steps do not
  EXPECT_EQ(rec->Progress().size(), 1u);
}

TEST_F(Executant, NanProgressPassesTheThreshold) {
  auto child = root->CreateChild(U("c"), 0, 0.0, 1.0);
  // Comparisons with NaN are false, so a test for too small a step does not catch it.
  child->SetProgress(std::numeric_limits<double>::quiet_NaN());
  ASSERT_EQ(rec->Progress().size(), 1u);
  EXPECT_TRUE(std::isnan(rec->Progress()[0]));
}

TEST_F(Executant, StepsAndSetStep) {
  auto ten = root->CreateChild(U("ten"), 10, 0.0, 1.0);
  // Steps count from 1, so nine calls reach 10 and the tenth changes nothing.
  EXPECT_EQ(ten->GetCurrentStep(), 1u);
  for (int i = 0; i < 9; ++i) ten->Step();
  EXPECT_EQ(ten->GetCurrentStep(), 10u);
  ten->Step();
  EXPECT_EQ(ten->GetCurrentStep(), 10u);

  auto none = root->CreateChild(U("none"), 0, 0.0, 1.0);
  none->Step();
  EXPECT_EQ(none->GetCurrentStep(), 0u);

  auto five = root->CreateChild(U("five"), 5, 0.0, 1.0);
  five->SetStep(3);
  // Accepted although 7 exceeds the 5 steps: the limit is tested against the current step, 3, not
  // the new one. Once at 7, SetStep refuses further changes.
  five->SetStep(7);
  EXPECT_EQ(five->GetCurrentStep(), 7u);
  five->SetStep(2);
  EXPECT_EQ(five->GetCurrentStep(), 7u) << "7 > 5 steps: SetStep does nothing";
  EXPECT_TRUE(rec->calls.empty());
}

TEST_F(Executant, ObjectTypesAndCountReachTheSink) {
  auto child = root->CreateChild(U("c"), 0, 0.0, 1.0);
  child->AddObjectType(5);
  // A type already added is not passed on again, so the sink sees 5 just once.
  child->AddObjectType(5);
  child->AddObjectType(6);
  child->SetCount(99);
  EXPECT_EQ(rec->Names(), (Strings{"SetObjectType", "SetObjectType", "SetCount"}));
  EXPECT_EQ(rec->calls[0].value, 5.0);
  EXPECT_EQ(rec->calls[1].value, 6.0);
}

TEST_F(Executant, StepAndReportHelper) {
  auto four = root->CreateChild(U("four"), 4, 0.0, 1.0);
  // The counter moves before the report, from 1 to 2, so the first value is 2/4 = 50 percent. The
  // fourth call stays at step 4 and repeats 1.0.
  for (int i = 0; i < 4; ++i) interact::UhStepAndReport(four);
  EXPECT_EQ(rec->Progress(), (std::vector<double>{50.0, 75.0, 100.0})) << "the repeated 1.0 is dropped";
  // Four entry checks, plus a second check and a SetProgress for each of the three reports, make
  // 10 calls.
  EXPECT_EQ(rec->Names().size(), 4u + 3u * 2u) << "every call asks for cancellation";

  rec->calls.clear();
  auto stepless = root->CreateChild(U("stepless"), 0, 0.0, 1.0);
  interact::UhStepAndReport(stepless);
  EXPECT_EQ(rec->Names(), (Strings{"IsCancelled"}));
}

TEST_F(Executant, HelpersTolerateEmptyPointers) {
  tqUpdateHandlerExecutant::Pointer empty;
  EXPECT_TRUE(interact::UhCreateChild(empty, U("x"), 0, 0.0, 1.0).IsNull());
  interact::UhStepAndReport(empty);
  interact::UhSetProgress(empty, 0.5);
  interact::UhCheckCancel(empty);
  // This helper needs the parent's current progress, so it cannot pass over an empty pointer as
  // the others do.
  EXPECT_TQ_THROW(interact::UhCreateChildAtCurrentProgress(empty, U("x"), 0), misc::tqException, 0,
                  "Accessing TQ_NULL pointer");
  EXPECT_TRUE(rec->calls.empty());

  auto child = interact::UhCreateChild(root, U("c"), 0, 0.2, 0.4);
  ASSERT_FALSE(child.IsNull());
  interact::UhSetProgress(child, 0.5);
  EXPECT_DOUBLE_EQ(rec->Progress().at(0), 30.0);
  interact::UhSetProgress(root, 0.6);
  auto at = interact::UhCreateChildAtCurrentProgress(root, U("at"), 2);
  // Start and end coincide, so this child's own reports cannot move the parent forward.
  EXPECT_EQ(at->GetStart(), 0.6);
  EXPECT_EQ(at->GetEnd(), 0.6);
  EXPECT_EQ(at->GetCurrentStep(), 1u);
}

TEST_F(Executant, IntervalCheck) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Bounds may be off by about a millionth, which absorbs rounding: -0.000001 passes, -0.00001
  // does not. The end may also lie that little before the start, as 0.4999995 does against 0.5.
  // NaN is refused on either side.
  const struct {
    double start, end;
    bool ok;
  } cases[] = {
      {-0.000001, 1.000001, true}, {0.0, 0.0, true},      {0.5, 0.4999995, true}, {-0.00001, 1.0, false},
      {0.6, 0.5, false},           {0.0, 1.00001, false}, {1.1, 1.2, false},      {nan, 0.5, false},
      {0.5, nan, false},           {nan, nan, false}};
  for (const auto& c : cases) {
    const size_t before = root->GetNode()->GetChildren().size();
    if (c.ok) {
      EXPECT_FALSE(root->CreateChild(U("c"), 0, c.start, c.end).IsNull()) << c.start << " .. " << c.end;
    } else {
      EXPECT_TQ_THROW(root->CreateChild(U("c"), 0, c.start, c.end), misc::tqException, 0,
                      "Invalid values for start and end of progress interval!");
      // The child node stays in the tree; the parent is otherwise unchanged.
      EXPECT_EQ(root->GetNode()->GetChildren().size(), before + 1) << c.start << " .. " << c.end;
    }
  }
}

TEST_F(Executant, RegisteredOperationReportsItsOwnRecord) {
  // The name is the link: a child created as "weld" reports with object type 7 and operation 3.
  manager->GetOperations().RegisterOperation(U("weld"), {7, 3});
  auto weld = root->CreateChild(U("weld"), 4, 0.5, 1.0);
  auto inner = weld->CreateChild(U("inner"), 0, 0.0, 0.5);
  weld->SetProgress(0.5);
  // The operation's own record goes out after both cancel checks and before the overall progress.
  ASSERT_EQ(rec->Names(), (Strings{"IsCancelled", "IsCancelled", "ReportOperation", "SetProgress"}));
  const auto& r = rec->calls[2].report;
  EXPECT_EQ(r.objectType, 7);
  EXPECT_EQ(r.operation, 3);
  EXPECT_EQ(r.steps, 4u);
  EXPECT_EQ(r.currentStep, 1u);
  // Local to weld; the overall value is 0.5 + 0.5 * 0.5 = 0.75.
  EXPECT_EQ(r.localPercent, 50);
  EXPECT_DOUBLE_EQ(rec->calls[3].value, 75.0);

  // A plain child of a registered operation reports through it.
  rec->calls.clear();
  inner->SetProgress(1.0);  // weld sees local 0.5 again: below its threshold
  EXPECT_TRUE(rec->Progress().empty());
  rec->calls.clear();
  weld->SetProgress(0.8);
  EXPECT_EQ(rec->calls[2].report.localPercent, 80);
  EXPECT_DOUBLE_EQ(rec->Progress().back(), 90.0);
}

TEST_F(Executant, CancellationLeavesTheCountersAsTheyWere) {
  auto child = root->CreateChild(U("c"), 0, 0.0, 1.0);
  child->SetProgress(0.4);
  // The check throws before a counter is written, so both executants keep 0.4.
  rec->cancel = true;
  EXPECT_TQ_THROW(child->SetProgress(0.9), tqmiscException, 6000, "USER_BREAK");
  EXPECT_TQ_THROW(child->CheckCancel(), tqmiscException, 6000, "USER_BREAK");
  EXPECT_EQ(child->GetLastReported(), 0.4);
  EXPECT_EQ(root->GetLastReported(), 0.4);
  // Locks were released: another thread can use the executant.
  rec->cancel = false;
  // A re-entrant lock left held would go unnoticed on the test's own thread; a second thread would
  // block and the join would not return.
  std::thread([&] { child->SetProgress(0.9); }).join();
  EXPECT_EQ(root->GetLastReported(), 0.9);
}

TEST_F(Executant, CopyReadsTheSourceState) {
  auto child = root->CreateChild(U("c"), 5, 0.2, 0.6);
  // Step and progress are moved off their initial values, so a copy that merely started afresh
  // would fail below.
  child->SetStep(3);
  child->SetProgress(0.5);
  tqUpdateHandlerExecutant copy(*child);
  EXPECT_EQ(copy.GetName(), U("c"));
  EXPECT_EQ(copy.GetParent(), root.Get());
  EXPECT_EQ(copy.GetNode().Get(), child->GetNode().Get());
  EXPECT_EQ(copy.GetCurrentStep(), 3u);
  EXPECT_EQ(copy.GetLastReported(), 0.5);
  EXPECT_EQ(copy.GetStart(), 0.2);
  EXPECT_EQ(copy.GetEnd(), 0.6);
  EXPECT_EQ(copy.GetTree(), tree.Get());
}

TEST_F(Executant, ManagerMakesOneRoot) {
  EXPECT_EQ(manager->GetRootExecutant().Get(), root.Get());
  EXPECT_EQ(root->GetName(), U("ROOT"));
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(root->GetNode().Get(), tree->GetRoot().Get());
  // Shared by address, so operations registered after the root was made are still found.
  EXPECT_EQ(root->GetOperations(), &manager->GetOperations());
  EXPECT_EQ(root->GetStart(), 0.0);
  EXPECT_EQ(root->GetEnd(), 1.0);
  EXPECT_EQ(root->GetSteps(), 0u);
}

TEST(ExecutantManager, EmptyTreeRaisesNullAccess) {
  // Construction accepts the empty tree; the failure comes when the root is asked for.
  interact::tqUpdateHandlerManager manager{misc::tqAutoPointer<interact::tqUpdateHandlerOperationTree>()};
  EXPECT_TQ_THROW(manager.GetRootExecutant(), misc::tqException, 0, "Accessing TQ_NULL pointer");
}

TEST(ExecutantPerThread, EachThreadHasItsOwnRecord) {
  auto* mine = &interact::tqUpdateHandlerManager::GetStaticData();
  EXPECT_EQ(mine, &interact::tqUpdateHandlerManager::GetStaticData());
  const interact::tqUpdateHandlerManager::UpdateHandlerStaticData* other = nullptr;
  std::thread([&] {
    // Only the address is used after the join, as the record itself may end with its thread.
    other = &interact::tqUpdateHandlerManager::GetStaticData();
    // Roots from a name alone work on any thread, over the do-nothing sink.
    tqUpdateHandlerExecutant fake(U("t"));
    fake.SetProgress(0.5);
    EXPECT_FALSE(fake.CreateChild(U("c"), 0, 0.0, 1.0).IsNull());
  }).join();
  EXPECT_NE(mine, other);
}

TEST(ExecutantPerThread, NameAloneMakesAFakeRoot) {
  const auto& data = interact::tqUpdateHandlerManager::GetStaticData();
  tqUpdateHandlerExecutant fake(U("load"));
  EXPECT_EQ(fake.GetName(), U("load_ROOT_FAKE"));
  // Fake roots made on one thread share that thread's tree and its root node.
  EXPECT_EQ(fake.GetTree(), data.tree.Get());
  EXPECT_EQ(fake.GetParent(), nullptr);
  EXPECT_EQ(fake.GetNode().Get(), data.tree->GetRoot().Get());
  EXPECT_EQ(tqUpdateHandlerExecutant(U("")).GetName(), U("_ROOT_FAKE"));
  fake.SetProgress(1.0);
  EXPECT_EQ(fake.GetLastReported(), 1.0);
}

TEST_F(Executant, SelectProfilerTakesTheFirstEntryUnderTheKey) {
  interact::tqCancelCheckProfiler first(true, 0), second(true, 0), third(true, 0);
  auto child = root->CreateChild(U("c"), 0, 0.0, 1.0);
  // The list is searched in order: the entry under another key is skipped, second wins and third
  // is ignored.
  child->SelectProfiler({{U("other"), &first},
                         {interact::IsCancelCheckingInUpdateHandler, &second},
                         {interact::IsCancelCheckingInUpdateHandler, &third}});
  EXPECT_EQ(child->GetProfiler(), &second);
  // Children and grandchildren inherit the nearest ancestor's profiler.
  auto middle = child->CreateChild(U("g"), 0, 0.0, 1.0);
  auto grandchild = middle->CreateChild(U("gg"), 0, 0.0, 1.0);
  EXPECT_EQ(grandchild->GetProfiler(), &second);
  // An empty list takes the profiler away again.
  child->SelectProfiler({});
  EXPECT_EQ(child->GetProfiler(), nullptr);
  EXPECT_EQ(interact::IsCancelCheckingInUpdateHandler, U("IsCancelCheckingInUpdateHandler"));
}

}  // namespace
