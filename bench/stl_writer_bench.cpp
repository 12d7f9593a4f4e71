// The STL writer (binary to a byte stream and to a binary output stream,
// ASCII to a wide stream, which flushes every line) and the command-object
// ASCII parser reading the writer's text back: facets per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "geometry/mesh.h"
#include "services/streams/std_output_stream.h"
#include "stl/stl_command_parser.h"
#include "stl/stl_writer.h"

namespace {

// Builds a mesh in which no two facets share a point index: every facet appends three points of
// its own, even where coordinates coincide. The facet count is therefore a third of the point
// count.
template <class T>
cadcam::tqTMesh<T> Strip(std::int64_t facets) {
  using P = cadcam::tqTPoint3d<T>;
  typename cadcam::tqTMesh<T>::PointVector points;
  typename cadcam::tqTMesh<T>::TriangleVector triangles;
  for (std::int64_t i = 0; i < facets; ++i) {
    // Integer division pairs the facets: 0 and 1 start at x = 0, 2 and 3 at 0.37.
    const T x = static_cast<T>(i / 2) * T(0.37);
    points.push_back(P(x, 0, 0));
    // The y value alternates between 0 and 1 within a pair, and z grows with the index. Facet 3
    // gets about (0.74, 1, 0.003) here.
    points.push_back(P(x + T(0.37), static_cast<T>(i % 2), T(0.001) * static_cast<T>(i)));
    points.push_back(P(x, 1, 0));
    typename cadcam::tqTMesh<T>::TriangleVector::value_type t;
    // Relies on exactly three points having been pushed per earlier facet: facet 2 refers to
    // points 6, 7 and 8.
    for (int c = 0; c < 3; ++c) t.pointIndex[c] = static_cast<std::uint32_t>(3 * i + c);
    t.normal = P(0, 0, 1);
    triangles.push_back(t);
  }
  return cadcam::tqTMesh<T>(std::move(points), std::move(triangles), measures::tqUnitsFactory::METRIC);
}

template <class T>
void BM_WriteBinaryOstream(benchmark::State& state) {
  const cadcam::tqTMesh<T> mesh = Strip<T>(state.range(0));
  for (auto _ : state) {
    // A fresh stream per iteration keeps the output from piling up across passes; the growth of
    // its buffer is part of the measured time.
    std::ostringstream out;
    cadcam::WriteBinarySTL(out, mesh);
    benchmark::DoNotOptimize(out.tellp());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteBinaryStream(benchmark::State& state) {
  const cadcam::tqTMesh<float> mesh = Strip<float>(state.range(0));
  for (auto _ : state) {
    std::wostringstream wide;
    // The adapter is given the address of wide, so wide is declared first and destroyed last.
    misc::tqStdOutputStream out(&wide);
    cadcam::WriteBinarySTL(out, mesh);
    benchmark::DoNotOptimize(wide.tellp());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteAscii(benchmark::State& state) {
  const cadcam::tqTMesh<float> mesh = Strip<float>(state.range(0));
  for (auto _ : state) {
    std::wostringstream out;
    cadcam::WriteASCIISTL(out, mesh, false);
    benchmark::DoNotOptimize(out.tellp());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadWide(benchmark::State& state) {
  std::wostringstream text;
  // The text is written once, ahead of the timed loop, so the writer's cost stays out of the
  // reader's figure.
  cadcam::WriteASCIISTL(text, Strip<float>(state.range(0)), false);
  const std::wstring all = text.str();
  for (auto _ : state) {
    // Each pass needs a new stream to read from the start again. Copying the text into it is timed
    // too.
    std::wistringstream in(all);
    cadcam::tqTMesh<float> mesh(measures::tqUnitsFactory::METRIC);
    cadcam::ReadSTLWide(in, mesh);
    benchmark::DoNotOptimize(mesh.GetPoints().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_TEMPLATE(BM_WriteBinaryOstream, float)->Arg(10000);
BENCHMARK_TEMPLATE(BM_WriteBinaryOstream, double)->Arg(10000);
BENCHMARK(BM_WriteBinaryStream)->Arg(10000);
BENCHMARK(BM_WriteAscii)->Arg(10000);
BENCHMARK(BM_ReadWide)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
