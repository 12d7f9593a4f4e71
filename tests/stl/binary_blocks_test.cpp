// The binary reader's block pipeline: large welded meshes read a block of
// batches at a time, each block taken apart on several threads while the
// weld runs on a thread of its own. It gives what the facet-by-facet reading
// gives: the same mesh, errors and progress.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "geometry/mesh.h"
#include "geometry/mesh_passes.h"
#include "runtime/encoding.h"
#include "runtime/exception.h"
#include "services/openmp_params.h"
#include "stl/binary_stl_reader.h"
#include "stl/stl_import.h"
#include "tests/support/binary_stl_read.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"

namespace {

using cadcam::tqTMesh;
using cadcam::tqTPoint3d;
using measures::tqUnitsFactory;
using tqtest::FloatFromBits;
using tqtest::ReadFromString;
using tqtest::RecordingHandler;
using tqtest::StlBytes;
using tqtest::StlFacet;
using tqtest::UnitFacet;
using Handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;
using FloatT = cadcam::tqSTLTranslatorFloat;
using DoubleT = cadcam::tqSTLTranslatorDouble;
using Header = FloatT::HeaderData;

// Many facets from corners that repeat, that snap together from other bits,
// at half a step, at both zeros and at NaN.
std::vector<StlFacet> ManyFacets(std::size_t count) {
  const float pool[] = {0.0f,    -0.0f, 1.0f,  2.5e-6f, 3.5e-6f,
                        2.6e-6f, 7.0f,  -7.0f, 1e3f,    std::numeric_limits<float>::quiet_NaN()};
  const float eps = 1e-6f, beyond = std::nextafter(eps, 1.0f);
  const std::array<float, 3> nearZero[] = {
      {0, 0, 0}, {-0.0f, 0, 0}, {eps, -eps, eps}, {beyond, 0, 0}, {0, -beyond, eps}};
  std::uint64_t state = 42;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  std::vector<StlFacet> facets;
  for (std::size_t i = 0; i < count; ++i) {
    // Normals that tell the facets apart.
    StlFacet f = UnitFacet(static_cast<float>(i % 13), 0, 1, static_cast<float>(next() % 300));
    // Now and then one at or just beyond the bound of a recomputed normal.
    if (i % 97 == 0) f.normal = nearZero[(i / 97) % 5];
    f.corners[1][1] = pool[next() % 10];
    f.corners[2][2] = pool[next() % 10] + static_cast<float>(next() % 4);
    facets.push_back(f);
  }
  return facets;
}

template <class T>
void ExpectSameMesh(const tqTMesh<T>& mesh, const tqTMesh<T>& expected) {
  ASSERT_EQ(mesh.GetPoints().size(), expected.GetPoints().size());
  for (std::size_t i = 0; i < mesh.GetPoints().size(); ++i) {
    const auto& p = mesh.GetPoints()[i];
    const auto& q = expected.GetPoints()[i];
    ASSERT_EQ(std::memcmp(&p, &q, sizeof p), 0) << "point " << i;
  }
  ASSERT_EQ(mesh.GetTriangles().size(), expected.GetTriangles().size());
  for (std::size_t i = 0; i < mesh.GetTriangles().size(); ++i) {
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(mesh.GetTriangles()[i].pointIndex[c], expected.GetTriangles()[i].pointIndex[c]) << i;
    // Bit for bit: a normal made from corners that are not numbers is not one either.
    const auto& n = mesh.GetTriangles()[i].normal;
    const auto& m = expected.GetTriangles()[i].normal;
    ASSERT_EQ(std::memcmp(&n, &m, sizeof n), 0) << "normal " << i;
  }
}

tqTMesh<float> ReadAscii(const std::string& text, bool weld) {
  std::istringstream in(text);
  tqTMesh<float> mesh(tqUnitsFactory::METRIC);
  Header header;
  cadcam::ReadSTL(in, mesh, &header, false, false, weld, Handler(new interact::tqUpdateHandlerEmpty));
  return mesh;
}

// Restores the process's thread count.
class ThreadCountScope {
 public:
  explicit ThreadCountScope(int count) : before(tqOpenMPParams::GetThreadCount()) {
    tqOpenMPParams::SetThreadCount(count, false);
  }
  ~ThreadCountScope() { tqOpenMPParams::SetThreadCount(before, false); }

