// STL files as bytes, for fixtures: binary records (from a facet list or
// built up with header fields) and ASCII text, and a way to put bytes on disk.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tqtest {

struct StlFacet {
  std::array<float, 3> normal;
  std::array<std::array<float, 3>, 3> corners;
  std::uint16_t attribute = 0;
};

// The unit right triangle in the z = 0 plane, moved by dx along x.
inline StlFacet UnitFacet(float nx = 0, float ny = 0, float nz = 0, float dx = 0) {
  return StlFacet{{nx, ny, nz}, {{{dx, 0, 0}, {dx + 1, 0, 0}, {dx, 1, 0}}}, 0};
}

// 80 header bytes (the text padded with zeros), the count, the facets.
// count < 0 writes the real number of facets.
inline std::string BinarySTL(const std::string& header, const std::vector<StlFacet>& facets,
                             std::int64_t count = -1) {
  std::string out(80, '\0');
  std::memcpy(&out[0], header.data(), header.size() < 80 ? header.size() : 80);
  const std::uint32_t n =
      static_cast<std::uint32_t>(count < 0 ? static_cast<std::int64_t>(facets.size()) : count);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  auto put = [&out](float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  };
  for (const StlFacet& f : facets) {
    for (float v : f.normal) put(v);
    for (const auto& c : f.corners)
      for (float v : c) put(v);
    out.push_back(static_cast<char>(f.attribute & 0xFF));
    out.push_back(static_cast<char>(f.attribute >> 8));
  }
  return out;
}

// A binary file built up step by step: header text at given offsets (the rest
// zeros), then facets.
class StlBytes {
 public:
  StlBytes() : header(80, '\0') {}
  StlBytes& HeaderAt(std::size_t offset, const std::string& text) {
    header.replace(offset, text.size(), text);
    return *this;
  }
  StlBytes& Add(const StlFacet& f) {
    facets.push_back(f);
    return *this;
  }
  // The file; count < 0 writes the number of facets added.
  std::string Bytes(std::int64_t count = -1) const { return BinarySTL(header.substr(0, 80), facets, count); }

 private:
  std::string header;
  std::vector<StlFacet> facets;
};

// "solid name", the facets with LF line ends, "endsolid name".
inline std::string AsciiSTL(const std::string& name, const std::vector<StlFacet>& facets) {
  std::string out = "solid " + name + "\n";
  char line[160];
  for (const StlFacet& f : facets) {
    std::snprintf(line, sizeof line, "  facet normal %g %g %g\n    outer loop\n", f.normal[0], f.normal[1],
                  f.normal[2]);
    out += line;
    for (const auto& c : f.corners) {
      std::snprintf(line, sizeof line, "      vertex %.9g %.9g %.9g\n", c[0], c[1], c[2]);
      out += line;
    }
    out += "    endloop\n  endfacet\n";
  }
  return out + "endsolid " + name + "\n";
}

// Two facets sharing an edge: the unit square in the z = 0 plane.
inline std::vector<StlFacet> UnitSquare() {
  return {StlFacet{{0, 0, 1}, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}},
          StlFacet{{0, 0, 1}, {{{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}}}};
}

inline bool WriteFile(const std::string& nativePath, const std::string& bytes) {
  std::FILE* f = std::fopen(nativePath.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace tqtest
