// Reading a KDX mesh file through the host's reader library into a float
// mesh: header, vertices, normals and indexed polygons go into a triangle
// soup that is welded into the mesh. Every failure of the reader (open,
// header, a vertex, a polygon, an index outside the lists read) answers an
// empty mesh with the units; coordinates beyond the range limit throw 3514
// from the soup. The reader object never outlives the call.
#pragma once

#include "geometry/mesh.h"
#include "plugin/kdx_reader.h"
#include "runtime/autopointer.h"
#include "runtime/tqstring.h"
#include "runtime/units.h"

namespace detail {

using KdxMeshPtr = misc::tqAutoPointer<cadcam::tqTMesh<float>>;

// Never empty.
KdxMeshPtr ReadKdxMeshFile(const KdxReaderApi& api, const misc::tqstring& path,
                           measures::tqUnitsFactory::Units units);
// reader must be open. Never empty.
KdxMeshPtr ReadKdxMeshStream(KdxReader& reader, measures::tqUnitsFactory::Units units);

}  // namespace detail
