/*
 * Writes a triangle mesh as binary or ASCII STL, to a caller's stream or to a file it opens
 * itself. The public mesh writers first run CheckWritable and then pass the mesh to shared helpers
 * that no longer check: WriteHeader and WriteBody for binary, WriteASCII for text. Binary output
 * ends in WriteSTLBytes, whose two overloads let the same templates serve a std::ostream and a
 * tqBinOutputStream. The file writers add a fixed order around this: check, read a header worth
 * keeping, open and truncate, write, then flush and close.
 */
#include "stl/stl_writer.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/files/file_system.h"
#include "services/streams/std_input_stream.h"
#include "services/streams/std_output_stream.h"
#include "stl/stl_format.h"

namespace cadcam {

namespace {

using misc::codes::kEndOfInput;
using misc::codes::kEndOfOutput;

// Goes through the bit pattern of each float so that PutSTLWord32 alone decides the byte order,
// whatever the machine uses. For example 1.0 has the bits 0x3F800000 and is written as 00 00 80
// 3F.
template <class Stream, class T>
void WritePoint(Stream& stream, const tqTPoint3d<T>& point) {
  unsigned char bytes[12];
  const float values[3] = {ToSTLFloat(point.x), ToSTLFloat(point.y), ToSTLFloat(point.z)};
  for (int i = 0; i < 3; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    PutSTLWord32(bytes + 4 * i, bits);
  }
  WriteSTLBytes(stream, bytes, sizeof bytes);
}

// Needs a mesh that has passed CheckWritable: the narrowing of the count and the corner lookups
// rely on it. Each triangle takes 12 bytes of normal, 36 of corners and 2 of attribute, 50 in all,
// so two triangles give 4 + 100 = 104 bytes after the header.
template <class Stream, class T>
void WriteBody(Stream& stream, const STLMesh<T>& mesh) {
  const typename STLMesh<T>::TriangleVector& triangles = mesh.GetTriangles();
  unsigned char count[kSTLCountSize];
  PutSTLWord32(count, static_cast<std::uint32_t>(triangles.size()));
  WriteSTLBytes(stream, count, sizeof count);
  // The attribute word is written as zero for each facet; colour travels in the file header only.
  const unsigned char attribute[2] = {0, 0};
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    WritePoint(stream, triangles[i].normal);
    for (int corner = 0; corner < 3; ++corner) WritePoint(stream, mesh.GetTrianglePoint(i, corner));
    WriteSTLBytes(stream, attribute, sizeof attribute);
  }
}

template <class Stream>
void WriteHeader(Stream& stream, const STLHeaderBytes& header) {
  WriteSTLBytes(stream, header.data(), header.size());
}

template <class T>
void WriteNumbers(std::wostream& stream, const tqTPoint3d<T>& p, bool asFloat) {
  // Only a double mesh has anything to narrow. At a stream precision of 17, a double 0.1 prints as
  // 0.10000000000000001, but as 0.10000000149011612 with asFloat.
  if (std::is_same_v<T, double> && asFloat) {
    stream << ToSTLFloat(p.x) << L' ' << ToSTLFloat(p.y) << L' ' << ToSTLFloat(p.z);
  } else {
    stream << p.x << L' ' << p.y << L' ' << p.z;
  }
}

[[noreturn]] void ThrowPointIndex(std::uint64_t triangle, std::uint64_t index, std::uint64_t pointCount) {
  throw misc::tqException(0,
                          misc::tqstring("cadcam::WriteSTL: triangle " + std::to_string(triangle) +
                                         " names point " + std::to_string(index) + ", beyond the " +
                                         std::to_string(pointCount) + " points of the mesh."),
                          nullptr);
}

// Everything about the mesh that can fail, checked before the file is opened
// or the first byte is written: the writers then only read checked data.
template <class T>
void CheckWritable(const STLMesh<T>& mesh) {
  const typename STLMesh<T>::TriangleVector& triangles = mesh.GetTriangles();
  // The count comes first, so an oversized mesh is refused without walking its triangles.
  detail::CheckSTLTriangleCount(triangles.size());
  const std::size_t pointCount = mesh.GetPoints().size();
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    for (const std::uint32_t index : triangles[i].pointIndex) {
      // Indices are zero-based: with 4 points, 3 is the last valid index and 4 throws.
      if (index >= pointCount) ThrowPointIndex(i, index, pointCount);
    }
  }
}

