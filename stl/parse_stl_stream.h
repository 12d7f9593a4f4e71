// cadcam::ParseSTLStream<TTranslator, TStream, b1, b2>: the STL reader family.
// The object is the facet collector (Init, AddFacet, AddTriangle,
// IsValidFacet, FinishMesh) and its public constructor is the binary reader:
// constructing it reads the whole binary STL data from the stream's current
// position, fills the caller's header record and hands the facets to the mesh.
// The ASCII reader derives from it and uses the collector alone.
//
// b1: keep a facet normal from the file unless it is about zero, else always
// recompute it from the corners. b2: weld coincident points after the
// hand-over. All 24 members (float/double, std::istream /
// misc::tqBinInputStream / misc::tqBufferedBinaryIFStream, b1, b2) exist.
//
// Binary STL: 80 header bytes, a little-endian 32-bit facet count N, then N
// facets of 50 bytes (normal, three corners as float32, a 16-bit attribute).
// Data that ends early, 1 to 83 bytes in all, or a count of 2^31 or more
// throws cadcam::tqSTLParserException 3501; no input at all gives an empty
// mesh. Progress reaches the caller's handler in percent.
#pragma once

#include <cstdint>
#include <istream>

#include "geometry/bounding_box.h"
#include "geometry/container_mesh.h"
#include "geometry/point.h"
#include "runtime/autopointer.h"
#include "services/progress/update_handler.h"
#include "services/streams/bin_stream.h"
#include "services/streams/buffered_binary_ifstream.h"
#include "stl/stl_translator.h"

namespace cadcam {

// One read step per byte source; each answers the number of bytes delivered.
// The binary input stream throws tqmiscException 10012 when none comes.
std::uint64_t ReadBytes(std::istream& stream, unsigned char* buffer, std::uint32_t count);
std::uint64_t ReadBytes(misc::tqBinInputStream& stream, unsigned char* buffer, std::uint32_t count);
inline std::uint64_t ReadBytes(misc::tqBufferedBinaryIFStream& stream, unsigned char* buffer,
                               std::uint32_t count) {
  return stream.ReadBuffered(buffer, count);
}

// A double coordinate as the float32 of an STL file: clamped to +-3e38,
// magnitudes below the smallest normal float become 0, NaN stays NaN.
float ClampToSTLFloat(double value);

template <class TTranslator, class TStream, bool b1, bool b2>
class ParseSTLStream {
 public:
  using T = typename TTranslator::value_type;
  using TPoint = typename TTranslator::point_type;
  using TNormal = typename TTranslator::normal_type;
  using Facet = typename TTranslator::Facet;
  using HeaderData = typename TTranslator::HeaderData;
  using Mesh = tqContainerMesh<T, TPoint, TNormal>;
  using PointVectorPtr = typename Mesh::PointVectorPtr;
  using TriangleVectorPtr = typename Mesh::TriangleVectorPtr;
  using Handler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;

  // header must not be null; handler must hold a handler (an empty one where
  // the caller has none).
  ParseSTLStream(TStream& stream, Mesh& mesh, HeaderData* header, Handler handler);
  ParseSTLStream(const ParseSTLStream&) = delete;
  ParseSTLStream& operator=(const ParseSTLStream&) = delete;
  ~ParseSTLStream();

  // Fresh vectors with room for facetCount facets; the tolerance is the mesh
  // precision. The box is kept.
  void Init(Mesh& mesh, std::uint32_t facetCount);
  // The normal rule, the validity test, then AddTriangle; false when skipped.
  bool AddFacet(Facet& facet);
  // Appends a facet that passed IsValidFacet.
  void AddTriangle(const Facet& facet);
  // Throws misc::tqException 3514 for a corner coordinate beyond the range;
  // false for coincident corners or a tiny normal.
  bool IsValidFacet(const Facet& facet) const;
  // Hands points and triangles to the mesh (and welds with b2).
  void FinishMesh(Mesh& mesh, Handler handler);

 protected:
  // The collector alone, in its initial state.
  ParseSTLStream();

  // b1: the file's normal unless about zero; else the corners' cross product.
  static void ApplyNormalRule(Facet& facet);

  tqBoundingBox<T> box;
  TPoint tolerance;
  PointVectorPtr points;
  TriangleVectorPtr triangles;
  std::uint32_t pointCount;
};

#define TQ_STL_READER_MEMBERS(T, S)                                                                        \
  extern template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, true, true>;  \
  extern template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, true, false>; \
  extern template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, false, true>; \
  extern template class ParseSTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, false, false>;
TQ_STL_READER_MEMBERS(float, std::istream)
TQ_STL_READER_MEMBERS(float, misc::tqBinInputStream)
TQ_STL_READER_MEMBERS(float, misc::tqBufferedBinaryIFStream)
TQ_STL_READER_MEMBERS(double, std::istream)
TQ_STL_READER_MEMBERS(double, misc::tqBinInputStream)
TQ_STL_READER_MEMBERS(double, misc::tqBufferedBinaryIFStream)
#undef TQ_STL_READER_MEMBERS

}  // namespace cadcam
