/*
 * Moves wide characters to and from a C FILE* one at a time through the active facet. Reads run
 * from underflow through ReadByte, which gathers bytes in pending until the facet yields a
 * character; writes run from overflow or xsputn through PrepareWrite and PutChar. Both directions
 * share one file position, and lastOp records which ran last, so that a change of direction can
 * flush or seek first, as C requires. currentRaw and pendingRaw count bytes read ahead, from which
 * LogicalPosition works out where the reader stands.
 */
#include "services/streams/wide_filebuf.h"

#include <cstring>

#include "platform/file_open.h"
#include "platform/stdio_file.h"

namespace misc::detail {
namespace {

// The flags must equal a row as a whole, so combinations without a row, such as app alone or in |
// trunc, give null and the open fails.
const char* ModeText(std::ios_base::openmode mode) {
  using std::ios_base;
  // C mode text has no letter for ate. Taking it out lets in | ate find the "r" row;
  // OpenFileForMode does the seek.
  const ios_base::openmode m = mode & ~ios_base::ate;
  const ios_base::openmode in = ios_base::in, out = ios_base::out, tr = ios_base::trunc, app = ios_base::app,
                           bin = ios_base::binary;
  struct Row {
    ios_base::openmode flags;
    const char* text;
  };
  static const Row rows[] = {
      {in, "r"},
      {out, "w"},
      {out | tr, "w"},
      {out | app, "a"},
      {in | bin, "rb"},
      {out | bin, "wb"},
      {out | tr | bin, "wb"},
      {out | app | bin, "ab"},
      {in | out, "r+"},
      {in | out | tr, "w+"},
      {in | out | app, "a+"},
      {in | out | bin, "r+b"},
      {in | out | tr | bin, "w+b"},
      {in | out | app | bin, "a+b"},
  };
  for (const Row& r : rows) {
    if (r.flags == m) return r.text;
  }
  return nullptr;
}

}  // namespace

std::FILE* OpenFileForMode(const tqstring& name, std::ios_base::openmode mode) {
  const char* text = ModeText(mode);
  if (text == nullptr) return nullptr;
  std::FILE* f = tq::platform::OpenRegularFile(name.view(), text);
  // A failed seek closes the file here, because the caller gets null and could not close it.
  if (f != nullptr && (mode & std::ios_base::ate) && !tq::platform::SeekFile(f, 0, SEEK_END)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

}  // namespace misc::detail

template <class CharT, class Traits>
w_basic_filebuf<CharT, Traits>::_ACvt::~_ACvt() = default;

// Takes over file_: close() and the destructor fclose it. Both directions are allowed, and
// textMode stays false, so its bytes pass without line-end translation.
template <class CharT, class Traits>
w_basic_filebuf<CharT, Traits>::w_basic_filebuf(std::FILE* file_)
    : file(file_), ownedFacet(new _ACvt), activeFacet(ownedFacet) {
  canRead = canWrite = file != nullptr;
}

// The result of close() is lost here, so a caller that must know whether the last bytes were
// written calls close() itself first. ownedFacet is never handed to a locale, which is why the
// buffer deletes it.
template <class CharT, class Traits>
w_basic_filebuf<CharT, Traits>::~w_basic_filebuf() {
  if (ownedFacet != nullptr) {
    close();
    delete ownedFacet;
  }
}

// Drops the read-ahead and the shift state. Take LogicalPosition() before calling this, because
// the counts it subtracts become zero here.
template <class CharT, class Traits>
void w_basic_filebuf<CharT, Traits>::ResetConversion() {
  this->setg(nullptr, nullptr, nullptr);
  currentRaw = 0;
  pendingCount = 0;
  pendingRaw = 0;
  state = std::mbstate_t();
}

// Fails without touching the current file if one is already open. The active facet is kept, so a
// conversion may be installed before the open.
template <class CharT, class Traits>
w_basic_filebuf<CharT, Traits>* w_basic_filebuf<CharT, Traits>::open(const misc::tqstring& name,
                                                                     std::ios_base::openmode mode) {
  if (file != nullptr) return nullptr;
  file = misc::detail::OpenFileForMode(name, mode);
  if (file == nullptr) return nullptr;
  textMode = !(mode & std::ios_base::binary);
  canRead = (mode & std::ios_base::in) != 0;
  canWrite = (mode & (std::ios_base::out | std::ios_base::app)) != 0;
  lastOp = LastOp::None;
  ResetConversion();
  return this;
}

template <class CharT, class Traits>
w_basic_filebuf<CharT, Traits>* w_basic_filebuf<CharT, Traits>::close() {
  if (file == nullptr) return nullptr;
  w_basic_filebuf* result = this;
  // Our facets have no shift state, so there is no unshift sequence to write.
  if (lastOp == LastOp::Writing && std::fflush(file) != 0) result = nullptr;
  // Reached even when the flush failed, so the handle is released either way; the null result
  // still reports the failure.
  if (std::fclose(file) != 0) result = nullptr;
  file = nullptr;
  lastOp = LastOp::None;
  ResetConversion();
  return result;
}

// Returns one byte after text-mode translation, or -1 at the end. raw grows by the file bytes
// consumed, not by the bytes returned: CR LF adds 2 but returns a single LF.
template <class CharT, class Traits>
int w_basic_filebuf<CharT, Traits>::ReadByte(int& raw) {
  int c = tq::platform::GetByte(file);
  if (c == EOF) return -1;
  ++raw;
  if (!textMode) return c;
  if (c == 0x1A) {
    // The end mark stays in place, so every later read ends here too.
    std::ungetc(c, file);
    --raw;
    return -1;
  }
  if (c == '\r') {
    const int next = tq::platform::GetByte(file);
    if (next == '\n') {
      ++raw;
      return '\n';
    }
    // A lone CR is returned as it is, and the byte read after it goes back for the next call.
    if (next != EOF) std::ungetc(next, file);
  }
  return c;
}

template <class CharT, class Traits>
typename w_basic_filebuf<CharT, Traits>::int_type w_basic_filebuf<CharT, Traits>::underflow() {
  if (this->gptr() != nullptr && this->gptr() < this->egptr()) return Traits::to_int_type(*this->gptr());
  if (file == nullptr || !canRead) return Traits::eof();
  // C allows input after output on one FILE only after a flush or a seek.
  if (lastOp == LastOp::Writing) {
    if (std::fflush(file) != 0) return Traits::eof();
  }
  lastOp = LastOp::Reading;
  this->setg(nullptr, nullptr, nullptr);
  // Adds a byte at a time and retries the conversion, so no more is read than the character needs.
  // With a two-byte facet the first pass yields nothing and the second fills current.
  for (;;) {
    if (pendingCount > 0) {
      const char* from_next = pending;
      char_type* to_next = &current;
      std::codecvt_base::result r =
          activeFacet->in(state, pending, pending + pendingCount, from_next, &current, &current + 1, to_next);
      if (r == std::codecvt_base::noconv) {
        current = static_cast<char_type>(static_cast<unsigned char>(pending[0]));
        from_next = pending + 1;
        to_next = &current + 1;
      }
      if (to_next == &current + 1) {
        const int used = static_cast<int>(from_next - pending);
        const int left = pendingCount - used;
        std::memmove(pending, from_next, static_cast<std::size_t>(left));
        pendingCount = left;
        // With nothing left over, the character takes all raw bytes, so a CR LF read as one LF
        // counts 2. Otherwise each used byte is counted as one file byte.
        currentRaw = left == 0 ? pendingRaw : used;
        pendingRaw = left == 0 ? 0 : pendingRaw - used;
        this->setg(&current, &current, &current + 1);
        return Traits::to_int_type(current);
      }
      // Eight bytes without a character are treated as an error too, which also keeps the store
      // below inside pending.
      if (r == std::codecvt_base::error || pendingCount == static_cast<int>(sizeof pending)) {
        throw std::ios_base::failure("w_basic_filebuf::underflow invalid byte sequence in file");
      }
    }
    // At the end of the file an incomplete character ends the text quietly.
    const int b = ReadByte(pendingRaw);
    if (b < 0) return Traits::eof();
    pending[pendingCount++] = static_cast<char>(b);
  }
}

// The FILE stands past the bytes read ahead, so these are subtracted. After peeking at a two-byte
// character at the file's start, the FILE is at 2 and the result is 0; once the character is
// consumed, it is 2.
template <class CharT, class Traits>
typename w_basic_filebuf<CharT, Traits>::off_type w_basic_filebuf<CharT, Traits>::LogicalPosition() {
  off_type pos = static_cast<off_type>(tq::platform::TellFile(file));
  if (pos < 0) return pos;
  if (this->gptr() != nullptr && this->gptr() < this->egptr()) pos -= currentRaw;
  return pos - pendingRaw;
}

template <class CharT, class Traits>
bool w_basic_filebuf<CharT, Traits>::PrepareWrite() {
  if (file == nullptr || !canWrite) return false;
  if (lastOp == LastOp::Reading) {
    // Output after input needs a seek: continue where the reader stands.
    const off_type pos = LogicalPosition();
    if (pos < 0 || !tq::platform::SeekFile(file, pos, SEEK_SET)) return false;
    ResetConversion();
  }
  lastOp = LastOp::Writing;
  return true;
}

// Converts fully before writing, so a character the facet rejects leaves no bytes in the file. In
// text mode the CR is added per converted byte, not per character.
template <class CharT, class Traits>
bool w_basic_filebuf<CharT, Traits>::PutChar(char_type c) {
  char bytes[16];
  const char_type* from_next = &c;
  char* to_next = bytes;
  std::codecvt_base::result r =
      activeFacet->out(state, &c, &c + 1, from_next, bytes, bytes + sizeof bytes, to_next);
  if (r == std::codecvt_base::noconv) {
    bytes[0] = static_cast<char>(c);
    to_next = bytes + 1;
  } else if (r != std::codecvt_base::ok || from_next != &c + 1) {
    return false;
  }
  for (const char* p = bytes; p != to_next; ++p) {
    if (textMode && *p == '\n' && tq::platform::PutByte('\r', file) == EOF) return false;
    if (tq::platform::PutByte(static_cast<unsigned char>(*p), file) == EOF) return false;
  }
  return true;
}

// With no put area, each single-character put arrives here. An eof argument writes nothing and
// reports success.
template <class CharT, class Traits>
typename w_basic_filebuf<CharT, Traits>::int_type w_basic_filebuf<CharT, Traits>::overflow(int_type c) {
  if (Traits::eq_int_type(c, Traits::eof())) return Traits::not_eof(c);
  if (!PrepareWrite() || !PutChar(Traits::to_char_type(c))) return Traits::eof();
  return c;
}

// Prepares once for the whole run, as nothing in the loop changes direction. On failure it returns
// the number of characters written completely.
template <class CharT, class Traits>
std::streamsize w_basic_filebuf<CharT, Traits>::xsputn(const char_type* s, std::streamsize n) {
  if (n <= 0 || !PrepareWrite()) return 0;
  for (std::streamsize i = 0; i < n; ++i) {
    if (!PutChar(s[i])) return i;
  }
  return n;
}

template <class CharT, class Traits>
int w_basic_filebuf<CharT, Traits>::sync() {
  if (file != nullptr && lastOp == LastOp::Writing) return std::fflush(file) == 0 ? 0 : -1;
  return 0;
}

// Offsets are bytes, whatever the facet's character width, and the open mode is ignored because
// reading and writing share one position. Even a pure position query with offset 0 from cur seeks
// and drops the peeked character; the next read fetches it from the file again.
template <class CharT, class Traits>
typename w_basic_filebuf<CharT, Traits>::pos_type w_basic_filebuf<CharT, Traits>::seekoff(
    off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) {
  const pos_type failed = pos_type(off_type(-1));
  if (file == nullptr) return failed;
  if (lastOp == LastOp::Writing && std::fflush(file) != 0) return failed;
  bool ok;
  if (dir == std::ios_base::cur) {
    const off_type here = LogicalPosition();
    ok = here >= 0 && tq::platform::SeekFile(file, here + off, SEEK_SET);
  } else {
    ok = tq::platform::SeekFile(file, off, dir == std::ios_base::end ? SEEK_END : SEEK_SET);
  }
  ResetConversion();
  // After a seek, either reading or writing may follow without further preparation.
  lastOp = LastOp::None;
  if (!ok) return failed;
  return pos_type(off_type(tq::platform::TellFile(file)));
}

template <class CharT, class Traits>
typename w_basic_filebuf<CharT, Traits>::pos_type w_basic_filebuf<CharT, Traits>::seekpos(
    pos_type pos, std::ios_base::openmode which) {
  // Only the byte offset of pos is used; a shift state stored in it is dropped, since seekoff
  // starts with a fresh one.
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

template <class CharT, class Traits>
void w_basic_filebuf<CharT, Traits>::imbue(const std::locale& loc) {
  // Only our own facets: the C library's would corrupt bytes from 0x80 up.
  const auto& facet = std::use_facet<codecvt_type>(loc);
  // The bare pointer stays valid because pubimbue stores a copy of the locale, which holds the
  // facet.
  activeFacet = dynamic_cast<const tqCodecvt*>(&facet) != nullptr ? &facet : ownedFacet;
}

template class w_basic_filebuf<wchar_t>;