void CheckOpened(const misc::tqOFStream& stream, const misc::tqstring& path) {
  if (!stream.is_open() || !stream.good()) {
    throw misc::tqException(0, u"Can not use " + path + u" to write an STL file.", nullptr);
  }
}

// A full disk shows at the flush or the close at the latest.
void FlushAndClose(misc::tqOFStream& stream) {
  stream.flush();
  stream.close();
  // Tested after the close because buffered bytes may fail only then. A failure bit set by an
  // earlier write is still set here, so this one test also covers the header and the body.
  if (stream.fail()) throw tqmiscException(kEndOfOutput);
}

// The first 80 bytes of the file being replaced, a short file padded with
// spaces; an empty file leaves the header as it is.
void ReadKeptHeader(const misc::tqstring& path, STLHeaderBytes& header) {
  misc::tqStdInputStream in(path);
  unsigned char bytes[kSTLHeaderSize];
  // Goes in as the number of bytes wanted and comes back as the number delivered, which the copy
  // below relies on.
  std::uint64_t count = kSTLHeaderSize;
  try {
    in.read(bytes, count);
  } catch (const misc::tqException& e) {
    // End of input on a file of length zero is the one error accepted here; the caller's default
    // header then stays. Other errors go on to the caller, which has not yet truncated the file.
    if (e.GetErrorCode() == kEndOfInput && in.GetDataLength() == 0) return;
    throw;
  }
  // Blanking first supplies the padding: a 30-byte file gives its 30 bytes followed by 50 spaces.
  // Without it, the tail of the default header could show through.
  header = BlankSTLHeader();
  std::memcpy(header.data(), bytes,
              count < kSTLHeaderSize ? static_cast<std::size_t>(count) : kSTLHeaderSize);
}

}  // namespace

namespace detail {

// The limit itself is allowed: 2147483647 triangles pass and 2147483648 throw. This also keeps the
// later cast to 32 bits from losing anything.
void CheckSTLTriangleCount(std::uint64_t count) {
  if (count > kMaxSTLTriangles) {
    throw misc::tqException(0,
                            misc::tqstring("cadcam::WriteSTL: " + std::to_string(count) +
                                           " triangles are more than an STL file can hold (2147483647)."),
                            nullptr);
  }
}

}  // namespace detail

