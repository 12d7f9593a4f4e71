#include "geometry/point_welder.h"

#include <gtest/gtest.h>

#include "tests/geometry/weld_reference.h"

namespace {

using namespace weld_reference;

TEST(WeldReference, TheWelderGivesTheSameWeldOnAnyThreadCount) {
  // Mostly distinct corners, corners that repeat anywhere, and corners that
  // repeat close together (twins within a thread's share and across its
  // start): ties at half a step, +-0, NaN, infinities and subnormals among
  // them.
  std::uint64_t seed = 300;
  for (const float step : {1e-6f, 0.5f, 0.0f}) {
    ExpectWelderMatchesReference<tqContainerMeshF>(step, 300000, 40000, seed++);
    ExpectWelderMatchesReference<tqContainerMeshF>(step, 20000, 40000, seed++);
    ExpectWelderMatchesReference<tqContainerMeshF>(step, 4000, 40000, seed++);
    ExpectWelderMatchesReference<tqContainerMeshF>(step, 20000, 40000, seed++, 12);
  }
  // Many runs of corners met shortly before: the team's later runs, with
  // repeats across its shares and runs.
  ExpectWelderMatchesReference<tqContainerMeshF>(1e-6f, 20000, 150000, seed++, 12);
  ExpectWelderMatchesReference<tqContainerMeshD>(1e-6, 300000, 40000, seed++);
  ExpectWelderMatchesReference<tqContainerMeshD>(1e-6, 20000, 40000, seed++, 12);
}

}  // namespace
