// Passes over a finished indexed mesh: point welding on a grid, grid
// snapping, and removal of repeated triangles. Each exists for float and
// double coordinates, on cadcam::tqContainerMesh and cadcam::tqTMesh.
#pragma once

#include <vector>

#include "geometry/container_mesh.h"
#include "geometry/mesh.h"
#include "geometry/point.h"
#include "runtime/autopointer.h"
#include "services/progress/update_handler.h"

namespace cadcam {

// The nearest multiple of step, the grid symmetric about zero; half a step
// goes away from zero (0.5 -> 1, -0.5 -> -1 for step 1). Zero of either sign
// comes back unchanged; -0.4 gives -0.
float RoundToGrid(float value, float step);
double RoundToGrid(double value, double step);
// Coordinate by coordinate; a step of zero leaves the point unchanged.
tqTPoint3d<float> RoundToGrid(const tqTPoint3d<float>& point, float step);
tqTPoint3d<double> RoundToGrid(const tqTPoint3d<double>& point, double step);

// Joins the corners whose coordinates, snapped to the grid of step, are
// exactly equal (+0 and -0 alike; a coordinate that is not a number joins
// nothing). Points are numbered in the order corners first use them and keep
// the unsnapped coordinates of that corner; points no triangle uses are gone;
// a triangle whose corners collapse is dropped, the others keep their order,
// normal indices and face normals. Asks the handler (an empty one when null)
// every 1000 triangles and throws tqmiscException 6000 on a cancel; the mesh
// changes only at the end, so a cancelled weld leaves it as it was. The
// snapping runs as vector code on the calling thread, block by block with
// the map look-ups (more threads did not pay).
template <class Mesh>
void WeldMeshPoints(Mesh& mesh, typename Mesh::value_type step,
                    misc::tqAutoPointer<interact::tqUpdateHandlerBase> handler);

// The progress checks and reports of WeldMeshPoints on a mesh of
// triangleCount triangles, for a weld done as the corners came (an empty
// handler asks nothing): tqmiscException 6000 on a cancel.
void ReportWeldProgress(misc::tqAutoPointer<interact::tqUpdateHandlerBase> handler, std::size_t triangleCount);

// Removes every triangle that repeats the three point indices of an earlier
// one in the same order (rotations and reversals stay); the first keeps its
// place, normals and face normal. The triangle vector is replaced in place,
// past the virtual accessors, so a cached bounding box stays (it is still
// right).
template <class Mesh>
void RemoveDuplicateTriangles(Mesh& mesh);
template <class Mesh>
void RemoveDuplicateTrianglesInMeshes(std::vector<Mesh>& meshes);

using tqContainerMeshF = tqContainerMesh<float, tqTPoint3d<float>, tqTPoint3d<float>>;
using tqContainerMeshD = tqContainerMesh<double, tqTPoint3d<double>, tqTPoint3d<double>>;

extern template void WeldMeshPoints(tqContainerMeshF&, float,
                                    misc::tqAutoPointer<interact::tqUpdateHandlerBase>);
extern template void WeldMeshPoints(tqContainerMeshD&, double,
                                    misc::tqAutoPointer<interact::tqUpdateHandlerBase>);
extern template void WeldMeshPoints(tqTMesh<float>&, float,
                                    misc::tqAutoPointer<interact::tqUpdateHandlerBase>);
extern template void WeldMeshPoints(tqTMesh<double>&, double,
                                    misc::tqAutoPointer<interact::tqUpdateHandlerBase>);
extern template void RemoveDuplicateTriangles(tqContainerMeshF&);
extern template void RemoveDuplicateTriangles(tqContainerMeshD&);
extern template void RemoveDuplicateTriangles(tqTMesh<float>&);
extern template void RemoveDuplicateTriangles(tqTMesh<double>&);
extern template void RemoveDuplicateTrianglesInMeshes(std::vector<tqContainerMeshF>&);
extern template void RemoveDuplicateTrianglesInMeshes(std::vector<tqContainerMeshD>&);
extern template void RemoveDuplicateTrianglesInMeshes(std::vector<tqTMesh<float>>&);
extern template void RemoveDuplicateTrianglesInMeshes(std::vector<tqTMesh<double>>&);

}  // namespace cadcam
