// Shared pieces of the fuzz targets: a cursor over the input bytes, a
// scratch folder, the mesh invariants and the failure report. A broken
// invariant aborts, so libFuzzer keeps the input that broke it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "geometry/container_mesh.h"
#include "runtime/tqstring.h"

namespace tqfuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "fuzz invariant broken: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

inline void Check(bool ok, const char* what, const std::string& detail = std::string()) {
  if (!ok) Fail(what, detail);
}

// Takes values from the front of the input; past its end everything reads 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  bool Bit() { return (Byte() & 1) != 0; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return v;
  }
  std::uint64_t U64() {
    const std::uint64_t low = U32();
    return low | static_cast<std::uint64_t>(U32()) << 32;
  }
  // Up to the next '\n' (not included), or the rest.
  std::string Line() {
    std::string out;
    while (at < size && data[at] != '\n') out.push_back(static_cast<char>(data[at++]));
    if (at < size) ++at;
    return out;
  }
  std::string Rest() {
    std::string out(reinterpret_cast<const char*>(data) + at, size - at);
    at = size;
    return out;
  }
  bool Empty() const { return at >= size; }

 private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

// Bytes as UTF-16 units: with wide set, pairs little-endian; otherwise one
// unit per byte, so ASCII seeds stay readable.
inline misc::tqstring Units(const std::string& bytes, bool wide) {
  std::u16string out;
  if (wide) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                          static_cast<std::uint8_t>(bytes[i + 1]) << 8));
  } else {
    for (char c : bytes) out.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(c)));
  }
  return misc::tqstring(out);
}

// A fresh folder of this process, made once; native path without a
// trailing '/'.
const std::string& ScratchDir();
// Writes bytes to a file in the scratch folder; aborts when it cannot.
std::string WriteScratchFile(const std::string& name, const std::string& bytes);

// Every triangle's corners name points of the mesh and its normal indices
// name normals or are -1.
template <class T, class P, class V>
void CheckMesh(const cadcam::tqContainerMesh<T, P, V>& mesh, const char* what) {
  const std::size_t points = mesh.GetPoints().size();
  const std::size_t normals = mesh.GetNormals().size();
  for (const auto& t : mesh.GetTriangles()) {
    for (int k = 0; k < 3; ++k) {
      if (t.pointIndex[k] >= points)
        Fail(what, "point index " + std::to_string(t.pointIndex[k]) + " of " + std::to_string(points));
      if (t.normalIndex[k] < -1 || (t.normalIndex[k] >= 0 && static_cast<std::size_t>(t.normalIndex[k]) >= normals))
        Fail(what, "normal index " + std::to_string(t.normalIndex[k]) + " of " + std::to_string(normals));
    }
  }
}

}  // namespace tqfuzz
