/*
 * Compares rounding to a grid with a reference formula, down to the sign of zero. Single values go
 * through RoundToGrid and whole arrays through SnapValues, and both must agree with the reference.
 * The array form is run with its default choice and with each vector kernel the processor offers,
 * into a second buffer and in place. Inputs range from hand-picked halves to random bit patterns.
 */
#include "geometry/grid_snap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/mesh_passes.h"
#include "tests/geometry/weld_reference.h"

namespace {

using cadcam::RoundToGrid;
using FP = cadcam::tqTPoint3d<float>;
using DP = cadcam::tqTPoint3d<double>;
using namespace weld_reference;

TEST(RoundToGrid, HalfGoesAwayFromZero) {
  const struct {
    double in, out;
  } cases[] = {{0.5, 1}, {-0.5, -1}, {2.5, 3}, {-0.4, -0.0}, {0.49, 0}, {-1.5, -2}, {0.6, 1}, {1.4, 1}};
  for (const auto& c : cases) {
    const float f = RoundToGrid(float(c.in), 1.0f);
    const double d = RoundToGrid(c.in, 1.0);
    EXPECT_EQ(f, float(c.out)) << c.in;
    EXPECT_EQ(d, c.out) << c.in;
    // The equality checks above take -0 and 0 as the same, so the sign is tested on its own: -0.4
    // must give -0.
    EXPECT_EQ(std::signbit(f), std::signbit(c.out)) << c.in;
    EXPECT_EQ(std::signbit(d), std::signbit(c.out)) << c.in;
  }
  EXPECT_TRUE(std::signbit(RoundToGrid(-0.0f, 1.0f)));
  EXPECT_FALSE(std::signbit(RoundToGrid(0.0, 1.0)));
  // In steps of 1e-6 these are 0.5 and 1.4, and both round to 1.
  EXPECT_EQ(RoundToGrid(5e-7f, 1e-6f), RoundToGrid(1.4e-6f, 1e-6f));
  // A step of 0 means no grid, and the value comes back unchanged.
  EXPECT_EQ(RoundToGrid(FP(0.3f, -7.25f, 1e30f), 0.0f), FP(0.3f, -7.25f, 1e30f));
  EXPECT_EQ(RoundToGrid(DP(0.3, -7.5, 2.4), 1.0), DP(0, -8, 2));
}

// Bits must be an unsigned type of the same size as T, because random() copies sizeof(T) bytes out
// of it.
template <class T, class Bits>
void ExpectSameAsReference(std::uint64_t seed, int count) {
  std::uint64_t state = seed;
  const auto next = [&] {
    // A linear congruential generator with a fixed seed, so a failure repeats. Its low bits are
    // the weakest, and the shift drops 11 of them.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 11;
  };
  const auto random = [&]() -> T {
    // Any bit pattern: every exponent, subnormals, infinities and NaN.
    Bits b = static_cast<Bits>(next() ^ (next() << 32));
    T v;
    std::memcpy(&v, &b, sizeof v);
    return v;
  };
  // Equal bits, or NaN on both sides whatever its payload. Unlike ==, this tells -0 from 0.
  const auto same = [](T x, T y) { return std::memcmp(&x, &y, sizeof x) == 0 || (x != x && y != y); };
  const T specials[] = {T(0),
                        -T(0),
                        T(1),
                        T(0.5),
                        T(1e-6),
                        T(3),
                        std::numeric_limits<T>::denorm_min(),
                        std::numeric_limits<T>::min(),
                        std::numeric_limits<T>::max(),
                        std::numeric_limits<T>::infinity(),
                        std::numeric_limits<T>::quiet_NaN()};
  for (T a : specials) {
    // The special values serve as steps too, so zero, infinite and NaN steps are covered.
    for (T s : specials) {
      ASSERT_TRUE(same(RoundToGrid(a, s), ReferenceRound(a, s))) << a << " " << s;
      ASSERT_TRUE(same(RoundToGrid(-a, s), ReferenceRound(-a, s))) << -a << " " << s;
    }
  }
  // Two steps in three are |a| times a power from 2^0 down to 2^-69 and a factor between 1 and
  // about 2. The quotient a / s thus runs from about 0.5 to 2^69, beyond the 53 bits a double
  // holds exactly.
  for (int i = 0; i < count; ++i) {
    const T a = random();
    // Steps of every size, and steps near the value's own scale.
    const T s = (i % 3 == 0) ? random()
                             : std::fabs(a) * static_cast<T>(std::ldexp(1.0, -int(next() % 70)) *
                                                             (1 + (next() % 1000) / 997.0));
    ASSERT_TRUE(same(RoundToGrid(a, s), ReferenceRound(a, s))) << a << " " << s;
  }
}

TEST(RoundToGrid, BitForBitTheFormulaWithTheLibraryRemainder) {
  ExpectSameAsReference<float, std::uint32_t>(1, 300000);
  ExpectSameAsReference<double, std::uint64_t>(2, 300000);
  // The grids the meshes use.
  for (int i = -2000000; i <= 2000000; i += 7) {
    // The values run from about -1462 to 1462 in steps of roughly 0.005. At the double grid of
    // 1e-12 the quotient reaches 1.46e15, still below 2^53.
    const float f = i * 0.000731f;
    ASSERT_EQ(RoundToGrid(f, 1e-6f), ReferenceRound(f, 1e-6f)) << f;
    const double d = i * 0.000731;
    ASSERT_EQ(RoundToGrid(d, 1e-12), ReferenceRound(d, 1e-12)) << d;
  }
}

TEST(WeldReference, SnappingGivesTheBitsOfTheFormula) {
  std::mt19937_64 random(7);
  for (const float step : {1e-6f, 1.0f, 0.5f, 0.1f, 3e-3f, 1e-30f, std::numeric_limits<float>::denorm_min()}) {
    const std::vector<float> values = AwkwardValues<float>(step, random);
    std::vector<float> snapped(values.size());
    cadcam::detail::SnapValues(values.data(), values.size(), step, snapped.data());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const float want = ReferenceRound(values[i], step);
      EXPECT_EQ(RawBits(snapped[i]), RawBits(want))
          << "step " << step << ", value " << values[i] << " (" << RawBits(values[i]) << ")";
      EXPECT_EQ(RawBits(cadcam::RoundToGrid(values[i], step)), RawBits(want)) << values[i];
    }
    // The same values in blocks that are all in range, so the vector path
    // alone serves them; and every vector kernel this processor has, on both
    // (in place too).
    std::vector<float> tame;
    for (const float v : values) {
      // Infinity and NaN fail isfinite, and the bound keeps the quotient within the range the
      // vector path takes.
      if (std::isfinite(v) && std::fabs(v) / step < 1e15f) tame.push_back(v);
    }
    using cadcam::detail::SnapKernel;
    for (const SnapKernel kernel : {SnapKernel::kBase, SnapKernel::kWide256, SnapKernel::kWide512}) {
      // Kernels this processor lacks are skipped, so how much is covered depends on the machine.
      if (!cadcam::detail::HasSnapKernel(kernel)) continue;
      // The cast gives both pointers one type, without which the element type of the list could
      // not be deduced.
      for (const std::vector<float>* input : {&values, static_cast<const std::vector<float>*>(&tame)}) {
        SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) +
                     (input == &tame ? ", values in range" : ", all values"));
        std::vector<float> snappedBy(input->size());
        cadcam::detail::SnapValues(input->data(), input->size(), step, snappedBy.data(), kernel);
        std::vector<float> inPlace = *input;
        // Source and target are the same array, so a kernel must read each value before
        // overwriting it.
        cadcam::detail::SnapValues(inPlace.data(), inPlace.size(), step, inPlace.data(), kernel);
        for (std::size_t i = 0; i < input->size(); ++i) {
          const float want = ReferenceRound((*input)[i], step);
          EXPECT_EQ(RawBits(snappedBy[i]), RawBits(want)) << "step " << step << ", " << (*input)[i];
          EXPECT_EQ(RawBits(inPlace[i]), RawBits(want)) << "in place, step " << step << ", " << (*input)[i];
        }
      }
      // A value the vector form cannot take, at every place of a block of
      // ones it can: the whole block goes the one-by-one way.
      for (std::size_t at = 0; at < 40 && at < tame.size(); ++at) {
        // The block is rebuilt for each position, so it holds one infinity at a time. With 48
        // values and positions up to 39, tame values follow the infinity when enough are
        // available.
        std::vector<float> block(tame.begin(), tame.begin() + std::min<std::size_t>(tame.size(), 48));
        block[at] = std::numeric_limits<float>::infinity();
        std::vector<float> snappedBy(block.size());
        cadcam::detail::SnapValues(block.data(), block.size(), step, snappedBy.data(), kernel);
        for (std::size_t i = 0; i < block.size(); ++i)
          ASSERT_EQ(RawBits(snappedBy[i]), RawBits(ReferenceRound(block[i], step)))
              << "kernel " << static_cast<int>(kernel) << ", step " << step << ", infinity at " << at << ", value "
              << i;
      }
    }
  }
  std::mt19937_64 again(11);
  for (const double step : {1e-6, 1.0, 0.1, 1e-300}) {
    for (const double v : AwkwardValues<double>(step, again)) {
      double snapped;
      // A count of 1 exercises the shortest array, with no full vector to fill.
      cadcam::detail::SnapValues(&v, 1, step, &snapped);
      EXPECT_EQ(RawBits(snapped), RawBits(ReferenceRound(v, step))) << "step " << step << ", value " << v;
    }
  }
}


}  // namespace
