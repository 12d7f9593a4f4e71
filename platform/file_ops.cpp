/*
 * Each operation first turns its UTF-16 names into native ones, then makes its system calls and
 * answers 0 or an errno value. Copying judges open descriptors instead of names, so the files that
 * were checked are the ones read and written. Renaming and link copying work on the entries
 * themselves.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/native_path.h"

namespace tq::platform {
namespace {

// Owns one descriptor, so each early return closes it. A returned errno is read before the
// destructors run, so their close cannot change the answer.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// write may take fewer bytes than asked: with n = 10 and 4 written, data moves on by 4 and 6
// remain. An interrupted write is simply repeated.
int WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

}  // namespace

int RemoveFile(std::u16string_view path) {
  std::string native;
  if (!ToNativePath(path, native)) return EINVAL;
  return ::unlink(native.c_str()) == 0 ? 0 : errno;
}

int CopyRegularFile(std::u16string_view from, std::u16string_view to, bool failIfExists) {
  std::string src, dst;
  if (!ToNativePath(from, src) || !ToNativePath(to, dst)) return EINVAL;
  Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (in.get() < 0) return errno;
  struct stat sst;
  if (::fstat(in.get(), &sst) != 0) return errno;
  if (!S_ISREG(sst.st_mode)) return S_ISDIR(sst.st_mode) ? EISDIR : ENXIO;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (failIfExists) flags |= O_EXCL;
  // Without O_TRUNC here, a target that turns out to be the source keeps its bytes until the
  // identity check below. A new file gets the source's permission bits less the umask; an existing
  // one keeps its own.
  Fd out(::open(dst.c_str(), flags, sst.st_mode & 0777));
  if (out.get() < 0) return errno;
  struct stat dstst;
  if (::fstat(out.get(), &dstst) != 0) return errno;
  if (!S_ISREG(dstst.st_mode)) return ENXIO;
  // Device and inode together identify a file, so another path or a hard link to the source is
  // caught before ftruncate would empty it.
  if (dstst.st_dev == sst.st_dev && dstst.st_ino == sst.st_ino) return EINVAL;
  if (::ftruncate(out.get(), 0) != 0) return errno;
  std::vector<char> buf(1 << 18);
  for (;;) {
    const ssize_t r = ::read(in.get(), buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    if (const int err = WriteAll(out.get(), buf.data(), static_cast<std::size_t>(r))) return err;
  }
  // close can report a late write error, so its result is part of the answer; release keeps the
  // destructor from closing the descriptor a second time.
  return ::close(out.release()) == 0 ? 0 : errno;
}

int RenameNoReplace(std::u16string_view from, std::u16string_view to) {
  std::string src, dst;
  if (!ToNativePath(from, src) || !ToNativePath(to, dst)) return EINVAL;
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  // These two values can mean that the flag or the call is not supported; anything else, such as
  // EEXIST, is the final answer.
  if (err != EINVAL && err != ENOSYS) return err;
  // The file system lacks RENAME_NOREPLACE: a hard link cannot replace either.
  struct stat st;
  if (::lstat(src.c_str(), &st) != 0) return errno;
  // Directories cannot be hard linked, so the first error stands for them.
  if (S_ISDIR(st.st_mode)) return err;
  if (::link(src.c_str(), dst.c_str()) != 0) return errno;
  if (::unlink(src.c_str()) != 0) {
    // The old name could not be removed, so the new one is taken back; errno is saved first
    // because that unlink may change it.
    const int uerr = errno;
    ::unlink(dst.c_str());
    return uerr;
  }
  return 0;
}

int MakeDirectory(std::u16string_view path, unsigned mode) {
  std::string native;
  if (!ToNativePath(path, native)) return EINVAL;
  return ::mkdir(native.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int RemoveDirectory(std::u16string_view path) {
  std::string native;
  if (!ToNativePath(path, native)) return EINVAL;
  // rmdir("link/") would resolve the link and remove the folder it names.
  // Without it, rmdir of a link fails with ENOTDIR.
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return ::rmdir(native.c_str()) == 0 ? 0 : errno;
}

int CopySymbolicLink(std::u16string_view from, std::u16string_view to) {
  std::string src, dst;
  if (!ToNativePath(from, src) || !ToNativePath(to, dst)) return EINVAL;
  std::vector<char> target(256);
  for (;;) {
    const ssize_t n = ::readlink(src.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    // readlink cuts long text silently, so a full buffer counts as possibly cut: a text of 256
    // bytes fills the first buffer and is read again with 512.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  // readlink adds no terminator, but symlink needs one.
  target.push_back('\0');
  return ::symlink(target.data(), dst.c_str()) == 0 ? 0 : errno;
}

}  // namespace tq::platform
