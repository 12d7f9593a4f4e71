// The binary STL reader over an in-memory stream: facets per second with and
// without welding (a strip of triangles, so every weld merges points).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "geometry/mesh.h"
#include "stl/binary_stl_reader.h"

namespace {

using Translator = cadcam::tqSTLTranslatorFloat;

// Lays out the binary format: an 80-byte header, a 4-byte count, then 50 bytes a facet, so 1000
// facets make 50,084 bytes. The numbers are copied in the machine's own byte order, which must be
// little-endian to match the format.
std::string Strip(std::uint32_t facets) {
  std::string bytes(80, '\0');
  bytes.append(reinterpret_cast<const char*>(&facets), 4);
  for (std::uint32_t i = 0; i < facets; ++i) {
    const float x = static_cast<float>(i / 2);
    // Normal first, then three corners. Facet 0 is (0,0) (1,0) (0,1) and facet 1 is (0,0) (1,1)
    // (0,1); facets 2 and 3 repeat them one unit along x.
    const float v[12] = {0, 0, 1, x, 0, 0, x + 1, static_cast<float>(i % 2), 0, x, 1, 0};
    bytes.append(reinterpret_cast<const char*>(v), sizeof v);
    bytes.append(2, '\0');
  }
  return bytes;
}

template <bool weld>
void BM_BinaryStl(benchmark::State& state) {
  const std::string bytes = Strip(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    // Made anew for each pass, since parsing leaves it at its end.
    std::istringstream in(bytes);
    cadcam::tqTMesh<float> mesh(measures::tqUnitsFactory::METRIC);
    Translator::HeaderData header;
    cadcam::ParseSTLStream<Translator, std::istream, true, weld> reader(
        in, mesh, &header,
        misc::tqAutoPointer<interact::tqUpdateHandlerBase>(new interact::tqUpdateHandlerEmpty));
    benchmark::DoNotOptimize(mesh.GetPoints().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_TEMPLATE(BM_BinaryStl, false)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_BinaryStl, true)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
