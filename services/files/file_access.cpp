/*
 * Opens regular files as C handles or narrow streams and reports file sizes. The overloads for
 * different kinds of text all end in OpenRegularFile or SizeOf. The stream openers go through
 * OpenStream to detail::OpenNarrowFileStream, which looks at the kind of file before it opens
 * anything.
 */
#include "services/files/file_access.h"

#include <cerrno>
#include <string>

#include "platform/file_open.h"
#include "platform/file_status.h"
#include "platform/native_path.h"
#include "services/files/file_access_detail.h"

namespace misc {
namespace {

std::int32_t SizeOf(std::u16string_view name) {
  tq::platform::FileStatus st;
  if (tq::platform::QueryFileStatus(name, st) != 0 || st.kind != tq::platform::FileKind::Regular) return -1;
  // Going through unsigned keeps the low 32 bits: 3 GiB (3221225472) comes back as -1073741824, so
  // a negative result other than -1 still stands for a size.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.size)));
}

std::string NarrowMode(const char16_t* mode) {
  std::string out;
  for (; mode != nullptr && *mode != 0; ++mode) out.push_back(static_cast<char>(*mode));
  return out;
}

template <class Stream>
tqAutoPointer<Stream> OpenStream(const tqstring& name, std::ios_base::openmode mode) {
  Stream* stream = new Stream;
  tqAutoPointer<Stream> result(stream);
  detail::OpenNarrowFileStream(*stream->rdbuf(), *stream, name, mode);
  return result;
}

}  // namespace

namespace detail {

bool OpenNarrowFileStream(std::filebuf& buffer, std::ios& stream, const tqstring& name,
                          std::ios_base::openmode mode) {
  std::string native;
  tq::platform::FileStatus st;
  int err = 0;
  if (!tq::platform::ToNativePath(name.view(), native)) {
    err = EINVAL;
  } else if (tq::platform::QueryNativeFileStatus(native, st) == 0 &&
             st.kind != tq::platform::FileKind::Regular) {
    // A folder or device fails as a missing file; a FIFO would block the open.
    err = st.kind == tq::platform::FileKind::Directory ? EISDIR : ENXIO;
  } else {
    // Cleared first, so that a value found after a failed open comes from this attempt; if none
    // was set, ENOENT stands in.
    errno = 0;
    if (tq::platform::OpenNativeFileBuffer(buffer, native, mode)) {
      // Opening the buffer directly leaves the stream's state alone, so a failbit from an earlier
      // attempt has to be cleared here.
      stream.clear();
      return true;
    }
    err = errno != 0 ? errno : ENOENT;
  }
  stream.setstate(std::ios_base::failbit);
  // Set last, so that nothing done before the return can overwrite the reason.
  errno = err;
  return false;
}

}  // namespace detail

std::FILE* FileOpen(const tqstring& name, const char* mode) {
  if (mode == nullptr) return nullptr;
  return tq::platform::OpenRegularFile(name.view(), mode);
}

std::FILE* FileOpen(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  return tq::platform::OpenRegularFile(from_ansi(name, -1).view(), mode);
}

std::FILE* FileOpen(const char16_t* name, const char16_t* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  return tq::platform::OpenRegularFile(name, NarrowMode(mode).c_str());
}

std::int32_t FileSize(const tqstring& name) { return SizeOf(name.view()); }

std::int32_t FileSize(const char* name) { return name == nullptr ? -1 : SizeOf(from_ansi(name, -1).view()); }

std::int32_t FileSize(const char16_t* name) { return name == nullptr ? -1 : SizeOf(name); }

// Tests by really opening for reading, so a missing file, a folder and a file without read
// permission all give false.
bool CanOpenFile(const tqstring& name) {
  std::FILE* f = FileOpen(name, "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

tqAutoPointer<std::ifstream> OpenIFStream(const tqstring& name, std::ios_base::openmode mode) {
  return OpenStream<std::ifstream>(name, mode | std::ios_base::in);
}

tqAutoPointer<std::ofstream> OpenOFStream(const tqstring& name, std::ios_base::openmode mode) {
  return OpenStream<std::ofstream>(name, mode | std::ios_base::out);
}

tqAutoPointer<std::fstream> OpenFStream(const tqstring& name, std::ios_base::openmode mode) {
  // No direction flag is added here, unlike in the two openers above; the caller's mode has to
  // supply it.
  return OpenStream<std::fstream>(name, mode);
}

}  // namespace misc
