// ASCII STL through the grammar reader over each stream kind it takes, and
// through the command-object parser over a wide text stream.
//
// Input: one byte of choices, then the text. Bits 0-1: the road (0 standard
// stream, 1 binary input stream, 2 read-ahead reader, 3 command-object
// parser); bit 2: double coordinates; bits 3 and 4: the reader's two flags
// (for the parser: bit 3 takes the text as UTF-16 pairs, not one unit per
// byte).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "geometry/mesh.h"
#include "runtime/exception.h"
#include "services/streams/buffered_binary_ifstream.h"
#include "services/streams/std_input_stream.h"
#include "stl/stl_command_parser.h"
#include "stl/stl_import.h"

namespace {

using measures::tqUnitsFactory;

template <class T>
void Read(unsigned road, bool b1, bool b2, const std::string& bytes) {
  cadcam::tqTMesh<T> mesh(tqUnitsFactory::METRIC);
  cadcam::STLHeaderData<T> header;
  header.hasColor = true;
  const cadcam::STLUpdateHandler none;
  try {
    switch (road) {
      case 0: {
        std::istringstream in(bytes);
        cadcam::ReadSTLStream<T, std::istream>(in, mesh, &header, none, b1, b2, false);
        break;
      }
      case 1: {
        std::istringstream in(bytes);
        misc::tqStdInputStream stream(&in);
        cadcam::ReadSTLStream(stream, mesh, &header, b1, b2, false);
        break;
      }
      case 2: {
        const std::string path = tqfuzz::WriteScratchFile("ascii.stl", bytes);
        misc::tqBufferedBinaryIFStream stream(tqfuzz::Units(path, false), 0x10000, 0x1000);
        cadcam::ReadSTLStream<T, misc::tqBufferedBinaryIFStream>(stream, mesh, &header, none, b1, b2, false);
        break;
      }
      default: {
        const misc::tqstring text = tqfuzz::Units(bytes, b1);
        std::wstring wide(text.view().begin(), text.view().end());
        std::wistringstream in(wide);
        cadcam::ReadSTLWide(in, mesh);
        header.hasColor = false;
        break;
      }
    }
  } catch (const misc::tqException&) {
    return;  // syntax errors, short input, coordinates out of range
  }
  tqfuzz::Check(!header.hasColor, "an ASCII read left the colour flag set");
  tqfuzz::CheckMesh(mesh, "ASCII STL mesh");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tqfuzz::Input in(data, size);
  const std::uint8_t choice = in.Byte();
  const std::string bytes = in.Rest();
  const unsigned road = choice & 3u;
  const bool b1 = (choice & 8) != 0;
  const bool b2 = (choice & 0x10) != 0;
  if (choice & 4)
    Read<double>(road, b1, b2, bytes);
  else
    Read<float>(road, b1, b2, bytes);
  return 0;
}
