/*
 * Scans an 80-byte binary STL header for its colour and material fields, builds such headers, and
 * narrows doubles to float32 values. The builders start from a space-filled array and append
 * fields through one running offset, in the layout that the parse reads back.
 */
#include "stl/stl_format.h"

#include <cmath>
#include <limits>

namespace cadcam {

namespace {

constexpr std::uint32_t kLastColorOffset = 70;     // "COLOR=" and four bytes end at 79
constexpr std::uint32_t kLastMaterialOffset = 48;  // ... plus ",MATERIAL=" and twelve bytes
static_assert(kLastColorOffset + 10 == kSTLHeaderSize, "colour field ends with the header");
static_assert(kLastMaterialOffset + 32 == kSTLHeaderSize, "material field ends with the header");

// Has no bounds check: the fields appended must fit the 80 bytes. The longest sequence here takes
// 6 + 4 + 10 + 12 = 32.
void Put(STLHeaderBytes& header, std::size_t& at, const void* bytes, std::size_t count) {
  std::memcpy(header.data() + at, bytes, count);
  at += count;
}

}  // namespace

template <class T>
void ParseSTLHeader(const unsigned char* header, STLHeaderData<T>& data) {
  std::uint32_t p = 0;
  while (p <= kLastColorOffset && std::memcmp(header + p, "COLOR=", 6) != 0) ++p;
  if (p > kLastColorOffset) {
    data.hasColor = false;
    data.hasMaterial = false;
    return;
  }
  std::memcpy(data.color, header + p + 6, 4);
  data.hasColor = true;
  // A colour at offset 49 to 70 leaves too few bytes for a material, so comparing further could
  // read past the header.
  if (p > kLastMaterialOffset) {
    data.hasMaterial = false;
    return;
  }
  if (std::memcmp(header + p + 10, ",MATERIAL=", 10) == 0) {
    std::memcpy(data.material, header + p + 20, 12);
    data.hasMaterial = true;
  } else {
    data.hasMaterial = false;
  }
}

STLHeaderBytes BlankSTLHeader() {
  STLHeaderBytes header;
  header.fill(' ');
  return header;
}

STLHeaderBytes DefaultSTLHeader() {
  STLHeaderBytes header = BlankSTLHeader();
  std::size_t at = 0;
  Put(header, at, "STL File", 8);
  return header;
}

// Does not look at hasColor; the caller decides whether the colour bytes are meaningful.
template <class T>
STLHeaderBytes ColorSTLHeader(const STLHeaderData<T>& data) {
  STLHeaderBytes header = BlankSTLHeader();
  std::size_t at = 0;
  Put(header, at, "COLOR=", 6);
  Put(header, at, data.color, sizeof data.color);
  if (data.hasMaterial) {
    Put(header, at, ",MATERIAL=", 10);
    Put(header, at, data.material, sizeof data.material);
  }
  return header;
}

float ClampToSTLFloat(double value) {
  const double bound = static_cast<double>(kSTLValueLimit);
  // Clamping precedes the cast, which is undefined for doubles beyond float's range. NaN fails all
  // three comparisons and reaches the cast; -1e-40 becomes +0.
  if (value < -bound) return -kSTLValueLimit;
  if (value > bound) return kSTLValueLimit;
  if (std::fabs(value) < static_cast<double>(std::numeric_limits<float>::min())) return 0.0f;
  return static_cast<float>(value);
}

template void ParseSTLHeader<float>(const unsigned char*, STLHeaderData<float>&);
template void ParseSTLHeader<double>(const unsigned char*, STLHeaderData<double>&);
template STLHeaderBytes ColorSTLHeader<float>(const STLHeaderData<float>&);
template STLHeaderBytes ColorSTLHeader<double>(const STLHeaderData<double>&);

}  // namespace cadcam
