// Checked little-endian reading and plain writing of the table files. The
// files carry no signature or checksum, so every read is checked and any
// shortfall ends the load with one exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

namespace misc {
namespace detail {

// Where a loader's bytes come from.
class TableSource {
 public:
  virtual ~TableSource();
  // Reads up to n bytes; answers the number delivered.
  virtual std::size_t Read(void* buffer, std::size_t n) = 0;
  // The next byte, or EOF.
  virtual int Get() = 0;
};

class FileTableSource final : public TableSource {
 public:
  explicit FileTableSource(std::FILE* file) : file(file) {}
  std::size_t Read(void* buffer, std::size_t n) override;
  int Get() override;

 private:
  std::FILE* file;
};

class StreamTableSource final : public TableSource {
 public:
  explicit StreamTableSource(std::istream& in) : in(in) {}
  std::size_t Read(void* buffer, std::size_t n) override;
  int Get() override;

 private:
  std::istream& in;
};

// Throws misc::tqException (code 0): "<function>: malformed or truncated table".
[[noreturn]] void ThrowMalformed(const char* function);

class TableReader {
 public:
  TableReader(TableSource& source, const char* function) : source(source), function(function) {}

  void Bytes(void* buffer, std::size_t n);
  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  // uint32 length, then that many bytes appended to out (read in bounded
  // pieces, so a false length cannot allocate more than the input holds).
  template <class ByteContainer>
  void LengthPrefixedBytes(ByteContainer& out);
  std::string LengthPrefixedName();
  // Bytes up to a NUL; the end of the input before it is a failure.
  std::string NulTerminatedName();
  // count records of size bytes, read in blocks; each(p) gets one record.
  template <class Each>
  void FixedRecords(std::uint32_t count, std::size_t size, Each each);

  [[noreturn]] void Fail() const { ThrowMalformed(function); }
  const char* Function() const { return function; }

 private:
  TableSource& source;
  const char* function;
};

class TableWriter {
 public:
  explicit TableWriter(std::FILE* file) : file(file) {}
  void U8(std::uint8_t v);
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  void Bytes(const void* data, std::size_t n);
  void LengthPrefixedName(const std::string& name);

 private:
  std::FILE* file;
};

template <class ByteContainer>
void TableReader::LengthPrefixedBytes(ByteContainer& out) {
  constexpr std::uint32_t kPiece = 1u << 16;
  for (std::uint32_t remaining = U32(); remaining != 0;) {
    const std::uint32_t piece = remaining < kPiece ? remaining : kPiece;
    const std::size_t at = out.size();
    out.resize(at + piece);
    Bytes(&out[at], piece);
    remaining -= piece;
  }
}

template <class Each>
void TableReader::FixedRecords(std::uint32_t count, std::size_t size, Each each) {
  constexpr std::size_t kBlockBytes = 24576;
  unsigned char block[kBlockBytes];
  const std::uint32_t perBlock = static_cast<std::uint32_t>(kBlockBytes / size);
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t n = count - done < perBlock ? count - done : perBlock;
    Bytes(block, std::size_t{n} * size);
    for (std::uint32_t i = 0; i < n; ++i) each(block + std::size_t{i} * size);
    done += n;
  }
}

inline std::uint16_t Little16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Little32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Header limits: a state is 16 bits wide.
constexpr std::uint64_t kMaxStates = 65536;

}  // namespace detail
}  // namespace misc

namespace misc {
namespace detail {
// The member bytes of a class without repeats, in first-seen order: a class
// may list a byte twice, but it covers at most 256 cells of a state.
std::vector<unsigned char> DistinctBytes(const std::vector<unsigned char>& members);
}  // namespace detail
}  // namespace misc
