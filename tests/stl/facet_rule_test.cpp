/*
 * Holds two forms of the facet rule against each other on binary STL facets. The first two tests
 * hand raw 50-byte records to FacetRuleDifference, once from a named table and once from a seeded
 * pseudo-random stream. The last test works a level higher: it reads one file into a plain mesh
 * and into an AttributeMesh, which send the reader down different paths, and compares the results.
 * Both random tests draw from the EdgeValues pool and mix it with ordinary values, so that facets
 * are not all refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "stl/binary_stl_reader.h"
#include "tests/support/binary_stl_read.h"
#include "tests/support/facet_rule_check.h"
#include "tests/support/stl_bytes.h"

namespace {

using cadcam::tqTMesh;
using cadcam::tqTPoint3d;
using measures::tqUnitsFactory;
using tqtest::FloatFromBits;
using tqtest::StlBytes;
using tqtest::StlFacet;
using tqtest::UnitFacet;
using Handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;
using FloatT = cadcam::tqSTLTranslatorFloat;

// A binary STL file is an 80-byte header, a 4-byte count, then records of 50 bytes (twelve floats
// and a 16-bit word), so the first record starts at byte 84.
std::string Record(const StlFacet& f) { return StlBytes().Add(f).Bytes().substr(84, 50); }

std::string Describe(const StlFacet& f) {
  std::ostringstream s;
  // Nine significant digits tell any two finite floats apart, so a printed facet can be typed back
  // in exactly.
  s.precision(9);
  s << "normal (" << f.normal[0] << ", " << f.normal[1] << ", " << f.normal[2] << ")";
  for (const auto& c : f.corners) s << " (" << c[0] << ", " << c[1] << ", " << c[2] << ")";
  return s.str();
}

// Values where the rule's steps turn: zeros, subnormals, the near-zero bound
// of a file normal, the tiny-normal bound, the range, the infinities, NaN.
std::vector<float> EdgeValues() {
  // The square of 2^-63 is 2^-126, the smallest normal float, so the products of anything smaller
  // turn subnormal. The range of 3e38 lies below the largest float, about 3.4e38, which leaves
  // finite values on both sides of it.
  const float eps = 1e-6f, tiny = std::ldexp(1.0f, -63), range = 3e38f;
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> v = {0.0f,
                          -0.0f,
                          FloatFromBits(1u),
                          FloatFromBits(0x80000001u),
                          FloatFromBits(0x007FFFFFu),
                          std::numeric_limits<float>::min(),
                          eps,
                          -eps,
                          std::nextafter(eps, 1.0f),
                          std::nextafter(eps, 0.0f),
                          tiny,
                          std::nextafter(tiny, 0.0f),
                          5e-7f,
                          1.0f,
                          -1.0f,
                          2.0f,
                          1e3f,
                          range,
                          -range,
                          std::nextafter(range, inf),
                          -std::nextafter(range, inf),
                          std::numeric_limits<float>::max(),
                          inf,
                          -inf,
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN()};
  return v;
}

TEST(FacetRule, BothFormsAgreeOnChosenFacets) {
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::ldexp(1.0f, -63);
  struct Case {
    const char* what;
    StlFacet facet;
  };
  // All three corners lie on the x axis, so the cross product of the edges is zero although the
  // corners are distinct.
  StlFacet collinear{{0, 0, 1}, {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, 0};
  StlFacet coincident = UnitFacet(0, 0, 1);
  coincident.corners[1] = coincident.corners[0];
  StlFacet nearTolerance = UnitFacet(0, 0, 1);
  // Every coordinate is half of the 1e-6 tolerance passed below.
  nearTolerance.corners[1] = {5e-7f, 5e-7f, 5e-7f};
  StlFacet atTolerance = UnitFacet(0, 0, 1);
  // The x value is the same float as the tolerance, so a form using < where the other uses <=
  // would show here.
  atTolerance.corners[1] = {1e-6f, 5e-7f, 0};
  StlFacet beyond = UnitFacet(0, 0, 1);
  // Still a finite float, so a test for infinity alone would let it through.
  beyond.corners[2][1] = 3.1e38f;
  StlFacet infinite = UnitFacet(0, 0, 1);
  infinite.corners[0][2] = -inf;
  StlFacet notANumber = UnitFacet(0, 0, 1);
  // NaN makes every ordered comparison false, so "not greater" and "less or equal" part ways here.
  notANumber.corners[1][0] = std::numeric_limits<float>::quiet_NaN();
  StlFacet subnormal = UnitFacet(FloatFromBits(0x80000001u), 0, 1);
  subnormal.corners[0] = {FloatFromBits(1u), -FloatFromBits(1u), -0.0f};
  const Case cases[] = {
      {"unit triangle, zero normal", UnitFacet(0, 0, 0)},
      {"normal at the near-zero bound", UnitFacet(1e-6f, 1e-6f, 1e-6f)},
      {"normal just past the bound", UnitFacet(0, 0, 2e-6f)},
      {"NaN normal", UnitFacet(std::numeric_limits<float>::quiet_NaN(), 0, 0)},
      {"tiny normal", UnitFacet(tiny / 2, tiny / 2, tiny / 2)},
      {"normal at the tiny bound", UnitFacet(0, 0, tiny)},
      {"collinear corners", collinear},
      {"coincident corners", coincident},
      {"corners within the tolerance", nearTolerance},
      {"corners at the tolerance", atTolerance},
      {"corner beyond the float range", beyond},
      {"infinite corner", infinite},
      {"NaN corner", notANumber},
      {"subnormal values", subnormal},
  };
  for (const Case& c : cases) {
    const std::string record = Record(c.facet);
    EXPECT_EQ(tqtest::FacetRuleDifference(reinterpret_cast<const unsigned char*>(record.data()),
                                          tqTPoint3d<float>(1e-6f, 1e-6f, 1e-6f)),
              "")
        << c.what;
  }
}

TEST(FacetRule, BothFormsAgreeOnFacetsOfEdgeValues) {
  const std::vector<float> pool = EdgeValues();
  // The fixed seed makes a reported facet number reproducible. The state runs on across the
  // tolerances, so a rerun has to start from the beginning.
  std::uint64_t state = 7;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The unsigned product wraps by definition. The low bits of such a generator repeat quickly
    // (the lowest one just alternates), so only the upper 31 bits are used.
    return static_cast<std::size_t>(state >> 33);
  };
  for (const float step : {1e-6f, 0.5f, 0.0f}) {
    const tqTPoint3d<float> tolerance(step, step, step);
    for (int i = 0; i < 20000; ++i) {
      // Mostly ordinary corners with an edge value here and there, so that
      // facets stay as well as go.
      StlFacet f = UnitFacet(0, 0, 1, static_cast<float>(next() % 5));
      // About half the normal's components come from the pool, the others are 0, 1 or 2.
      for (float& v : f.normal) v = next() % 2 ? pool[next() % pool.size()] : static_cast<float>(next() % 3);
      for (auto& c : f.corners) {
        for (float& v : c) {
          // With nine coordinates and a chance of one in three, a facet gets three pool values on
          // average.
          if (next() % 3 == 0) v = pool[next() % pool.size()];
        }
      }
      const std::string record = Record(f);
      const std::string difference =
          tqtest::FacetRuleDifference(reinterpret_cast<const unsigned char*>(record.data()), tolerance);
      // Stops at the first difference instead of printing up to 60000 of them.
      ASSERT_EQ(difference, "") << "tolerance " << step << ", facet " << i << ": " << Describe(f);
    }
  }
}

// Records that make an attribute word are taken one by one in the facet's
// own form; the others in lanes. Both give the same mesh.
class AttributeMesh : public tqTMesh<float> {
 public:
  AttributeMesh() : tqTMesh<float>(tqUnitsFactory::METRIC) {}
  bool HasTriangleAdditionalData() const override { return true; }
  // The words are dropped, since only points, triangles and boxes are compared.
  void SetTriangleAdditionalData(std::size_t, std::uint16_t) override {}
};

// Constructing the reader does the whole read, so each mesh gets a reader and a fresh stream over
// the same bytes. A failed ASSERT leaves only this instantiation; the caller goes on with the
// next.
template <bool b1, bool b2>
void ExpectSameMeshOnBothPaths(const std::string& bytes, const char* what) {
  SCOPED_TRACE(std::string(what) + (b1 ? ", b1" : "") + (b2 ? ", b2" : ""));
  FloatT::HeaderData header;
  tqTMesh<float> lanes(tqUnitsFactory::METRIC);
  AttributeMesh scalar;
  {
    std::istringstream in(bytes);
    cadcam::ParseSTLStream<FloatT, std::istream, b1, b2> reader(in, lanes, &header,
                                                                Handler(new interact::tqUpdateHandlerEmpty));
  }
  {
    std::istringstream in(bytes);
    cadcam::ParseSTLStream<FloatT, std::istream, b1, b2> reader(in, scalar, &header,
                                                                Handler(new interact::tqUpdateHandlerEmpty));
  }
  // The sizes must match before the loops below may use one index for both meshes.
  ASSERT_EQ(lanes.GetPoints().size(), scalar.GetPoints().size());
  ASSERT_EQ(lanes.GetTriangles().size(), scalar.GetTriangles().size());
  // Two empty meshes would agree on everything and prove nothing.
  EXPECT_GT(lanes.GetTriangles().size(), 0u);
  // Comparing bytes tells -0 from 0 and lets equal NaN patterns match, which == would not.
  for (std::size_t i = 0; i < lanes.GetPoints().size(); ++i)
    ASSERT_EQ(std::memcmp(&lanes.GetPoints()[i], &scalar.GetPoints()[i], sizeof(tqTPoint3d<float>)), 0)
        << "point " << i;
  for (std::size_t i = 0; i < lanes.GetTriangles().size(); ++i) {
    const auto& a = lanes.GetTriangles()[i];
    const auto& b = scalar.GetTriangles()[i];
    ASSERT_TRUE(tqtest::detail::SameComputed(a.normal, b.normal)) << "normal " << i;
    for (int c = 0; c < 3; ++c) ASSERT_EQ(a.pointIndex[c], b.pointIndex[c]) << "triangle " << i;
  }
  const auto boxA = lanes.GetBoundingBox(), boxB = scalar.GetBoundingBox();
  EXPECT_EQ(std::memcmp(&boxA, &boxB, sizeof boxA), 0);
}

TEST(FacetRule, ReadersPathsInLanesAndFacetByFacetGiveTheSameMesh) {
  const std::vector<float> pool = EdgeValues();
  std::uint64_t state = 11;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  StlBytes file;
  for (int i = 0; i < 5000; ++i) {
    StlFacet f = UnitFacet(0, 0, 1, static_cast<float>(next() % 50));
    // Normals keep the full pool, infinities included; only the corners are limited below.
    for (float& v : f.normal) v = next() % 2 ? pool[next() % pool.size()] : static_cast<float>(next() % 3);
    for (auto& c : f.corners) {
      for (float& v : c) {
        // No value beyond the range: that stops the read.
        if (next() % 4 == 0) {
          v = pool[next() % pool.size()];
          // NaN compares false with the bound, so NaN corners stay in the file, and so does 3e38
          // itself.
          if (std::fabs(v) > 3e38f) v = -1.0f;
        }
      }
    }
    file.Add(f);
  }
  const std::string bytes = file.Bytes();
  ExpectSameMeshOnBothPaths<true, false>(bytes, "edge values");
  ExpectSameMeshOnBothPaths<false, false>(bytes, "edge values");
  ExpectSameMeshOnBothPaths<true, true>(bytes, "edge values");
  ExpectSameMeshOnBothPaths<false, true>(bytes, "edge values");
}

}  // namespace
