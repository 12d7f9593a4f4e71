/*
 * Checks the conversion factors and validation of tqUnitsFactory, and how a tqMeasurable changes
 * its unit. The Recorder subclass logs each Scale call together with the unit in force at that
 * moment, which makes the order visible: the unit is switched first, then Scale receives the
 * factor. SetUnits is tested on a single object, PropagateUnitsChange on a child that is handed
 * its parent's change.
 */
#include "runtime/units.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "runtime/exception.h"
#include "tests/support/tq_test.h"

using measures::tqMeasurable;
using measures::tqUnitsFactory;
using Units = tqUnitsFactory::Units;

namespace {

// Neither METRIC (1) nor INCH (2), so it must be refused wherever a unit is validated.
const Units kBad = static_cast<Units>(3);

// Records every Scale call with the unit seen while it runs.
class Recorder : public tqMeasurable {
 public:
  explicit Recorder(Units u) : tqMeasurable(u) {}
  void Scale(Units newUnits, const double& factor) override {
    // GetUnits() is asked inside the call, so the entry tells whether the unit had already been
    // switched when Scale ran.
    calls.push_back({newUnits, GetUnits(), factor});
  }
  using tqMeasurable::PropagateUnitsChange;
  struct Call {
    Units argument;
    Units during;
    double factor;
  };
  std::vector<Call> calls;
};

}  // namespace

TEST(Units, EnumerationAndFactors) {
  static_assert(std::is_same_v<std::underlying_type_t<Units>, std::int32_t>);
  static_assert(tqUnitsFactory::METRIC == 1 && tqUnitsFactory::INCH == 2);
  EXPECT_EQ(tqUnitsFactory::GetScaleFactor(tqUnitsFactory::METRIC, tqUnitsFactory::METRIC), 1.0);
  EXPECT_EQ(tqUnitsFactory::GetScaleFactor(tqUnitsFactory::INCH, tqUnitsFactory::INCH), 1.0);
  EXPECT_EQ(tqUnitsFactory::GetScaleFactor(tqUnitsFactory::METRIC, tqUnitsFactory::INCH),
            0.03937007874015748);
  EXPECT_EQ(tqUnitsFactory::GetScaleFactor(tqUnitsFactory::INCH, tqUnitsFactory::METRIC), 25.4);
  // Equal units answer 1.0 before any validation, so even an undefined pair passes; mixed with a
  // valid unit the same value throws.
  EXPECT_EQ(tqUnitsFactory::GetScaleFactor(kBad, kBad), 1.0);
  EXPECT_TQ_THROW(tqUnitsFactory::GetScaleFactor(tqUnitsFactory::METRIC, kBad), tqmeasuresException, 2146,
                  "Undefined ScaleFactor");
  EXPECT_TQ_THROW(tqUnitsFactory::GetScaleFactor(kBad, tqUnitsFactory::INCH), tqmeasuresException, 2146,
                  "Undefined ScaleFactor");

  EXPECT_EQ(tqUnitsFactory::GetUnitsIndex(tqUnitsFactory::METRIC), 0);
  EXPECT_EQ(tqUnitsFactory::GetUnitsIndex(tqUnitsFactory::INCH), 1);
  EXPECT_TQ_THROW(tqUnitsFactory::GetUnitsIndex(kBad), tqmeasuresException, 2141, "Unknown Units");
  EXPECT_TQ_THROW(tqUnitsFactory::GetUnitsIndex(static_cast<Units>(0)), tqmeasuresException, 2141,
                  "Unknown Units");
  EXPECT_EQ(tqUnitsFactory::GetUnitsFromMetricFlag(true), tqUnitsFactory::METRIC);
  EXPECT_EQ(tqUnitsFactory::GetUnitsFromMetricFlag(false), tqUnitsFactory::INCH);

  EXPECT_EQ(tqUnitsFactory::GetInchToMetricFactor(), 25.4);
  EXPECT_EQ(tqUnitsFactory::GetMetricToInchFactor(), 1 / 25.4);
  EXPECT_EQ(tqUnitsFactory::GetMaxMetricValue(), 1e308);
  EXPECT_EQ(tqUnitsFactory::GetMaxInchValue(), 1e308 * 0.03937007874015748);
  // The limit in inches is the product with the rounded factor. Dividing by 25.4 rounds
  // differently, so the two forms are not interchangeable in an exact comparison.
  EXPECT_NE(tqUnitsFactory::GetMaxInchValue(), 1e308 / 25.4);
}

