// Reading binary STL fixtures held in memory, for the reader's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <istream>
#include <sstream>
#include <string>

#include "geometry/mesh.h"
#include "runtime/autopointer.h"
#include "services/progress/update_handler.h"
#include "stl/binary_stl_reader.h"
#include "stl/stl_translator.h"

namespace tqtest {

// The float with these bits (subnormals, NaN payloads, both zeros).
inline float FloatFromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The mesh the binary reader makes of bytes (b1, b2: the reader's keep and
// weld switches).
template <class Tr, bool b1, bool b2 = false>
cadcam::tqTMesh<typename Tr::value_type> ReadFromString(
    const std::string& bytes, typename Tr::HeaderData* header = nullptr,
    misc::tqAutoPointer<interact::tqUpdateHandlerBase> handler =
        misc::tqAutoPointer<interact::tqUpdateHandlerBase>(new interact::tqUpdateHandlerEmpty)) {
  std::istringstream in(bytes);
  cadcam::tqTMesh<typename Tr::value_type> mesh(measures::tqUnitsFactory::METRIC);
  typename Tr::HeaderData local;
  cadcam::ParseSTLStream<Tr, std::istream, b1, b2> reader(in, mesh, header ? header : &local, handler);
  return mesh;
}

}  // namespace tqtest
