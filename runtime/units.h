// Units of measure: the unit enumeration, its conversion factors, and the
// base of every object whose values carry a unit.
#pragma once

#include <cstdint>

#include "runtime/export.h"

namespace measures {

// Holds no data; every operation is static.
class TQ_API tqUnitsFactory {
 public:
  enum Units : std::int32_t { METRIC = 1, INCH = 2 };

  tqUnitsFactory() = default;
  tqUnitsFactory(const tqUnitsFactory&) = default;
  tqUnitsFactory& operator=(const tqUnitsFactory&);
  tqUnitsFactory& operator=(tqUnitsFactory&&);

  // 1.0 for equal units, else the factor between METRIC and INCH; any other
  // pair throws tqmeasuresException 2146.
  static double GetScaleFactor(Units from, Units to);
  // 0 for METRIC, 1 for INCH; anything else throws tqmeasuresException 2141.
  static int GetUnitsIndex(Units units);
  static Units GetUnitsFromMetricFlag(bool isMetric) { return isMetric ? METRIC : INCH; }

  static double GetInchToMetricFactor() { return 25.4; }
  // The double nearest 1/25.4.
  static double GetMetricToInchFactor() { return 0.03937007874015748; }
  static double GetMaxMetricValue() { return 1e308; }
  // 1e308 times the metric-to-inch factor (not 1e308 / 25.4: one bit apart).
  static double GetMaxInchValue() { return 3.937007874015748e306; }

  // Throws tqmeasuresException 2141 unless units is METRIC or INCH.
  static void Validate(Units units);
};

// Base of objects that carry a unit and rescale themselves when it changes.
class TQ_API tqMeasurable {
 public:
  using Units = tqUnitsFactory::Units;

  // Throws tqmeasuresException 2141 for a unit other than METRIC or INCH.
  explicit tqMeasurable(Units units);
  tqMeasurable(const tqMeasurable& other) = default;
  tqMeasurable& operator=(const tqMeasurable& other);
  tqMeasurable& operator=(tqMeasurable&& other);
  virtual ~tqMeasurable();

  bool operator==(const tqMeasurable& other) const { return this == &other || units == other.units; }
  bool operator!=(const tqMeasurable& other) const { return !(*this == other); }

  Units GetUnits() const;

  // Changes the unit. keepValues relabels (Scale gets 1.0); otherwise the
  // values are converted. The unit is already the new one while Scale runs.
  void SetUnits(Units newUnits, bool keepValues);

  // Multiplies the object's values by factor.
  virtual void Scale(Units newUnits, const double& factor) = 0;

 protected:
  // Passes a change on to a contained object: a factor of exactly 1.0
  // relabels the child, any other makes it convert from its own unit.
  static void PropagateUnitsChange(tqMeasurable& child, Units units, const double& factor);

 private:
  Units units;
};

}  // namespace measures
