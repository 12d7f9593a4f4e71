// Byte sources for the table files: one byte, or a block of items, from a C
// file or a narrow input stream. The table loaders read through these.
#pragma once

#include <cstddef>
#include <cstdio>
#include <iosfwd>

namespace misc {

// The next byte (0..255), or EOF at the end of the input.
int ReadByte(std::FILE* file);
int ReadByte(std::istream& in);

// Reads count items of size bytes; answers the number of whole items read
// from a file, the number of characters read from a stream.
std::size_t ReadBlock(void* buffer, std::size_t size, std::size_t count, std::FILE* file);
std::size_t ReadBlock(void* buffer, std::size_t size, std::size_t count, std::istream& in);

}  // namespace misc
