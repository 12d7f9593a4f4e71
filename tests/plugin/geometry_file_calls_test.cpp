// How often a geometry request touches the file system: the candidate is
// looked up once, a binary file is opened once (detected on the stream that
// is read), an ASCII file twice (detection, then the read), and existence and
// size come from one status query.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_calls.h"
#include "plugin/machine_stream.h"
#include "plugin/zel_machine_stream.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"

namespace {

using tqtest::U;

class GeometryFileCalls : public tqtest::MachineFolderTest {};

TEST_F(GeometryFileCalls, OneLookupAndOneOpenPerRead) {
  Touch("m/base.stl", tqtest::BinarySTL("binary square", tqtest::UnitSquare()));
  Touch("m/table.stl", tqtest::AsciiSTL("table", tqtest::UnitSquare()));
  tqZelMachineStream plugin(Path("m/m1.xml"));
  tqIMachineStream base(Path("m/m1.xml"));
  const struct {
    const char* what;
    tqIMachineStream* stream;
    const char* name;
    std::uint64_t opens, statusQueries;
  } cases[] = {
      {"plug-in stream, binary", &plugin, "base", 1, 1},
      {"plug-in stream, ascii", &plugin, "table", 2, 2},
      {"base stream, binary", &base, "base", 1, 1},
      {"base stream, ascii", &base, "table", 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tq::platform::FileCallCounts before = tq::platform::GetFileCallCounts();
    const auto mesh = c.stream->GetGeometryMesh(U(c.name), measures::tqUnitsFactory::METRIC,
                                                misc::tqAutoPointer<tqIMachineStream::HeaderData>());
    const tq::platform::FileCallCounts after = tq::platform::GetFileCallCounts();
    EXPECT_EQ(mesh->GetTriangles().size(), 2u);
    EXPECT_EQ(after.opens - before.opens, c.opens);
    EXPECT_EQ(after.statusQueries - before.statusQueries, c.statusQueries);
  }
}

}  // namespace