 private:
  const std::int32_t before;
};

TEST(BinaryBlocks, WeldingWhileReadingGivesTheWeldOfTheWholeMesh) {
  // Large enough that, with threads, the weld runs beside the reading and
  // blocks come back from it while later ones are read.
  const std::vector<StlFacet> facets = ManyFacets(70000);
  StlBytes file;
  for (const StlFacet& f : facets) file.Add(f);
  const std::string bytes = file.Bytes();
  tqTMesh<float> expected = ReadFromString<FloatT, true, false>(bytes);
  ASSERT_GT(expected.GetPoints().size(), 100000u);
  cadcam::WeldMeshPoints(expected, expected.GetPrecision(), Handler());
  // Text has no word for NaN.
  std::vector<StlFacet> numbers = facets;
  for (StlFacet& f : numbers) {
    for (auto& c : f.corners) {
      for (float& v : c) v = std::isnan(v) ? 5.0f : v;
    }
  }
  const std::string text = tqtest::AsciiSTL("many", numbers);
  tqTMesh<float> expectedText = ReadAscii(text, false);
  cadcam::WeldMeshPoints(expectedText, expectedText.GetPrecision(), Handler());
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const ThreadCountScope scope(threads);
    ExpectSameMesh(ReadFromString<FloatT, true, true>(bytes), expected);
    ExpectSameMesh(ReadAscii(text, true), expectedText);
    // A failure while the weld of earlier blocks goes on beside the reading.
    std::vector<StlFacet> bad = facets;
    bad[35000].corners[1][0] = std::numeric_limits<float>::infinity();
    StlBytes badFile;
    for (const StlFacet& f : bad) badFile.Add(f);
    EXPECT_TQ_THROW((ReadFromString<FloatT, true, true>(badFile.Bytes())), misc::tqException, 3514,
                    "Operation failed because meshes have infinity points");
  }
}

// A welded read on threads gives what the one-thread read gives: the same
// mesh, or the same error after the same progress calls.
template <class Tr>
void ExpectSameReadOnThreads(const std::string& bytes, const std::string& what, int cancelFromQuery = 0) {
  using T = typename Tr::value_type;
  struct Read {
    bool failed = false;
    int code = 0;
    std::string message;
    std::vector<tqtest::ProgressCall> calls;
    std::unique_ptr<tqTMesh<T>> mesh;
  };
  const auto read = [&bytes, cancelFromQuery](int threads) {
    const ThreadCountScope scope(threads);
    Read r;
    RecordingHandler* h = new RecordingHandler;
    h->cancelFromQuery = cancelFromQuery;
    Handler handler(h);
    try {
      r.mesh.reset(new tqTMesh<T>(ReadFromString<Tr, true, true>(bytes, nullptr, handler)));
    } catch (const misc::tqException& e) {
      r.failed = true;
      r.code = e.GetErrorCode();
      r.message = std::string(typeid(e).name()) + ": " + misc::to_utf8(e.GetFullErrorMessage());
    }
    r.calls = h->calls;
    return r;
  };
  const Read one = read(1), many = read(4);
  SCOPED_TRACE(what);
  ASSERT_EQ(many.failed, one.failed);
  EXPECT_EQ(many.code, one.code);
  EXPECT_EQ(many.message, one.message);
  ASSERT_EQ(many.calls.size(), one.calls.size());
  for (std::size_t i = 0; i < one.calls.size(); ++i) {
    EXPECT_EQ(many.calls[i].what, one.calls[i].what) << "call " << i;
    EXPECT_EQ(many.calls[i].value, one.calls[i].value) << "call " << i;
  }
  if (one.failed) return;
  ExpectSameMesh(*many.mesh, *one.mesh);
}

