#include "stl/stl_translator.h"

#include <cstring>

namespace cadcam {

namespace {

constexpr int kHeaderSize = 80;
constexpr int kLastColorOffset = 70;     // "COLOR=" and four bytes end at 79
constexpr int kLastMaterialOffset = 48;  // ... plus ",MATERIAL=" and twelve bytes

template <class P>
void StoreFloats(const unsigned char* bytes, P& point) {
  float v[3];
  std::memcpy(v, bytes, sizeof v);
  point = P(v[0], v[1], v[2]);
}

}  // namespace

template <class T, class TPoint, class TNormal>
tqTSTLTranslator<T, TPoint, TNormal>& tqTSTLTranslator<T, TPoint, TNormal>::operator=(
    const tqTSTLTranslator&) {
  return *this;
}

template <class T, class TPoint, class TNormal>
tqTSTLTranslator<T, TPoint, TNormal>& tqTSTLTranslator<T, TPoint, TNormal>::operator=(tqTSTLTranslator&&) {
  return *this;
}

template <class T, class TPoint, class TNormal>
void tqTSTLTranslator<T, TPoint, TNormal>::ParseHeader(const unsigned char* header, HeaderData& data) {
  static_assert(kLastColorOffset + 10 == kHeaderSize, "colour field ends with the header");
  static_assert(kLastMaterialOffset + 32 == kHeaderSize, "material field ends with the header");
  int p = 0;
  while (p <= kLastColorOffset && std::memcmp(header + p, "COLOR=", 6) != 0) ++p;
  if (p > kLastColorOffset) {
    data.hasColor = false;
    data.hasMaterial = false;
    return;
  }
  std::memcpy(data.color, header + p + 6, 4);
  data.hasColor = true;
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

template <class T, class TPoint, class TNormal>
bool tqTSTLTranslator<T, TPoint, TNormal>::ReadFacet(std::istream& stream, TNormal& normal, TPoint& first,
                                                     TPoint& second, TPoint& third, unsigned char* scratch) {
  stream.read(reinterpret_cast<char*>(scratch), 48);
  StoreFloats(scratch, normal);
  StoreFloats(scratch + 12, first);
  StoreFloats(scratch + 24, second);
  StoreFloats(scratch + 36, third);
  return true;
}

template <class T, class TPoint, class TNormal>
bool tqTSTLTranslator<T, TPoint, TNormal>::ReadFacet(misc::tqBinInputStream& stream, TNormal& normal,
                                                     TPoint& first, TPoint& second, TPoint& third,
                                                     unsigned char* scratch) {
  std::uint64_t count = 48;
  stream.read(scratch, count);
  StoreFloats(scratch, normal);
  StoreFloats(scratch + 12, first);
  StoreFloats(scratch + 24, second);
  StoreFloats(scratch + 36, third);
  return true;
}

template class tqTSTLTranslator<float, tqTPoint3d<float>, tqTPoint3d<float>>;
template class tqTSTLTranslator<double, tqTPoint3d<double>, tqTPoint3d<double>>;

}  // namespace cadcam
