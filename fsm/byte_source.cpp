/*
 * Reads bytes and blocks from a C file or an input stream, folding the stream's end marker into
 * EOF so that callers test both kinds of source alike.
 */
#include "fsm/byte_source.h"

#include <istream>
#include <limits>

namespace misc {

int ReadByte(std::FILE* file) { return std::getc(file); }

int ReadByte(std::istream& in) {
  const std::istream::int_type c = in.get();
  return std::istream::traits_type::eq_int_type(c, std::istream::traits_type::eof())
             ? EOF
             : static_cast<int>(static_cast<unsigned char>(c));
}

std::size_t ReadBlock(void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
  return std::fread(buffer, size, count, file);
}

std::size_t ReadBlock(void* buffer, std::size_t size, std::size_t count, std::istream& in) {
  // The byte total must fit a signed streamsize; dividing the limit avoids the overflow that
  // multiplying first could cause.
  if (size != 0 && count > static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max()) / size) {
    in.setstate(std::ios::failbit);
    return 0;
  }
  in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size * count));
  return static_cast<std::size_t>(in.gcount());
}

}  // namespace misc
