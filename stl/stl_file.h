// cadcam::tqSTLFile<T>: the triangle soup the command-object ASCII parser
// fills, together with the reading state of that parser: which of solid,
// facet and loop are open, the corners of the loop being read and the normal
// of the last facet line. The three flags are independent of each other.
#pragma once

#include <vector>

#include "geometry/point.h"
#include "geometry/triangle_soup.h"

namespace cadcam {

template <class T>
class tqSTLFile : public tqTriangleSoup<T> {
 public:
  using P = tqTPoint3d<T>;

  explicit tqSTLFile(T tolerance) : tqTriangleSoup<T>(tolerance) {}

  // Each throws tqSTLParserException 3510 when its flag is not set.
  void EndFacet();
  void EndSolid();
  // Closes the loop; three corners make a triangle, taking the facet's normal
  // unless it is all zero. The corners are discarded whatever their number.
  void EndLoop();

  std::vector<P> loopPoints;
  P facetNormal;
  bool inFacet = false;
  bool inLoop = false;
  bool inSolid = false;
};

extern template class tqSTLFile<float>;
extern template class tqSTLFile<double>;

}  // namespace cadcam
