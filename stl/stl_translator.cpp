/*
 * Turns raw STL bytes into typed values for float and double reads. The header parse is passed on
 * to ParseSTLHeader; a facet read pulls its bytes into the caller's scratch buffer and hands them
 * to StoreFloats in four groups. No state is kept between calls.
 */
#include "stl/stl_translator.h"

#include <cstring>

#include "stl/stl_format.h"

namespace cadcam {

namespace {

template <class P>
void StoreFloats(const unsigned char* bytes, P& point) {
  // The buffer promises no float alignment, so memcpy is used rather than a cast pointer. Values
  // are taken in the machine's own byte order.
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
  ParseSTLHeader<T>(header, data);
}

template <class T, class TPoint, class TNormal>
bool tqTSTLTranslator<T, TPoint, TNormal>::ReadFacet(std::istream& stream, TNormal& normal, TPoint& first,
                                                     TPoint& second, TPoint& third, unsigned char* scratch) {
  stream.read(reinterpret_cast<char*>(scratch), kSTLFacetValuesSize);
  // Each group is three 4-byte floats, which gives the offsets 0, 12, 24 and 36; scratch must hold
  // 48 bytes.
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
  std::uint64_t count = kSTLFacetValuesSize;
  stream.read(scratch, count);
  StoreFloats(scratch, normal);
  StoreFloats(scratch + 12, first);
  StoreFloats(scratch + 24, second);
  StoreFloats(scratch + 36, third);
  return true;
}

// These are the instances that the header's extern template declarations refer to.
template class tqTSTLTranslator<float, tqTPoint3d<float>, tqTPoint3d<float>>;
template class tqTSTLTranslator<double, tqTPoint3d<double>, tqTPoint3d<double>>;

}  // namespace cadcam
