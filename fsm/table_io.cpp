/*
 * Turns bytes into the integers and names of a table and back. The reader's integers and
 * length-prefixed names go through Bytes, which asks a TableSource over a C file or a stream and
 * throws on a shortfall. The writer puts integers out low byte first, the order in which Little16
 * and Little32 put them together.
 */
#include "fsm/table_io.h"

#include "fsm/byte_source.h"
#include "runtime/exception.h"

namespace misc {
namespace detail {

TableSource::~TableSource() = default;

std::size_t FileTableSource::Read(void* buffer, std::size_t n) { return ReadBlock(buffer, 1, n, file); }
int FileTableSource::Get() { return ReadByte(file); }

std::size_t StreamTableSource::Read(void* buffer, std::size_t n) { return ReadBlock(buffer, 1, n, in); }
int StreamTableSource::Get() { return ReadByte(in); }

void ThrowMalformed(const char* function) {
  throw tqException(0, tqstring(function) + u": malformed or truncated table", nullptr);
}

void TableReader::Bytes(void* buffer, std::size_t n) {
  // A request for zero bytes succeeds even at the end of the input.
  if (n != 0 && source.Read(buffer, n) != n) Fail();
}

std::uint8_t TableReader::U8() {
  unsigned char b;
  Bytes(&b, 1);
  return b;
}

std::uint16_t TableReader::U16() {
  unsigned char b[2];
  Bytes(b, 2);
  return Little16(b);
}

std::uint32_t TableReader::U32() {
  unsigned char b[4];
  Bytes(b, 4);
  // Bytes 01 02 00 00 give 1 + 2 * 256 = 513.
  return Little32(b);
}

std::string TableReader::LengthPrefixedName() {
  std::string name;
  LengthPrefixedBytes(name);
  return name;
}

std::string TableReader::NulTerminatedName() {
  std::string name;
  for (;;) {
    const int c = source.Get();
    // EOF is tested while c is still an int; once cast to char, byte 255 could look the same.
    if (c == EOF) Fail();
    if (c == 0) return name;
    name.push_back(static_cast<char>(c));
  }
}

void TableWriter::U8(std::uint8_t v) { Bytes(&v, 1); }

void TableWriter::U16(std::uint16_t v) {
  // 0x1234 goes out as 34 12, whatever the byte order of the machine.
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  Bytes(b, 2);
}

void TableWriter::U32(std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  Bytes(b, 4);
}

void TableWriter::Bytes(const void* data, std::size_t n) {
  if (n != 0) std::fwrite(data, 1, n, file);
}

void TableWriter::LengthPrefixedName(const std::string& name) {
  // The length counts bytes without a terminator, so a NUL inside the name survives.
  U32(static_cast<std::uint32_t>(name.size()));
  Bytes(name.data(), name.size());
}

}  // namespace detail
}  // namespace misc

namespace misc {
namespace detail {
std::vector<unsigned char> DistinctBytes(const std::vector<unsigned char>& members) {
  std::vector<unsigned char> out;
  bool seen[256] = {};
  for (unsigned char b : members) {
    // One flag per byte value drops repeats in a single pass: 7, 3, 7 gives 7, 3.
    if (!seen[b]) {
      seen[b] = true;
      out.push_back(b);
    }
  }
  return out;
}
}  // namespace detail
}  // namespace misc
