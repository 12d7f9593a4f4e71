// The binary STL format, in one place for the readers, the detection and the
// writer.
//
// A file is 80 header bytes, a little-endian 32-bit facet count N and N facet
// records of 50 bytes: normal and three corners as float32 (48 bytes), then a
// 16-bit attribute word. A well-formed file is exactly 84 + 50 x N bytes long,
// N taken as a signed 32-bit number.
//
// The header may carry "COLOR=" and four colour bytes at the lowest offset 0
// to 70 and, directly behind them for offsets up to 48, ",MATERIAL=" and
// twelve material bytes; both are copied byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "geometry/container_mesh.h"
#include "geometry/point.h"
#include "runtime/always_inline.h"
#include "stl/stl_translator.h"

namespace cadcam {

// The mesh every reader fills and the writer writes, and the header record.
template <class T>
using STLMesh = tqContainerMesh<T, tqTPoint3d<T>, tqTPoint3d<T>>;
template <class T>
using STLHeaderData = typename tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>::HeaderData;

constexpr std::uint32_t kSTLHeaderSize = 80;
constexpr std::uint32_t kSTLCountSize = 4;
constexpr std::uint32_t kSTLPrefixSize = kSTLHeaderSize + kSTLCountSize;
constexpr std::uint32_t kSTLFacetSize = 50;
// The normal and the corners of a facet record, without the attribute word.
constexpr std::uint32_t kSTLFacetValuesSize = 48;
constexpr std::uint32_t kSTLAttributeOffset = kSTLFacetValuesSize;
// The largest facet count the size rule and the writer take (signed 32-bit).
constexpr std::uint64_t kMaxSTLTriangles = 0x7FFFFFFF;
// The largest coordinate a float STL value may have: the float 3e38
// (3.0000000054977558e38), not the largest finite float. Readers refuse
// corners beyond it, the writer clamps to it.
constexpr float kSTLValueLimit = 3e38f;
static_assert(kSTLValueLimit == kCoordinateLimit<float>, "a float STL value is in the geometry's range");

using STLHeaderBytes = std::array<unsigned char, kSTLHeaderSize>;

// The header fields into the record; without a colour field both flags become
// false and nothing else is written.
template <class T>
void ParseSTLHeader(const unsigned char* header, STLHeaderData<T>& data);

// 80 spaces.
STLHeaderBytes BlankSTLHeader();
// "STL File" and spaces.
STLHeaderBytes DefaultSTLHeader();
// "COLOR=" and the colour at offset 0, where the parse looks first, then the
// material when the record has one; spaces behind.
template <class T>
STLHeaderBytes ColorSTLHeader(const STLHeaderData<T>& data);

// The size rule: 84 + 50 x count bytes; a count with its top bit set never
// matches.
constexpr bool HasBinarySTLSize(std::int32_t count, std::uint64_t size) {
  return count >= 0 &&
         std::uint64_t{kSTLPrefixSize} + std::uint64_t{kSTLFacetSize} * static_cast<std::uint64_t>(count) ==
             size;
}

inline std::uint32_t GetSTLWord32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline void PutSTLWord32(unsigned char* to, std::uint32_t value) {
  to[0] = static_cast<unsigned char>(value);
  to[1] = static_cast<unsigned char>(value >> 8);
  to[2] = static_cast<unsigned char>(value >> 16);
  to[3] = static_cast<unsigned char>(value >> 24);
}

// A file's float32 as the reader takes it: subnormals become +0; zeros,
// normals, infinities and NaNs pass; double widens exactly.
template <class T>
TQ_ALWAYS_INLINE inline T STLFileValue(const unsigned char* bytes) {
  std::uint32_t bits;
  std::memcpy(&bits, bytes, 4);
  if ((bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0) bits = 0;
  float value;
  std::memcpy(&value, &bits, 4);
  return static_cast<T>(value);
}

template <class P>
TQ_ALWAYS_INLINE inline P STLFilePoint(const unsigned char* bytes) {
  using T = typename P::value_type;
  return P(STLFileValue<T>(bytes), STLFileValue<T>(bytes + 4), STLFileValue<T>(bytes + 8));
}

// A double coordinate as the float32 of an STL file: clamped to
// +-kSTLValueLimit,
// magnitudes below the smallest normal float become 0, NaN stays NaN.
float ClampToSTLFloat(double value);

// The file's float32 of a value: floats as they are, doubles clamped.
inline float ToSTLFloat(float value) { return value; }
inline float ToSTLFloat(double value) { return ClampToSTLFloat(value); }

}  // namespace cadcam
