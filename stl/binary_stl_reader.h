// The binary STL reader: the reading constructor of cadcam::ParseSTLStream
// (stl/facet_collector.h). Constructing the object reads the whole binary STL
// data from the stream's current position, fills the caller's header record
// and hands the facets to the mesh; the format is in stl/stl_format.h.
//
// No input at all gives an empty mesh. Data of 1 to 83 bytes, a facet cut
// short or a count beyond what 32-bit point indices hold throws
// cadcam::tqSTLParserException 3501. Data that ends at a facet boundary
// before the count: a binary input stream's end-of-input error
// (tqmiscException 10012) passes, the other stream kinds give 3501.
// Progress reaches the caller's handler in percent.
#pragma once

#include <cstdint>
#include <istream>

#include "services/streams/bin_stream.h"
#include "services/streams/buffered_binary_ifstream.h"
#include "stl/facet_collector.h"

namespace cadcam {

// One read step per byte source; each answers the number of bytes delivered,
// fewer than count only at the end of the data. A binary input stream is read
// on until count bytes came or a read delivers none; its tqmiscException
// 10012 passes when no byte came at all.
std::uint64_t ReadBytes(std::istream& stream, unsigned char* buffer, std::uint32_t count);
std::uint64_t ReadBytes(misc::tqBinInputStream& stream, unsigned char* buffer, std::uint32_t count);
inline std::uint64_t ReadBytes(misc::tqBufferedBinaryIFStream& stream, unsigned char* buffer,
                               std::uint32_t count) {
  return stream.ReadBuffered(buffer, count);
}

}  // namespace cadcam
