// The STL read entry points: by file name, from a standard input stream, from
// a binary input stream and from the read-ahead file reader. Each picks the
// binary or the ASCII reader, supplies an empty progress handler where the
// caller gives none, and raises the failures of that choice: a missing file
// (cadcam::tqSTLParserException 2255), input too short for binary STL, a
// binary file whose length disagrees with its count, and bytes after the last
// facet (3501). Every reader object lives for one call only.
//
// b1: keep a facet normal from the file unless it is about zero (false:
// always recompute it from the corners). b2: weld the mesh's points. The
// flag named "unused" is accepted and read by nothing. header must not be
// null; after an ASCII read its hasColor is false, the rest is kept.
#pragma once

#include <istream>

#include "geometry/container_mesh.h"
#include "geometry/point.h"
#include "runtime/autopointer.h"
#include "runtime/tqstring.h"
#include "services/files/file_name.h"
#include "services/progress/update_handler.h"
#include "services/streams/bin_stream.h"
#include "services/streams/buffered_binary_ifstream.h"
#include "stl/stl_format.h"

namespace cadcam {
using STLUpdateHandler = misc::tqAutoPointer<interact::tqUpdateHandlerBase>;

// The binary reader member for (T, Stream, b1, b2), from the stream's current
// position; handler must hold a handler. Instantiated for float and double
// over std::istream, misc::tqBinInputStream and misc::tqBufferedBinaryIFStream
// with every flag pair (24 members); ReadSTLStream for the six pairs of value
// type and stream.
template <class T, class Stream, bool b1, bool b2>
void ReadBinarySTL(Stream& stream, STLMesh<T>& mesh, STLHeaderData<T>* header, STLUpdateHandler handler);

// The member with b1 = b2 = true and an empty handler.
void ReadBinarySTL(std::istream& stream, STLMesh<float>& mesh, STLHeaderData<float>* header);
void ReadBinarySTL(std::istream& stream, STLMesh<double>& mesh, STLHeaderData<double>* header);
void ReadBinarySTL(misc::tqBinInputStream& stream, STLMesh<float>& mesh, STLHeaderData<float>* header);
void ReadBinarySTL(misc::tqBinInputStream& stream, STLMesh<double>& mesh, STLHeaderData<double>* header);

// As ReadBinarySTL, then one more byte must not come: 3501 when it does (the
// mesh and the header record already hold what was read).
void ReadBinarySTLToEnd(misc::tqBinInputStream& stream, STLMesh<float>& mesh, STLHeaderData<float>* header);
void ReadBinarySTLToEnd(misc::tqBinInputStream& stream, STLMesh<double>& mesh, STLHeaderData<double>* header);

// The binary or the ASCII member for the flags; an empty handler pointer gets
// an empty handler.
template <class T, class Stream>
void ReadSTLStream(Stream& stream, STLMesh<T>& mesh, STLHeaderData<T>* header, STLUpdateHandler handler,
                   bool b1, bool b2, bool isBinary);
void ReadSTLStream(misc::tqBinInputStream& stream, STLMesh<float>& mesh, STLHeaderData<float>* header,
                   bool b1, bool b2, bool isBinary);
void ReadSTLStream(misc::tqBinInputStream& stream, STLMesh<double>& mesh, STLHeaderData<double>* header,
                   bool b1, bool b2, bool isBinary);

// A file of either format: 2255 when it is not an existing regular file, an
// empty file leaves mesh and header untouched, binary files of 160 bytes or
// more must pass the size rule.
void ReadSTLFile(const misc::tqFileName& file, STLMesh<float>& mesh, STLHeaderData<float>* header, bool b1,
                 bool unused, bool b2, STLUpdateHandler handler);
void ReadSTLFile(const misc::tqFileName& file, STLMesh<double>& mesh, STLHeaderData<double>* header, bool b1,
                 bool unused, bool b2, STLUpdateHandler handler);
// With a scratch header record.
void ReadSTLFile(const misc::tqFileName& file, STLMesh<float>& mesh, bool b1, bool unused, bool b2,
                 STLUpdateHandler handler);
void ReadSTLFile(const misc::tqFileName& file, STLMesh<double>& mesh, bool b1, bool unused, bool b2,
                 STLUpdateHandler handler);
// The path as a file name, not lower-cased.
void ReadSTLFile(const misc::tqstring& path, STLMesh<float>& mesh, bool b1, bool unused, bool b2,
                 STLUpdateHandler handler);
void ReadSTLFile(const misc::tqstring& path, STLMesh<double>& mesh, bool b1, bool unused, bool b2,
                 STLUpdateHandler handler);

// Input of either format from an in-memory copy of everything the source's
// buffer still holds (the source is left at its end). An empty source reads
// as binary and gives an empty mesh.
void ReadSTL(std::istream& source, STLMesh<float>& mesh, STLHeaderData<float>* header, bool b1, bool unused,
             bool b2, STLUpdateHandler handler);
void ReadSTL(std::istream& source, STLMesh<double>& mesh, STLHeaderData<double>* header, bool b1, bool unused,
             bool b2, STLUpdateHandler handler);

}  // namespace cadcam
