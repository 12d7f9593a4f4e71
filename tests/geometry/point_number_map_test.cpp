#include "geometry/point_number_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "geometry/point_welder.h"
#include "geometry/thread_budget.h"
#include "tests/geometry/weld_reference.h"

namespace {

using namespace weld_reference;

// The map alone, keys kept by the test: keys whose tags share a home, at
// the table's end (their probes go on at its start), its start and its
// middle, each found again under its number and never under another's.
TEST(PointNumberMap, FindsEachKeyAmongTagsThatShareAHome) {
  using cadcam::detail::PointNumberMap;
  PointNumberMap map;
  map.Clear(PointNumberMap::CapacityFor(100), 0);
  const struct {
    const char* name;
    std::uint32_t tag;
  } homes[] = {{"the last slot", 0xFFFFFFFFu}, {"the first slot", 0u}, {"the middle", 0x80000000u}};
  std::vector<int> keys;
  const auto look = [&](std::uint32_t tag, int key, bool& inserted) {
    return map.FindOrInsert(tag, static_cast<std::uint32_t>(keys.size()),
                            [&](std::uint32_t number) { return keys[number] == key; }, inserted);
  };
  for (int round = 0; round < 2; ++round) {
    for (std::size_t h = 0; h < 3; ++h) {
      for (int k = 0; k < 10; ++k) {
        const int key = static_cast<int>(h) * 100 + k;
        bool inserted = false;
        const std::uint32_t number = look(homes[h].tag, key, inserted);
        EXPECT_EQ(inserted, round == 0) << homes[h].name << ", key " << key;
        ASSERT_LT(number, keys.size() + (round == 0 ? 1 : 0)) << homes[h].name << ", key " << key;
        if (inserted) keys.push_back(key);
        EXPECT_EQ(keys[number], key) << homes[h].name << ", round " << round;
      }
    }
  }
  EXPECT_EQ(map.Size(), 30u);
  EXPECT_TRUE(map.Holds(map.Size() + 1, keys.size() + 1));
  EXPECT_FALSE(map.Holds(map.Capacity(), keys.size()));  // never full: it grows at 85 %
}

// The welder's numbers for every corner, on one thread and on teams, into a
// list that holds before points already, against a numbering one by one.
template <class T>
void ExpectWelderNumbers(const std::string& what, const std::vector<cadcam::tqTPoint3d<T>>& corners, T step,
                         std::size_t before, std::size_t hint) {
  using Key = std::tuple<Word<T>, Word<T>, Word<T>>;
  std::vector<cadcam::tqTPoint3d<T>> expectedPoints;
  std::vector<std::uint32_t> expected;
  std::map<Key, std::uint32_t> keys;
  for (const auto& c : corners) {
    T k[3] = {c.x, c.y, c.z};
    bool nan = false;
    for (T& x : k) {
      if (step != T(0)) x = ReferenceRound(x, step);
      nan = nan || std::isnan(x);
      x += T(0);
    }
    const auto next = static_cast<std::uint32_t>(before + expectedPoints.size());
    std::uint32_t number = next;
    if (!nan) number = keys.emplace(Key(RawBits(k[0]), RawBits(k[1]), RawBits(k[2])), next).first->second;
    if (number == next) expectedPoints.push_back(c);
    expected.push_back(number);
  }
  const cadcam::tqTPoint3d<T> earlier(T(7), T(7), T(7));
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(what + ", " + std::to_string(threads) + " threads");
    cadcam::detail::ThreadBudget budget(threads, cadcam::detail::TeamChoice::kWhereverItCan);
    std::vector<cadcam::tqTPoint3d<T>> points(before, earlier);
    cadcam::detail::PointWelder<T> welder(points, step, hint, threads, &budget);
    std::vector<std::uint32_t> numbers(corners.size());
    constexpr std::size_t kRun = cadcam::detail::PointWelder<T>::kParallelRun;
    const std::size_t runs[] = {kRun, 3 * 1024, kRun + 1, 100000};
    for (std::size_t done = 0, r = 0; done < corners.size(); ++r) {
      const std::size_t n = std::min(runs[r % 4], corners.size() - done);
      welder.Add(corners.data() + done, n, numbers.data() + done);
      done += n;
    }
    ASSERT_EQ(points.size(), before + expectedPoints.size());
    for (std::size_t i = 0; i < expectedPoints.size(); ++i)
      ASSERT_TRUE(SameBits(points[before + i], expectedPoints[i])) << "point " << i;
    for (std::size_t i = 0; i < corners.size(); ++i) ASSERT_EQ(numbers[i], expected[i]) << "corner " << i;
  }
}

