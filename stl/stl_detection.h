// Telling binary STL from ASCII STL.
//
// Input of 160 bytes or more: bytes 80 to 159 (up to their first zero byte)
// are searched for the lower-case ASCII keywords; none found means binary.
// Shorter input: any line of 5 or more characters holding "solid" means
// ASCII; otherwise it is binary from 84 bytes on, and below 84 bytes it throws
// cadcam::tqSTLParserException 3501. With validate, binary input of 160 bytes
// or more must be exactly 84 + 50 x count bytes long (3501 otherwise).
//
// Sizes are 64-bit throughout; an unknown size (a stream that cannot tell its
// position, a missing file) counts as the largest size, so the block test runs
// and its failed reads answer binary. The stream is left where the test
// stopped. The value type T only selects an instance; every instance behaves
// alike.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "services/files/file_name.h"
#include "services/streams/bin_stream.h"
#include "services/streams/buffered_binary_ifstream.h"
#include "services/streams/std_input_stream.h"

namespace cadcam {

template <class T = float>
bool IsBinarySTL(std::istream& stream, std::uint64_t size, bool validate);
// The size is the stream's end position.
template <class T = float>
bool IsBinarySTL(std::istream& stream, bool validate);
// No existence test: a missing file answers binary without an error.
template <class T = float>
bool IsBinarySTL(const misc::tqFileName& file, bool validate);

// On the stream that is then read, from its start: the bytes the test needs
// are read (all of an input below 160 bytes, else the first 160), and the
// stream is back at its start afterwards. The size of a standard input stream
// is its data length.
template <class T = float>
bool IsBinarySTL(misc::tqStdInputStream& stream, bool validate);
template <class T = float>
bool IsBinarySTL(misc::tqBufferedBinaryIFStream& stream, std::uint64_t size, bool validate);

// True when text holds one of "solid", "facet", "normal", "outer", "loop",
// "vertex", "endloop", "endfacet", "endsolid" (case-sensitive).
template <class T = float>
bool HasASTLKeyword(const std::string& text);

// Reads the 80-byte header and the 32-bit count from the stream's position;
// throws cadcam::tqSTLParserException 3501 when size is not 84 + 50 x count
// (a count with its top bit set never matches).
void CheckBinarySTLSize(misc::tqBinInputStream& stream, std::uint64_t size);

namespace detail {
// The 64-bit size of a regular file; the largest value when there is none.
std::uint64_t STLFileSize(const misc::tqstring& path);
}  // namespace detail

}  // namespace cadcam
