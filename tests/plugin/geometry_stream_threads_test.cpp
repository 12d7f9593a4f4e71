// Geometry streams a host holds: a stream reads ahead on a thread of its own
// only while it is being read, so streams held and not read keep no thread,
// nor does one read to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/zel_machine_stream.h"
#include "services/streams/bin_stream.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/support/process_threads.h"
#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"

namespace {

using tqtest::U;

class GeometryStreamThreads : public tqtest::MachineFolderTest {};

// Reads n bytes of the stream (fewer at its end) in blocks of a host's size.
std::string ReadSome(misc::tqBinInputStream& stream, std::size_t n) {
  std::string got;
  char block[50000];
  while (got.size() < n) {
    std::uint64_t count = std::min(sizeof block, n - got.size());
    const std::uint64_t asked = count;
    stream.read(block, count);
    got.append(block, count);
    if (count < asked) break;
  }
  return got;
}

TEST_F(GeometryStreamThreads, HeldStreamsKeepNoThread) {
  // A few pages of the stream's reader, far fewer than its ring holds.
  std::vector<tqtest::StlFacet> facets;
  for (int i = 0; i < 8000; ++i) facets.push_back(tqtest::UnitFacet(0, 0, 1, static_cast<float>(i)));
  const std::string bytes = tqtest::BinarySTL("held", facets);
  Touch("m/part.stl", bytes);
  tqZelMachineStream machine(Path("m/m1.xml"));
  const std::size_t base = tqtest::SettledThreads();

  std::vector<misc::tqAutoPointer<misc::tqBinInputStream>> held;
  for (int i = 0; i < 200; ++i) {
    held.push_back(machine.GetGeometryStream(U("part")));
    ASSERT_FALSE(held.back().IsNull()) << "stream " << i;
  }
  EXPECT_EQ(tqtest::ThreadsSettledTo(base), base) << "200 streams held, none read";

  // One read past its first page and held: its worker reads on to the end of
  // the file and ends.
  EXPECT_EQ(ReadSome(*held[1], 200000), bytes.substr(0, 200000));
  EXPECT_EQ(tqtest::ThreadsSettledTo(base), base) << "a stream read in part, its file read ahead to the end";

  // One read to its end.
  EXPECT_EQ(ReadSome(*held[0], bytes.size() + 1), bytes);
  EXPECT_EQ(tqtest::ThreadsSettledTo(base), base) << "a stream read to its end";

  // The rest read as the host's reader would, after all: the same bytes.
  EXPECT_EQ(ReadSome(*held[1], bytes.size()), bytes.substr(200000));
  EXPECT_EQ(ReadSome(*held[199], bytes.size() + 1), bytes);
}

}  // namespace