TEST(Units, ConstructionValidates) {
  EXPECT_TQ_THROW(Recorder r(kBad), tqmeasuresException, 2141, "Unknown Units");
  Recorder inch(tqUnitsFactory::INCH);
  EXPECT_EQ(inch.GetUnits(), tqUnitsFactory::INCH);
  Recorder copy(inch);
  EXPECT_EQ(copy.GetUnits(), tqUnitsFactory::INCH);
  Recorder metric(tqUnitsFactory::METRIC);
  EXPECT_FALSE(metric == inch);
  metric = inch;
  EXPECT_TRUE(metric == inch);
  EXPECT_TRUE(metric.calls.empty());  // assignment copies the unit, no Scale
  Recorder moved(tqUnitsFactory::METRIC);
  moved = std::move(inch);
  EXPECT_EQ(moved.GetUnits(), tqUnitsFactory::INCH);
  // Moving only copies the unit, the source keeps its own.
  EXPECT_EQ(inch.GetUnits(), tqUnitsFactory::INCH);
}

TEST(Units, SetUnitsConvertsOrRelabels) {
  Recorder r(tqUnitsFactory::METRIC);
  // With false the numbers are converted: metric to inch calls Scale once with 1 / 25.4.
  r.SetUnits(tqUnitsFactory::INCH, false);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].factor, 0.03937007874015748);
  EXPECT_EQ(r.calls[0].argument, tqUnitsFactory::INCH);
  EXPECT_EQ(r.calls[0].during, tqUnitsFactory::INCH);
  // Setting the unit already in force does not call Scale.
  r.SetUnits(tqUnitsFactory::INCH, false);
  EXPECT_EQ(r.calls.size(), 1u);

  // With true the object is only relabelled. Scale still runs, but with 1.0, so the numbers stay
  // as they are.
  r.SetUnits(tqUnitsFactory::METRIC, true);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[1].factor, 1.0);
  EXPECT_EQ(r.GetUnits(), tqUnitsFactory::METRIC);

  // The new unit is checked before anything changes, so a refused call leaves both the unit and
  // the log alone.
  EXPECT_TQ_THROW(r.SetUnits(kBad, false), tqmeasuresException, 2141, "Unknown Units");
  EXPECT_EQ(r.GetUnits(), tqUnitsFactory::METRIC);
  EXPECT_EQ(r.calls.size(), 2u);
}

TEST(Units, PropagateUnitsChange) {
  // The factor passed in only decides the kind of change: 1.0 relabels the child, anything else
  // converts it with the factor for its own unit. So 25.4 and 0.5 both give a metric child
  // 0.03937007874015748 on its way to inches.
  struct Case {
    const char* name;
    Units child;
    double factor;
    size_t calls;
    double childFactor;
  } cases[] = {
      {"relabel", tqUnitsFactory::METRIC, 1.0, 1, 1.0},
      {"convert", tqUnitsFactory::METRIC, 25.4, 1, 0.03937007874015748},
      {"convert from the child's own unit", tqUnitsFactory::METRIC, 0.5, 1, 0.03937007874015748},
      {"already in the target unit", tqUnitsFactory::INCH, 25.4, 0, 0},
  };
  for (const Case& c : cases) {
    Recorder child(c.child);
    Recorder::PropagateUnitsChange(child, tqUnitsFactory::INCH, c.factor);
    EXPECT_EQ(child.GetUnits(), tqUnitsFactory::INCH) << c.name;
    ASSERT_EQ(child.calls.size(), c.calls) << c.name;
    // A child already in the target unit has no entry to look at.
    if (c.calls) {
      EXPECT_EQ(child.calls[0].factor, c.childFactor) << c.name;
    }
  }
}

// The unit is assigned before Scale and not rolled back when Scale throws, so a caller that
// catches the exception finds the object already labelled with the new unit. The thrown int also
// arrives unchanged, not wrapped in another exception.
TEST(Units, ScaleFailureKeepsNewUnit) {
  struct Failing : tqMeasurable {
    Failing() : tqMeasurable(tqUnitsFactory::METRIC) {}
    void Scale(Units, const double&) override { throw 7; }
  } f;
  EXPECT_THROW(f.SetUnits(tqUnitsFactory::INCH, false), int);
  EXPECT_EQ(f.GetUnits(), tqUnitsFactory::INCH);
}
