// cadcam::tqTSTLTranslator<T, TPoint, TNormal>: fixes the value type of an STL
// read (float or double); carries the binary header record, the header parse,
// the facet record every reader hands to the collector, and the stand-alone
// single-facet reader. No data of its own.
#pragma once

#include <cstdint>
#include <istream>

#include "geometry/point.h"
#include "runtime/export.h"
#include "services/streams/bin_stream.h"

namespace cadcam {

template <class T, class TPoint, class TNormal>
class TQ_API tqTSTLTranslator {
 public:
  using value_type = T;
  using point_type = TPoint;
  using normal_type = TNormal;

  // Colour and material of a binary header, byte for byte. Bytes behind a
  // false flag have no defined value.
  struct HeaderData {
    bool hasColor;
    unsigned char color[4];
    bool hasMaterial;
    unsigned char material[12];

    HeaderData() : hasColor(false), hasMaterial(false) {}
  };

  // Normal, then the three corners in file order.
  struct Facet {
    TNormal normal;
    TPoint corners[3];
  };

  tqTSTLTranslator() = default;
  tqTSTLTranslator(const tqTSTLTranslator&) = default;
  tqTSTLTranslator& operator=(const tqTSTLTranslator& other);
  tqTSTLTranslator& operator=(tqTSTLTranslator&& other);

  // "COLOR=" at the lowest offset 0 to 70 gives the colour; ",MATERIAL="
  // directly behind the four colour bytes, for offsets up to 48, the material.
  // Without a colour field both flags become false and nothing else is written.
  static void ParseHeader(const unsigned char* header, HeaderData& data);

  // Reads the 48 bytes of normal and corners into scratch and stores the twelve
  // values as they are; the number of bytes delivered is not looked at.
  static bool ReadFacet(std::istream& stream, TNormal& normal, TPoint& first, TPoint& second, TPoint& third,
                        unsigned char* scratch);
  static bool ReadFacet(misc::tqBinInputStream& stream, TNormal& normal, TPoint& first, TPoint& second,
                        TPoint& third, unsigned char* scratch);
};

using tqSTLTranslatorFloat = tqTSTLTranslator<float, tqTPoint3d<float>, tqTPoint3d<float>>;
using tqSTLTranslatorDouble = tqTSTLTranslator<double, tqTPoint3d<double>, tqTPoint3d<double>>;

extern template class tqTSTLTranslator<float, tqTPoint3d<float>, tqTPoint3d<float>>;
extern template class tqTSTLTranslator<double, tqTPoint3d<double>, tqTPoint3d<double>>;

}  // namespace cadcam
