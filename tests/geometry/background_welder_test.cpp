/*
 * Feeds corner points in blocks to a welder that works on another thread and expects the same
 * numbers and the same point bits as one pass of the plain welder. Submit may hand back the
 * numbers of an earlier block, and Finish is called until it returns null to collect the rest. The
 * other cases cover the end of a welder's life: going away with blocks still queued, and freeing
 * an object handed to it.
 */
#include "geometry/background_welder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "geometry/point_welder.h"
#include "tests/geometry/weld_reference.h"

namespace {

using namespace weld_reference;

TEST(BackgroundWelder, NumbersBlocksAsTheWelderDoes) {
  const tqContainerMeshF soup = SoupOf(RandomMesh<tqContainerMeshF>(0.5f, 50000, 30000, 77));
  const auto& corners = soup.GetPoints();
  std::vector<cadcam::tqTPoint3d<float>> expectedPoints;
  std::vector<std::uint32_t> expected(corners.size());
  cadcam::detail::PointWelder<float>(expectedPoints, 0.5f, corners.size(), 1)
      .Add(corners.data(), corners.size(), expected.data());

  std::vector<cadcam::tqTPoint3d<float>> points;
  std::vector<std::uint32_t> numbers;
  {
    cadcam::detail::BackgroundWelder<float> welder(points, 0.5f, corners.size(), 4);
    EXPECT_EQ(welder.Finish(), nullptr);  // nothing submitted yet
    std::vector<cadcam::tqTPoint3d<float>> block;
    const auto take = [&numbers](const std::vector<std::uint32_t>* done) {
      if (done) numbers.insert(numbers.end(), done->begin(), done->end());
    };
    // Blocks grow as 1, 8, 43, 218 and so on, so block borders fall inside triangles and the last
    // block is cut at the end of the corners.
    for (std::size_t at = 0, size = 1; at < corners.size(); at += size, size = size * 5 + 3) {
      const std::size_t end = std::min(corners.size(), at + size);
      block.assign(corners.begin() + static_cast<std::ptrdiff_t>(at), corners.begin() + static_cast<std::ptrdiff_t>(end));
      take(welder.Submit(block));
      EXPECT_TRUE(block.empty());
    }
    while (const std::vector<std::uint32_t>* done = welder.Finish()) take(done);
    EXPECT_EQ(welder.Finish(), nullptr);
  }
  // Blocks are appended as they come back, so this holds only if they return in the order they
  // were submitted.
  EXPECT_EQ(numbers, expected);
  ASSERT_EQ(points.size(), expectedPoints.size());
  for (std::size_t i = 0; i < points.size(); ++i) ASSERT_TRUE(SameBits(points[i], expectedPoints[i])) << i;

  // Gone with blocks in line: it waits for them.
  std::vector<cadcam::tqTPoint3d<float>> more;
  {
    cadcam::detail::BackgroundWelder<float> welder(more, 0.5f, corners.size(), 2);
    // The division drops a remainder, which then makes a short fourth block. With fewer than three
    // corners the step would be 0 and the loop would not end.
    const std::size_t third = corners.size() / 3;
    for (std::size_t at = 0; at < corners.size(); at += third) {
      std::vector<cadcam::tqTPoint3d<float>> block(corners.begin() + static_cast<std::ptrdiff_t>(at),
                                                   corners.begin() + static_cast<std::ptrdiff_t>(std::min(corners.size(), at + third)));
      welder.Submit(block);
    }
  }
  EXPECT_EQ(more.size(), expectedPoints.size());
}

// What the caller is done with goes with the welder's tables, on the
// welder's thread, once the welder is gone; the caller's object is left empty.
TEST(BackgroundWelder, FreesWhatItIsGivenOnItsOwnThread) {
  struct Recorder {
    std::promise<std::thread::id>* freed = nullptr;
    explicit Recorder(std::promise<std::thread::id>* p) : freed(p) {}
    // The source gives up its pointer, so just one object fulfils the promise; a second set_value
    // would throw.
    Recorder(Recorder&& other) noexcept : freed(std::exchange(other.freed, nullptr)) {}
    ~Recorder() {
      if (freed) freed->set_value(std::this_thread::get_id());
    }
  };
  std::promise<std::thread::id> freedOn;
  std::future<std::thread::id> freed = freedOn.get_future();
  std::vector<cadcam::tqTPoint3d<float>> points;
  {
    cadcam::detail::BackgroundWelder<float> welder(points, 0.5f, 100, 2);
    std::vector<cadcam::tqTPoint3d<float>> block(10, cadcam::tqTPoint3d<float>(1, 2, 3));
    welder.Submit(block);
    Recorder mine(&freedOn);
    welder.FreeLater(mine);
    EXPECT_EQ(mine.freed, nullptr);
    EXPECT_NE(welder.Finish(), nullptr);
    EXPECT_EQ(freed.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);  // not while it is there
  }
  EXPECT_EQ(points.size(), 1u);
  // The wait allows for the object being freed after the welder's destructor has returned.
  ASSERT_EQ(freed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(freed.get(), std::this_thread::get_id());
}


}  // namespace
