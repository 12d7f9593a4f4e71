// Binary STL through the binary reader over each stream kind it takes (a
// standard stream, a binary input stream, the read-ahead file reader), and
// through the two entry points that detect the format first.
//
// Input: one byte of choices, then the file. Bits 0-2: the road (0 standard
// stream, 1 binary input stream, 2 the same with the end-of-stream check,
// 3 read-ahead reader, 4 file entry point, 5 in-memory entry point); bit 3:
// double coordinates; bits 4 and 5: the reader's two flags.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "geometry/mesh.h"
#include "runtime/exception.h"
#include "services/streams/buffered_binary_ifstream.h"
#include "services/streams/std_input_stream.h"
#include "stl/stl_import.h"

namespace {

using measures::tqUnitsFactory;

// The codes the readers and their streams document.
bool Documented(int code) {
  switch (code) {
    case 0:      // the read-ahead reader's own failures
    case 2255:   // no such file
    case 3501:   // truncated or inconsistent data
    case 3514:   // a coordinate out of range
    case 10012:  // a binary input stream that delivered nothing
      return true;
    default:
      return false;
  }
}

std::uint32_t DeclaredCount(const std::string& bytes) {
  if (bytes.size() < 84) return 0;
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[80 + i])) << (8 * i);
  return n;
}

template <class T>
void Read(unsigned road, bool b1, bool b2, const std::string& bytes) {
  cadcam::tqTMesh<T> mesh(tqUnitsFactory::METRIC);
  cadcam::STLHeaderData<T> header;
  const cadcam::STLUpdateHandler none;
  bool binaryOnly = true;
  try {
    switch (road) {
      case 0: {
        std::istringstream in(bytes);
        cadcam::ReadSTLStream<T, std::istream>(in, mesh, &header, none, b1, b2, true);
        break;
      }
      case 1:
      case 2: {
        std::istringstream in(bytes);
        misc::tqStdInputStream stream(&in);
        if (road == 1)
          cadcam::ReadSTLStream(stream, mesh, &header, b1, b2, true);
        else
          cadcam::ReadBinarySTLToEnd(stream, mesh, &header);
        break;
      }
      case 3: {
        const std::string path = tqfuzz::WriteScratchFile("binary.stl", bytes);
        misc::tqBufferedBinaryIFStream stream(tqfuzz::Units(path, false), 0x10000, 0x1000);
        cadcam::ReadSTLStream<T, misc::tqBufferedBinaryIFStream>(stream, mesh, &header, none, b1, b2, true);
        break;
      }
      case 4: {
        binaryOnly = false;
        const std::string path = tqfuzz::WriteScratchFile("either.stl", bytes);
        cadcam::ReadSTLFile(misc::tqFileName(tqfuzz::Units(path, false), false), mesh, &header, b1, false, b2,
                            none);
        break;
      }
      default: {
        binaryOnly = false;
        std::istringstream in(bytes);
        cadcam::ReadSTL(in, mesh, &header, b1, false, b2, none);
        break;
      }
    }
  } catch (const misc::tqException& e) {
    tqfuzz::Check(Documented(e.GetErrorCode()), "undocumented error code", std::to_string(e.GetErrorCode()));
    return;
  }
  tqfuzz::CheckMesh(mesh, "binary STL mesh");
  if (binaryOnly)
    tqfuzz::Check(mesh.GetTriangles().size() <= DeclaredCount(bytes), "more triangles than the count declares");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tqfuzz::Input in(data, size);
  const std::uint8_t choice = in.Byte();
  const std::string bytes = in.Rest();
  const unsigned road = (choice & 7u) % 6u;
  const bool b1 = (choice & 0x10) != 0;
  const bool b2 = (choice & 0x20) != 0;
  if (choice & 8)
    Read<double>(road, b1, b2, bytes);
  else
    Read<float>(road, b1, b2, bytes);
  return 0;
}
