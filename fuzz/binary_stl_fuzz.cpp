// Binary STL through the binary reader over each stream kind it takes (a
// standard stream, a binary input stream, the read-ahead file reader), and
// through the two entry points that detect the format first.
//
// Input: one byte of choices, then the file. Bits 0-2: the road (0 standard
// stream, 1 binary input stream, 2 the same with the end-of-stream check,
// 3 read-ahead reader, 4 file entry point, 5 in-memory entry point); bit 3:
// double coordinates; bits 4 and 5: the reader's two flags.
//
// Every facet record of the input also goes through both forms of the facet
// rule (one facet, and lanes of four values), which must agree.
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
#include "tests/support/facet_rule_check.h"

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

// What the binary reader answers on a road that reads binary only (0-3):
// 0 for a mesh, else the error code. Data that ends early is 3501, but a
// binary input stream ends with its own 10012 when a read gets no byte at
// all (no input, or data that stops between two facets).
int ExpectedCode(unsigned road, const std::string& bytes) {
  const bool binaryInput = road == 1 || road == 2;
  const std::size_t size = bytes.size();
  if (size == 0) return binaryInput ? 10012 : 0;
  if (size < 84) return 3501;
  const std::uint32_t count = DeclaredCount(bytes);
  if (count > 0xFFFFFFFFu / 3) return 3501;  // more corners than 32-bit point indices hold
  const std::uint64_t whole = (size - 84) / 50;
  if (whole < count) return binaryInput && (size - 84) % 50 == 0 ? 10012 : 3501;
  if (road == 2 && size > 84 + 50ull * count) return 3501;  // bytes after the last facet
  return 0;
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
    const int code = e.GetErrorCode();
    tqfuzz::Check(Documented(code), "undocumented error code", std::to_string(code));
    // A coordinate out of range may stop the read before its end is seen.
    if (binaryOnly && code != 3514)
      tqfuzz::Check(code == ExpectedCode(road, bytes), "another error code than the format's",
                    std::to_string(code) + " for " + std::to_string(ExpectedCode(road, bytes)));
    return;
  }
  tqfuzz::CheckMesh(mesh, "binary STL mesh");
  if (binaryOnly) {
    tqfuzz::Check(ExpectedCode(road, bytes) == 0, "a read that should fail gave a mesh",
                  std::to_string(ExpectedCode(road, bytes)));
    tqfuzz::Check(mesh.GetTriangles().size() <= DeclaredCount(bytes), "more triangles than the count declares");
  }
}

// Both forms of the facet rule on each record: those of the facets, or of
// the bytes from the start when there is no header.
void CompareFacetRules(const std::string& bytes) {
  const cadcam::tqTPoint3d<float> tolerance(1e-6f, 1e-6f, 1e-6f);
  const std::size_t first = bytes.size() >= 84 + 50 ? 84 : 0;
  for (std::size_t at = first; at + 50 <= bytes.size(); at += 50) {
    const std::string difference =
        tqtest::FacetRuleDifference(reinterpret_cast<const unsigned char*>(bytes.data() + at), tolerance);
    tqfuzz::Check(difference.empty(), "the facet rule's two forms differ",
                  difference + " at byte " + std::to_string(at));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tqfuzz::Input in(data, size);
  const std::uint8_t choice = in.Byte();
  const std::string bytes = in.Rest();
  const unsigned road = (choice & 7u) % 6u;
  const bool b1 = (choice & 0x10) != 0;
  const bool b2 = (choice & 0x20) != 0;
  CompareFacetRules(bytes);
  if (choice & 8)
    Read<double>(road, b1, b2, bytes);
  else
    Read<float>(road, b1, b2, bytes);
  return 0;
}