// A short or failed write shows only in the stream's state; nothing is thrown here unless the
// caller has switched on stream exceptions.
void WriteSTLBytes(std::ostream& stream, const void* bytes, std::size_t count) {
  stream.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

void WriteSTLBytes(misc::tqBinOutputStream& stream, const void* bytes, std::size_t count) {
  stream.write(bytes, static_cast<std::uint64_t>(count));
}

template <class T>
void WriteBinarySTLPoint(std::ostream& stream, const tqTPoint3d<T>& point) {
  WritePoint(stream, point);
}

template <class T>
void WriteBinarySTLPoint(misc::tqBinOutputStream& stream, const tqTPoint3d<T>& point) {
  WritePoint(stream, point);
}

template <class T>
void WriteBinarySTLBody(std::ostream& stream, const STLMesh<T>& mesh) {
  // Checked here as well, since a caller may write header and body separately. A header already
  // sent by such a caller stays in the stream if this throws.
  CheckWritable(mesh);
  WriteBody(stream, mesh);
}

template <class T>
void WriteBinarySTLBody(misc::tqBinOutputStream& stream, const STLMesh<T>& mesh) {
  CheckWritable(mesh);
  WriteBody(stream, mesh);
}

template <class T>
void WriteBinarySTLHeader(std::ostream& stream, const STLHeaderData<T>& header) {
  // Falls back to the blank header, unlike the WriteBinarySTL overloads below, which fall back to
  // DefaultSTLHeader.
  WriteHeader(stream, header.hasColor ? ColorSTLHeader<T>(header) : BlankSTLHeader());
}

template <class T>
void WriteBinarySTLHeader(misc::tqBinOutputStream& stream, const STLHeaderData<T>& header) {
  WriteHeader(stream, header.hasColor ? ColorSTLHeader<T>(header) : BlankSTLHeader());
}

template <class T>
void WriteBinarySTL(std::ostream& stream, const STLMesh<T>& mesh) {
  // Must stay ahead of the header: a rejected mesh then leaves the caller's stream without a
  // single new byte.
  CheckWritable(mesh);
  WriteHeader(stream, DefaultSTLHeader());
  WriteBody(stream, mesh);
}

template <class T>
void WriteBinarySTL(misc::tqBinOutputStream& stream, const STLMesh<T>& mesh) {
  CheckWritable(mesh);
  WriteHeader(stream, DefaultSTLHeader());
  WriteBody(stream, mesh);
}

template <class T>
void WriteBinarySTL(std::ostream& stream, const STLMesh<T>& mesh, const STLHeaderData<T>& header) {
  CheckWritable(mesh);
  WriteHeader(stream, header.hasColor ? ColorSTLHeader<T>(header) : DefaultSTLHeader());
  WriteBody(stream, mesh);
}

template <class T>
void WriteBinarySTL(misc::tqBinOutputStream& stream, const STLMesh<T>& mesh, const STLHeaderData<T>& header) {
  CheckWritable(mesh);
  WriteHeader(stream, header.hasColor ? ColorSTLHeader<T>(header) : DefaultSTLHeader());
  WriteBody(stream, mesh);
}

void WriteASCIISTLVertex(std::wostream& stream, const tqTPoint3d<float>& point) {
  stream << L"      vertex ";
  WriteNumbers(stream, point, false);
  stream << std::endl;
}

void WriteASCIISTLVertex(std::wostream& stream, const tqTPoint3d<double>& point, bool asFloat) {
  stream << L"      vertex ";
  WriteNumbers(stream, point, asFloat);
  stream << std::endl;
}

namespace {

// Shared by the stream and the file writer, both of which check the mesh beforehand. A mesh
// without triangles still gives the "solid" and "endsolid" lines; two triangles give 2 + 2 * 7 =
// 16 lines.
template <class T>
void WriteASCII(std::wostream& stream, const STLMesh<T>& mesh, bool asFloat) {
  const typename STLMesh<T>::TriangleVector& triangles = mesh.GetTriangles();
  stream << L"solid ascii" << std::endl;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    stream << L"  facet normal ";
    WriteNumbers(stream, triangles[i].normal, asFloat);
    stream << std::endl;
    stream << L"    outer loop" << std::endl;
    for (int corner = 0; corner < 3; ++corner) {
      // The branch has to be resolved at compile time, because the float overload takes no asFloat
      // argument.
      if constexpr (std::is_same_v<T, float>) {
        WriteASCIISTLVertex(stream, mesh.GetTrianglePoint(i, corner));
      } else {
        WriteASCIISTLVertex(stream, mesh.GetTrianglePoint(i, corner), asFloat);
      }
    }
    stream << L"    endloop" << std::endl;
    stream << L"  endfacet" << std::endl;
  }
  stream << L"endsolid" << std::endl;
}

}  // namespace

template <class T>
void WriteASCIISTL(std::wostream& stream, const STLMesh<T>& mesh, bool asFloat) {
  CheckWritable(mesh);
  WriteASCII(stream, mesh, asFloat);
}

void OpenSTLOutputStream(const misc::tqFileName& fileName, bool binary, misc::tqOFStream& stream) {
  // Truncation empties an existing file as soon as it is opened, so whatever is needed from it
  // must be read before this call.
  const int mode = std::ios_base::out | std::ios_base::trunc;
  stream.open(fileName.GetFullPath(), binary ? mode | std::ios_base::binary : mode, 0);
}

