/*
 * Builds wide file streams that each own a w_basic_filebuf, and adds the choice of encoding for
 * text files. A text input open reads the file's first bytes through a separate byte stream,
 * installs the matching facet, reopens the file through the wide buffer and reads past the mark. A
 * text output open installs the requested facet, opens the file and writes the mark. Binary opens
 * go straight to the base class and leave the buffer's facet as it is.
 */
#include "services/streams/wide_fstream.h"

#include <cerrno>
#include <fstream>

#include "platform/error_text.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/files/file_access.h"

// basic_ifstream_ex / basic_ofstream_ex

template <class CharT, class Traits>
basic_ifstream_ex<CharT, Traits>::basic_ifstream_ex() : std::basic_istream<CharT, Traits>(nullptr) {
  // The base is constructed before filebuf exists, so it first gets a null buffer. init() then
  // attaches the real one and clears the badbit that the null buffer caused.
  this->init(&filebuf);
}

template <class CharT, class Traits>
basic_ifstream_ex<CharT, Traits>::basic_ifstream_ex(const misc::tqstring& name, int mode)
    : basic_ifstream_ex() {
  open(name, mode);
}

template <class CharT, class Traits>
basic_ifstream_ex<CharT, Traits>::~basic_ifstream_ex() = default;

// Always adds in to the mode. Opening while a file is still open fails and sets failbit.
template <class CharT, class Traits>
void basic_ifstream_ex<CharT, Traits>::open(const misc::tqstring& name, int mode) {
  if (filebuf.open(name, static_cast<std::ios_base::openmode>(mode) | std::ios_base::in) == nullptr) {
    this->setstate(std::ios_base::failbit);
  } else {
    // Removes eofbit or failbit left from an earlier file, which would otherwise stop every read
    // from the new one.
    this->clear();
  }
}

template <class CharT, class Traits>
void basic_ifstream_ex<CharT, Traits>::close() {
  if (filebuf.close() == nullptr) this->setstate(std::ios_base::failbit);
}

template <class CharT, class Traits>
bool basic_ifstream_ex<CharT, Traits>::is_open() const {
  return filebuf.is_open();
}

template <class CharT, class Traits>
bool basic_ifstream_ex<CharT, Traits>::GetFailed() const {
  return this->fail();
}

// Hides the base's rdbuf() to give the concrete buffer type; filebuf is mutable so that this const
// method can return a pointer for writing.
template <class CharT, class Traits>
w_basic_filebuf<CharT, Traits>* basic_ifstream_ex<CharT, Traits>::rdbuf() const {
  return &filebuf;
}

template <class CharT, class Traits>
basic_ofstream_ex<CharT, Traits>::basic_ofstream_ex() : std::basic_ostream<CharT, Traits>(nullptr) {
  this->init(&filebuf);
}

template <class CharT, class Traits>
basic_ofstream_ex<CharT, Traits>::basic_ofstream_ex(const misc::tqstring& name, int mode)
    : basic_ofstream_ex() {
  open(name, mode);
}

template <class CharT, class Traits>
basic_ofstream_ex<CharT, Traits>::~basic_ofstream_ex() = default;

// Always adds out. Without app, in or ate's help the mode maps to "w", which empties an existing
// file; app maps to "a" and keeps it.
template <class CharT, class Traits>
void basic_ofstream_ex<CharT, Traits>::open(const misc::tqstring& name, int mode) {
  if (filebuf.open(name, static_cast<std::ios_base::openmode>(mode) | std::ios_base::out) == nullptr) {
    this->setstate(std::ios_base::failbit);
  } else {
    this->clear();
  }
}

template <class CharT, class Traits>
void basic_ofstream_ex<CharT, Traits>::close() {
  if (filebuf.close() == nullptr) this->setstate(std::ios_base::failbit);
}

template <class CharT, class Traits>
bool basic_ofstream_ex<CharT, Traits>::is_open() const {
  return filebuf.is_open();
}

// True for failbit or badbit; eofbit alone does not count.
template <class CharT, class Traits>
bool basic_ofstream_ex<CharT, Traits>::GetFailed() const {
  return this->fail();
}

template <class CharT, class Traits>
w_basic_filebuf<CharT, Traits>* basic_ofstream_ex<CharT, Traits>::rdbuf() const {
  return &filebuf;
}

template class basic_ifstream_ex<wchar_t>;
template class basic_ofstream_ex<wchar_t>;

