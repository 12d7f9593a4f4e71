/*
 * Closes the facet, solid or loop that is open, each method refusing when its flag is not set.
 * Closing a loop also turns the collected corners and the current facet normal into a triangle of
 * the soup.
 */
#include "stl/stl_file.h"

#include <utility>

#include "geometry/triangle.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"

namespace cadcam {

namespace {

using stl_codes::kInvalidSyntax;

}  // namespace

template <class T>
void tqSTLFile<T>::EndFacet() {
  if (!inFacet) throw tqSTLParserException(kInvalidSyntax);
  inFacet = false;
}

template <class T>
void tqSTLFile<T>::EndSolid() {
  if (!inSolid) throw tqSTLParserException(kInvalidSyntax);
  inSolid = false;
}

template <class T>
void tqSTLFile<T>::EndLoop() {
  if (!inLoop) throw tqSTLParserException(kInvalidSyntax);
  inLoop = false;
  // Taken out first: a short loop must not lend its corners to the next one.
  std::vector<P> corners;
  corners.swap(loopPoints);
  // Four corners, say, add nothing and raise no error.
  if (corners.size() != 3) return;
  P n = facetNormal;
  // The comparison is exact: (0, 0, 1e-30) is kept as the normal.
  if (n.x == T(0) && n.y == T(0) && n.z == T(0)) n = ComputeFaceNormal(corners[0], corners[1], corners[2]);
  this->AddTriangle(corners[0], corners[1], corners[2], n);
}

template class tqSTLFile<float>;
template class tqSTLFile<double>;

}  // namespace cadcam