TEST(BinaryBlocks, ReadingOnThreadsKeepsErrorsAndProgress) {
  // Far enough in that several blocks were read and welded before.
  constexpr std::size_t kAt = 35000;
  const std::vector<StlFacet> facets = ManyFacets(40000);
  struct Case {
    const char* what;
    float value;
    bool failsAsFloat, failsAsDouble;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const Case& c :
       {Case{"none", 1.0f, false, false}, Case{"just beyond the float range", 3.1e38f, true, false},
        Case{"the range itself", 3e38f, false, false}, Case{"infinity", inf, true, true},
        Case{"minus infinity", -inf, true, true},
        Case{"NaN", std::numeric_limits<float>::quiet_NaN(), false, false},
        Case{"subnormal", FloatFromBits(5u), false, false}}) {
    std::vector<StlFacet> changed = facets;
    // A corner of its own, so the points show the value as read.
    changed[kAt].corners[2][0] = 4321.5f;
    changed[kAt].corners[2][1] = c.value;
    changed[kAt].corners[2][2] = -98.25f;
    StlBytes file;
    for (const StlFacet& f : changed) file.Add(f);
    ExpectSameReadOnThreads<FloatT>(file.Bytes(), std::string(c.what) + " as float");
    ExpectSameReadOnThreads<DoubleT>(file.Bytes(), std::string(c.what) + " as double");
    // The cases do fail where they should (the same on both paths above).
    const ThreadCountScope scope(4);
    bool failed = false;
    try {
      ReadFromString<FloatT, true, true>(file.Bytes());
    } catch (const misc::tqException&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.failsAsFloat) << c.what;
    failed = false;
    try {
      ReadFromString<DoubleT, true, true>(file.Bytes());
    } catch (const misc::tqException&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.failsAsDouble) << c.what;
  }
  // Cancelled, and data that ends early, mid-block.
  StlBytes file;
  for (const StlFacet& f : facets) file.Add(f);
  const std::string bytes = file.Bytes();
  ExpectSameReadOnThreads<FloatT>(bytes, "cancelled at the 20th query", 20);
  ExpectSameReadOnThreads<FloatT>(bytes.substr(0, 84 + 50 * kAt), "ending between facets");
  ExpectSameReadOnThreads<FloatT>(bytes.substr(0, 84 + 50 * kAt + 20), "ending inside a facet");
}

// A mesh that takes attribute words is read facet by facet, never in
// blocks: the same bytes through both.
class AttributeMesh : public tqTMesh<float> {
 public:
  AttributeMesh() : tqTMesh<float>(tqUnitsFactory::METRIC) {}
  bool HasTriangleAdditionalData() const override { return true; }
  void SetTriangleAdditionalData(std::size_t, std::uint16_t) override {}
};

TEST(BinaryBlocks, BlocksGiveWhatFacetByFacetGives) {
  // Blocks that end inside runs of skipped facets, and facets that collapse
  // once welded.
  std::vector<StlFacet> facets = ManyFacets(100000);
  for (std::size_t i = 15990; i < 16020; ++i) facets[i].corners[1] = facets[i].corners[0];
  for (std::size_t i = 40000; i < 40100; ++i) facets[i].corners[2][0] = facets[i].corners[0][0] + 5e-7f;
  StlBytes file;
  for (const StlFacet& f : facets) file.Add(f);
  const std::string bytes = file.Bytes();
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const ThreadCountScope scope(threads);
    tqTMesh<float> blocks = ReadFromString<FloatT, true, true>(bytes);
    AttributeMesh facetByFacet;
    {
      std::istringstream in(bytes);
      Header header;
      cadcam::ParseSTLStream<FloatT, std::istream, true, true> reader(
          in, facetByFacet, &header, Handler(new interact::tqUpdateHandlerEmpty));
    }
    ExpectSameMesh(blocks, static_cast<const tqTMesh<float>&>(facetByFacet));
    const auto a = blocks.GetBoundingBox(), b = facetByFacet.GetBoundingBox();
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  }
}

}  // namespace
