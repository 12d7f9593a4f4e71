/*
 * Reads tagged records from a KDX file: Open checks the signature and leaves the stream at the
 * first record, and the Read overloads pass their tag and struct size to ReadRecord. The base
 * class owns the FILE, which is set only once Open has succeeded and is closed by the destructor.
 */
#include "host/kdxreader/KDXReader.h"

#include <cstring>

#include "platform/file_open.h"
#include "platform/native_path.h"

UtCompressedfstream::UtCompressedfstream() : file_(nullptr) {}

UtCompressedfstream::~UtCompressedfstream() {
  if (file_) std::fclose(file_);
}

bool UtCompressedfstream::Open(const std::wstring& path, bool read) {
  // A second Open on an open object is refused, so the first handle is not lost.
  if (!read || file_) return false;
  std::u16string units;
  units.reserve(path.size());
  for (wchar_t w : path) {
    // A larger value would lose bits in the cast; such characters must come as two surrogate
    // units.
    if (static_cast<unsigned long>(w) > 0xFFFF) return false;
    units.push_back(static_cast<char16_t>(w));
  }
  std::string native;
  if (!tq::platform::ToNativePath(units, native)) return false;
  // Regular files only, opened without blocking: a FIFO or a device of the
  // name fails as a missing file would.
  std::FILE* f = tq::platform::OpenNativeRegularFile(native, "rb");
  if (!f) return false;
  char magic[4];
  if (std::fread(magic, 1, 4, f) != 4 || std::memcmp(magic, "KDX1", 4) != 0) {
    std::fclose(f);
    return false;
  }
  file_ = f;
  return true;
}

UtCompressedKDXfstream::UtCompressedKDXfstream(std::int32_t mode) : mode_(mode) {}

UtCompressedKDXfstream::~UtCompressedKDXfstream() = default;

bool UtCompressedKDXfstream::ReadRecord(char tag, void* body, std::size_t size) {
  if (!file_ || mode_ != kKdxReaderMode) return false;
  const long start = std::ftell(file_);
  const int next = std::fgetc(file_);
  if (next == 'F') return false;  // a failed read, consumed
  // At the end of the file fgetc gives EOF, which equals no tag and takes this path too.
  if (next != tag) {
    std::fseek(file_, start, SEEK_SET);
    return false;
  }
  // The detour through a buffer leaves the caller's struct untouched when a record is cut short.
  // No body may exceed 128 bytes; the largest, KDXHeader, has 108.
  char buffer[128];
  if (std::fread(buffer, 1, size, file_) != size) {
    std::fseek(file_, start, SEEK_SET);
    return false;
  }
  std::memcpy(body, buffer, size);
  return true;
}

bool UtCompressedKDXfstream::Read(KDXHeader& header) { return ReadRecord('H', &header, sizeof header); }
bool UtCompressedKDXfstream::Read(KDXVector3d& vector) { return ReadRecord('V', &vector, sizeof vector); }
bool UtCompressedKDXfstream::Read(KDXIndexPoly& polygon) { return ReadRecord('P', &polygon, sizeof polygon); }
