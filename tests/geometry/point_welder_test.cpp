#include "geometry/point_welder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/geometry/weld_reference.h"

namespace {

using namespace weld_reference;

TEST(WeldReference, TheWelderNumbersCornersAsTheMeshWeldDoes) {
  // A reader's soup (every corner a point of its own) handed over in pieces
  // of many sizes, into a list that already holds points: the points and
  // numbers of the weld of the whole soup, after the points already there.
  const tqContainerMeshF soup = SoupOf(RandomMesh<tqContainerMeshF>(0.5f, 30000, 12000, 99));
  const auto& corners = soup.GetPoints();
  const auto expected = Weld(soup, 0.5f);

  const cadcam::tqTPoint3d<float> before(9, 9, 9);
  std::vector<cadcam::tqTPoint3d<float>> points(2, before);
  cadcam::detail::PointWelder<float> welder(points, 0.5f, 10);
  std::vector<std::uint32_t> numbers(corners.size());
  std::size_t done = 0;
  for (std::size_t piece = 1; done < corners.size(); piece = piece * 3 + 1) {
    const std::size_t n = std::min(piece, corners.size() - done);
    welder.Add(corners.data() + done, n, numbers.data() + done);
    done += n;
  }
  ASSERT_EQ(points.size(), expected.points.size() + 2);
  EXPECT_TRUE(SameBits(points[0], before) && SameBits(points[1], before));
  for (std::size_t i = 0; i < expected.points.size(); ++i)
    ASSERT_TRUE(SameBits(points[i + 2], expected.points[i])) << "point " << i;
  std::vector<std::uint32_t> kept;
  for (std::size_t i = 0; i < numbers.size(); i += 3) {
    const std::uint32_t a = numbers[i] - 2, b = numbers[i + 1] - 2, c = numbers[i + 2] - 2;
    if (a != b && b != c && a != c) kept.insert(kept.end(), {a, b, c});
  }
  EXPECT_EQ(kept, expected.corners);
}

}  // namespace