namespace misc {
namespace detail {

// The position in this list is the encoding number. ImbueCodecvt has its own test for 1, so a
// change of order or a new facet must be made in both. These instances only answer questions about
// marks and binary mode; other instances do the converting.
CodecvtList MakeCodecvtList() {
  CodecvtList list;
  list.push_back(tqAutoPointer<tqCodecvt>(new tqASCIICodecvt));
  list.push_back(tqAutoPointer<tqCodecvt>(new tqUTF16LECodecvt));
  return list;
}

// Extends prefix byte by byte while it still begins some known mark, and remembers the index when
// a mark is complete. For FF FE 41, FF matches in part, FE completes the mark and sets 1, and 41
// ends the loop. FF 41 or an empty file gives 0.
int DetectCodecvtIndex(std::istream& bytes) {
  static const std::string utf8Mark("\xEF\xBB\xBF");
  int answer = 0;
  if (!bytes.good()) return answer;
  const CodecvtList list = MakeCodecvtList();
  std::string prefix;
  int c = bytes.get();
  if (c == std::char_traits<char>::eof()) return answer;
  prefix.push_back(static_cast<char>(c));
  for (;;) {
    bool matched = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string mark = list[i]->GetBOMBytes();
      // compare() clamps its count to the mark's length, so a prefix longer than the mark is
      // unequal.
      if (!mark.empty() && mark.compare(0, prefix.size(), prefix) == 0 && prefix.size() <= mark.size()) {
        matched = true;
        if (mark == prefix) answer = static_cast<int>(i);
        break;
      }
    }
    const bool utf8 = prefix.size() <= utf8Mark.size() && utf8Mark.compare(0, prefix.size(), prefix) == 0;
    if (utf8 && prefix.size() == utf8Mark.size()) throw tqmiscException(misc::codes::kUtf8Unsupported);
    if (!utf8 && !matched) break;
    c = bytes.get();
    if (c == std::char_traits<char>::eof()) break;
    prefix.push_back(static_cast<char>(c));
  }
  return answer;
}

// Any index but 1 gives the one-byte facet. Created with a reference count of 0, the facet belongs
// to loc; the copy that pubimbue stores in the buffer keeps it alive after loc ends.
void ImbueCodecvt(int index, w_basic_filebuf<wchar_t>& buffer) {
  tqCodecvt* facet = index == 1 ? static_cast<tqCodecvt*>(new tqUTF16LECodecvt(0))
                                : static_cast<tqCodecvt*>(new tqASCIICodecvt(0));
  const std::locale loc(std::locale::classic(), facet);
  buffer.SetCodecvt(facet);
  buffer.pubimbue(loc);
}

// Reads as many characters as the mark has without comparing them, so it relies on detection
// having found the mark at the start of this file.
void SkipBOM(std::wistream& in, const tqCodecvt& facet) {
  const tqstring mark = facet.GetBOMText();
  for (std::size_t i = 0; i < mark.size(); ++i) in.get();
}

void WriteBOM(std::wostream& out, const tqCodecvt& facet) {
  const tqstring mark = facet.GetBOMText();
  for (char16_t c : mark) out.put(static_cast<wchar_t>(c));
}

std::wstring ToStreamText(const tqstring& text) { return std::wstring(text.begin(), text.end()); }

// Keeps the low 16 bits of each wchar_t, so a surrogate pair widened by ToStreamText comes back as
// the same two units.
tqstring FromStreamText(const std::wstring& text) {
  tqstring out;
  out.reserve(text.size());
  for (wchar_t c : text) out.push_back(static_cast<char16_t>(c));
  return out;
}

}  // namespace detail

// tqIFStream

tqIFStream::tqIFStream() = default;

tqIFStream::tqIFStream(const tqstring& name, int mode) { open(name, mode); }

tqIFStream::~tqIFStream() = default;

void tqIFStream::open(const tqstring& name, int mode) {
  if (mode & std::ios_base::binary) {
    basic_ifstream_ex<wchar_t>::open(name, mode | std::ios_base::in);
    return;
  }
  const detail::CodecvtList list = detail::MakeCodecvtList();
  int index;
  {
    // The inner block closes this byte stream before the wide buffer opens the same file.
    tqAutoPointer<std::ifstream> bytes = OpenIFStream(name, std::ios_base::in | std::ios_base::binary);
    if (!bytes->good()) {
      // Saved at once, because building the message may change errno.
      const int err = errno;
      throw tqException(0,
                        u"File: " + name + u" couldn't be opened." + tqstring(tq::platform::ErrorText(err)));
    }
    index = detail::DetectCodecvtIndex(*bytes);
  }
  // The facet must be in place before SkipBOM makes the first read.
  detail::ImbueCodecvt(index, filebuf);
  int openMode = mode | std::ios_base::in;
  // Such a facet needs the raw bytes: the text-mode CR LF and 0x1A handling works on single bytes
  // and could hit half of a wider character.
  if (list[index]->IsBinaryMode()) openMode |= std::ios_base::binary;
  basic_ifstream_ex<wchar_t>::open(name, openMode);
  detail::SkipBOM(*this, *list[index]);
}

// Unlike the standard operator!, a failed read on an open file does not make this true.
bool tqIFStream::operator!() const { return !is_open(); }

// tqOFStream

tqOFStream::tqOFStream() = default;

tqOFStream::tqOFStream(const tqstring& name, int mode, int encoding) { open(name, mode, encoding); }

tqOFStream::~tqOFStream() = default;

void tqOFStream::open(const tqstring& name, int mode, int encoding) {
  if (mode & std::ios_base::binary) {
    basic_ofstream_ex<wchar_t>::open(name, mode | std::ios_base::out);
    return;
  }
  const detail::CodecvtList list = detail::MakeCodecvtList();
  // Checked before anything is opened, so a bad encoding number does not truncate an existing
  // file.
  if (encoding < 0 || static_cast<std::size_t>(encoding) >= list.size()) {
    setstate(std::ios_base::failbit);
    return;
  }
  detail::ImbueCodecvt(encoding, filebuf);
  int openMode = mode | std::ios_base::out;
  if (list[encoding]->IsBinaryMode()) openMode |= std::ios_base::binary;
  basic_ofstream_ex<wchar_t>::open(name, openMode);
  if (mode & std::ios_base::app) {
    // The position right after an append open need not be the end, so it is set before the test. A
    // 10-byte file gives 10 and gets no mark; an empty one gives 0 and does. A failed open gives
    // -1 and returns as well.
    seekp(0, std::ios_base::end);
    if (tellp() != std::streampos(0)) return;
  }
  detail::WriteBOM(*this, *list[encoding]);
}

bool tqOFStream::operator!() const { return !is_open(); }

// tqBaseFStream

tqBaseFStream& tqBaseFStream::operator=(const tqBaseFStream&) { return *this; }
// The class has no data, so assignment leaves the target unchanged.
tqBaseFStream& tqBaseFStream::operator=(tqBaseFStream&&) noexcept { return *this; }

}  // namespace misc