void OpenSTLInputStream(const misc::tqFileName& fileName, bool binary, misc::tqIFStream& stream) {
  stream.open(fileName.GetFullPath(), binary ? std::ios_base::in | std::ios_base::binary : std::ios_base::in);
}

template <class T>
void WriteSTLFile(const misc::tqFileName& fileName, const STLMesh<T>& mesh, bool binary, bool keepHeader,
                  bool asFloat) {
  const misc::tqstring path = fileName.GetFullPath();
  // Comes before both branches, so a mesh that fails leaves an existing file untouched.
  CheckWritable(mesh);
  misc::tqOFStream file;
  if (!binary) {
    OpenSTLOutputStream(fileName, false, file);
    CheckOpened(file, path);
    WriteASCII(file, mesh, asFloat);
    FlushAndClose(file);
    return;
  }
  STLHeaderBytes header = DefaultSTLHeader();
  // Has to precede the open below, which would empty the file and lose its header. A file that
  // does not exist leaves the default header in place.
  if (keepHeader && misc::tqFileSystem::FileExists(path)) ReadKeptHeader(path, header);
  OpenSTLOutputStream(fileName, true, file);
  CheckOpened(file, path);
  {
    // The inner block ends the life of this adapter, which points at file, before the file is
    // flushed and closed.
    misc::tqStdOutputStream bytes(&file);
    WriteHeader(bytes, header);
    WriteBody(bytes, mesh);
  }
  FlushAndClose(file);
}

template <class T>
void WriteBinarySTLFile(const misc::tqFileName& fileName, const STLMesh<T>& mesh,
                        const STLHeaderData<T>& header) {
  const misc::tqstring path = fileName.GetFullPath();
  CheckWritable(mesh);
  misc::tqOFStream file;
  OpenSTLOutputStream(fileName, true, file);
  CheckOpened(file, path);
  {
    misc::tqStdOutputStream bytes(&file);
    // The header comes from the record alone; unlike WriteSTLFile with keepHeader, nothing is read
    // from a file being replaced.
    WriteHeader(bytes, header.hasColor ? ColorSTLHeader<T>(header) : DefaultSTLHeader());
    WriteBody(bytes, mesh);
  }
  FlushAndClose(file);
}

// The template bodies are visible only in this file, so a new public template writer needs a line
// here to be usable elsewhere. The ASCII vertex writers are plain overloads and need none.
#define TQ_STL_WRITER_INSTANCES(T)                                                                          \
  template void WriteSTLFile<T>(const misc::tqFileName&, const STLMesh<T>&, bool, bool, bool);              \
  template void WriteBinarySTLFile<T>(const misc::tqFileName&, const STLMesh<T>&, const STLHeaderData<T>&); \
  template void WriteBinarySTL<T>(std::ostream&, const STLMesh<T>&);                                        \
  template void WriteBinarySTL<T>(misc::tqBinOutputStream&, const STLMesh<T>&);                             \
  template void WriteBinarySTL<T>(std::ostream&, const STLMesh<T>&, const STLHeaderData<T>&);               \
  template void WriteBinarySTL<T>(misc::tqBinOutputStream&, const STLMesh<T>&, const STLHeaderData<T>&);    \
  template void WriteBinarySTLHeader<T>(std::ostream&, const STLHeaderData<T>&);                            \
  template void WriteBinarySTLHeader<T>(misc::tqBinOutputStream&, const STLHeaderData<T>&);                 \
  template void WriteBinarySTLBody<T>(std::ostream&, const STLMesh<T>&);                                    \
  template void WriteBinarySTLBody<T>(misc::tqBinOutputStream&, const STLMesh<T>&);                         \
  template void WriteBinarySTLPoint<T>(std::ostream&, const tqTPoint3d<T>&);                                \
  template void WriteBinarySTLPoint<T>(misc::tqBinOutputStream&, const tqTPoint3d<T>&);                     \
  template void WriteASCIISTL<T>(std::wostream&, const STLMesh<T>&, bool);

TQ_STL_WRITER_INSTANCES(float)
TQ_STL_WRITER_INSTANCES(double)

#undef TQ_STL_WRITER_INSTANCES

}  // namespace cadcam
