/*
 * Ties a unit to objects that can rescale themselves. SetUnits checks the new unit, gets a factor
 * from tqUnitsFactory, stores the unit and hands both to the derived class's Scale. A Scale
 * override can pass them on to contained objects through PropagateUnitsChange, which enters each
 * child's own SetUnits.
 */
#include "runtime/units.h"

#include "runtime/error_codes.h"
#include "runtime/exception.h"

namespace measures {

namespace {

bool IsValid(tqUnitsFactory::Units units) {
  return units == tqUnitsFactory::METRIC || units == tqUnitsFactory::INCH;
}

}  // namespace

// Out of line so that other modules find them exported.
tqUnitsFactory& tqUnitsFactory::operator=(const tqUnitsFactory&) = default;
tqUnitsFactory& tqUnitsFactory::operator=(tqUnitsFactory&&) = default;

double tqUnitsFactory::GetScaleFactor(Units from, Units to) {
  if (from == to) return 1.0;
  if (from == METRIC && to == INCH) return GetMetricToInchFactor();
  if (from == INCH && to == METRIC) return GetInchToMetricFactor();
  throw tqmeasuresException(codes::kUndefinedScaleFactor, nullptr);
}

int tqUnitsFactory::GetUnitsIndex(Units units) {
  Validate(units);
  return units == METRIC ? 0 : 1;
}

void tqUnitsFactory::Validate(Units units) {
  if (!IsValid(units)) throw tqmeasuresException(codes::kUnknownUnits, nullptr);
}

tqMeasurable::tqMeasurable(Units u) : units(u) { tqUnitsFactory::Validate(u); }

tqMeasurable& tqMeasurable::operator=(const tqMeasurable& other) {
  units = other.units;
  return *this;
}

tqMeasurable& tqMeasurable::operator=(tqMeasurable&& other) {
  units = other.units;
  return *this;
}

tqMeasurable::~tqMeasurable() = default;

tqMeasurable::Units tqMeasurable::GetUnits() const { return units; }

void tqMeasurable::SetUnits(Units newUnits, bool keepValues) {
  if (newUnits == units) return;
  tqUnitsFactory::Validate(newUnits);
  // The check and the factor lookup both run before the assignment, so a rejected unit leaves the
  // object unchanged.
  const double factor = keepValues ? 1.0 : tqUnitsFactory::GetScaleFactor(units, newUnits);
  units = newUnits;
  Scale(newUnits, factor);
}

void tqMeasurable::PropagateUnitsChange(tqMeasurable& child, Units u, const double& factor) {
  // The factor itself is not handed down: the child looks up its own, so one already in the new
  // unit is not scaled twice.
  child.SetUnits(u, factor == 1.0);
}

}  // namespace measures