// Corners that are points of their own first (a coordinate that is not a
// number), then a random mesh's corners.
struct MapCase {
  const char* name;
  std::size_t ownPoints;  // before the mesh's corners
  std::size_t before;     // points in the list already
  std::size_t hint;       // the corners the welder is told of
  std::size_t meshPoints, meshTriangles;
  std::uint32_t reach;
  std::size_t ownAfter = 0;  // the mesh's corners that come before its own points
};

template <class T>
std::vector<cadcam::tqTPoint3d<T>> MapCaseCorners(const MapCase& c, T step, std::uint64_t seed) {
  using Mesh = std::conditional_t<std::is_same<T, float>::value, tqContainerMeshF, tqContainerMeshD>;
  std::vector<cadcam::tqTPoint3d<T>> corners;
  const Mesh soup = SoupOf(RandomMesh<Mesh>(step, c.meshPoints, c.meshTriangles, seed, c.reach));
  const auto& mesh = soup.GetPoints();
  const auto at = mesh.begin() + static_cast<std::ptrdiff_t>(std::min(c.ownAfter, mesh.size()));
  corners.insert(corners.end(), mesh.begin(), at);
  for (std::size_t i = 0; i < c.ownPoints; ++i)
    corners.emplace_back(std::numeric_limits<T>::quiet_NaN(), static_cast<T>(i % 5), T(1));
  corners.insert(corners.end(), at, mesh.end());
  return corners;
}

const MapCase kMapCases[] = {
    // More numbers than the first table's values hold, without entries.
    {"numbers past the first values", 140000, 0, 200000, 40000, 20000, 0},
    {"numbers past the first values, repeats close by", 140000, 0, 200000, 20000, 20000, 12},
    {"points in the list, a map that regrows", 0, 100000, 10, 200000, 30000, 0},
    {"estimate far too low", 0, 0, 10, 300000, 100000, 0},
    {"estimate far too low, repeats close by", 0, 0, 10, 100000, 60000, 12},
    {"own points and points in the list", 70000, 3, 10, 60000, 30000, 0},
    // The first corners foresee fewer numbers than come (points of their own
    // after them, no entries): the table is made anew at its size, and the
    // mesh's later corners still find their points.
    {"numbers past those foreseen", 200000, 0, 260000, 20000, 20000, 0, 30000},
};

TEST(WeldReference, TheMapMadeAnewKeepsTheNumbers) {
  // A table made anew holds what the points give back; its values fit the
  // numbers that come.
  std::uint64_t seed = 500;
  for (const MapCase& c : kMapCases) {
    for (const float step : {0.5f, 0.0f})
      ExpectWelderNumbers<float>(std::string(c.name) + ", step " + std::to_string(step),
                                 MapCaseCorners<float>(c, step, seed++), step, c.before, c.hint);
  }
  ExpectWelderNumbers<double>("doubles, estimate far too low", MapCaseCorners<double>(kMapCases[3], 1e-6, seed++),
                              1e-6, 5, 10);
}

TEST(WeldReference, KeysWhoseTagBitsMeetWeldApart) {
  // With few bits of a tag or none in the slots, probes meet other keys and
  // other threads' claims all the time: only keys tell.
  struct TagBits {
    explicit TagBits(int bits) { cadcam::detail::SetWeldMapTagBits(bits); }
    ~TagBits() { cadcam::detail::SetWeldMapTagBits(32); }
  };
  std::uint64_t seed = 700;
  for (const int bits : {0, 1, 3}) {
    const TagBits few(bits);
    const std::string tagBits = std::to_string(bits) + " tag bits, ";
    for (const MapCase& c : {kMapCases[0], kMapCases[4], kMapCases[5]})
      ExpectWelderNumbers<float>(tagBits + c.name, MapCaseCorners<float>(c, 0.5f, seed++), 0.5f, c.before, c.hint);
    ExpectWelderMatchesReference<tqContainerMeshF>(1e-6f, 100000, 40000, seed++);
    ExpectWelderMatchesReference<tqContainerMeshF>(0.5f, 20000, 40000, seed++, 12);
    ExpectWelderMatchesReference<tqContainerMeshD>(1e-6, 20000, 40000, seed++);
  }
}


}  // namespace
