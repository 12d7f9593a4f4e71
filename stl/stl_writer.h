// The STL writer: a triangle mesh of either precision as binary STL (to a
// file, a byte stream or a binary output stream) or as ASCII STL (to a file
// or a wide stream). Double values go to the file's float32 through
// cadcam::ClampToSTLFloat; the writer computes no normal, it writes each
// triangle's stored face normal.
//
// Callers may rely on:
//  - every writer checks the mesh before it opens the file or writes a byte
//    (a triangle naming a point at or beyond the point count throws
//    misc::tqException 0), so a mesh that cannot be written never replaces
//    an existing file with a stub;
//  - the file writers flush and close their own file and throw
//    tqmiscException 2149 when any byte did not reach it;
//  - writers to a caller's std::ostream or wide stream report no stream
//    errors: the stream's state tells, and its format settings are used and
//    left as they are; a binary output stream reports its own (2149);
//  - a mesh without a triangle list throws "Accessing TQ_NULL pointer", one
//    of 2^31 or more triangles throws before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "geometry/container_mesh.h"
#include "geometry/point.h"
#include "services/files/file_name.h"
#include "services/streams/bin_stream.h"
#include "services/streams/wide_fstream.h"
#include "stl/stl_format.h"

namespace cadcam {

// The whole file. Binary: the kept header of the file being replaced when
// keepHeader is set and the file exists (a short one padded with spaces), else
// "STL File" and spaces. ASCII: keepHeader is ignored; asFloat writes a double
// mesh's values as the floats a binary file would hold.
template <class T>
void WriteSTLFile(const misc::tqFileName& fileName, const STLMesh<T>& mesh, bool binary, bool keepHeader,
                  bool asFloat);

// A binary file whose header carries the record's colour (and material).
template <class T>
void WriteBinarySTLFile(const misc::tqFileName& fileName, const STLMesh<T>& mesh,
                        const STLHeaderData<T>& header);

// The default header, then the body.
template <class T>
void WriteBinarySTL(std::ostream& stream, const STLMesh<T>& mesh);
template <class T>
void WriteBinarySTL(misc::tqBinOutputStream& stream, const STLMesh<T>& mesh);
// The colour header when the record has a colour, else the default one.
template <class T>
void WriteBinarySTL(std::ostream& stream, const STLMesh<T>& mesh, const STLHeaderData<T>& header);
template <class T>
void WriteBinarySTL(misc::tqBinOutputStream& stream, const STLMesh<T>& mesh, const STLHeaderData<T>& header);

// The colour header when the record has a colour, else 80 spaces.
template <class T>
void WriteBinarySTLHeader(std::ostream& stream, const STLHeaderData<T>& header);
template <class T>
void WriteBinarySTLHeader(misc::tqBinOutputStream& stream, const STLHeaderData<T>& header);

// The facet count and the facets.
template <class T>
void WriteBinarySTLBody(std::ostream& stream, const STLMesh<T>& mesh);
template <class T>
void WriteBinarySTLBody(misc::tqBinOutputStream& stream, const STLMesh<T>& mesh);

// Three float32 values, little-endian.
template <class T>
void WriteBinarySTLPoint(std::ostream& stream, const tqTPoint3d<T>& point);
template <class T>
void WriteBinarySTLPoint(misc::tqBinOutputStream& stream, const tqTPoint3d<T>& point);

void WriteSTLBytes(std::ostream& stream, const void* bytes, std::size_t count);
void WriteSTLBytes(misc::tqBinOutputStream& stream, const void* bytes, std::size_t count);

// "solid ascii", seven lines per triangle, "endsolid"; each line ends with
// std::endl. asFloat matters for double meshes only.
template <class T>
void WriteASCIISTL(std::wostream& stream, const STLMesh<T>& mesh, bool asFloat);

void WriteASCIISTLVertex(std::wostream& stream, const tqTPoint3d<float>& point);
void WriteASCIISTLVertex(std::wostream& stream, const tqTPoint3d<double>& point, bool asFloat);

// Binary: plain bytes. Text: one byte per character without a mark, each
// line feed written as the platform's line end.
void OpenSTLOutputStream(const misc::tqFileName& fileName, bool binary, misc::tqOFStream& stream);
// Binary: plain bytes. Text: the encoding found from the byte-order mark.
void OpenSTLInputStream(const misc::tqFileName& fileName, bool binary, misc::tqIFStream& stream);

namespace detail {

// Throws misc::tqException 0 for a count beyond kMaxSTLTriangles.
void CheckSTLTriangleCount(std::uint64_t count);

}  // namespace detail

}  // namespace cadcam
