// Wide file streams opened by the system's path text. An input stream finds
// the encoding of a text file from its byte-order mark; an output stream
// writes the encoding it is given. Encoding index 0: one byte per character,
// text mode; 1: UTF-16LE with FF FE, CR LF line ends.
#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "runtime/autopointer.h"
#include "runtime/export.h"
#include "runtime/tqstring.h"
#include "services/streams/codecvt.h"
#include "services/streams/wide_filebuf.h"

template <class CharT, class Traits = std::char_traits<CharT>>
class TQ_API basic_ifstream_ex : public std::basic_istream<CharT, Traits> {
 public:
  basic_ifstream_ex();
  basic_ifstream_ex(const misc::tqstring& name, int mode);
  ~basic_ifstream_ex() override;

  void open(const misc::tqstring& name, int mode);
  void close();
  bool is_open() const;
  bool GetFailed() const;
  w_basic_filebuf<CharT, Traits>* rdbuf() const;

 protected:
  mutable w_basic_filebuf<CharT, Traits> filebuf;
};

template <class CharT, class Traits = std::char_traits<CharT>>
class TQ_API basic_ofstream_ex : public std::basic_ostream<CharT, Traits> {
 public:
  basic_ofstream_ex();
  basic_ofstream_ex(const misc::tqstring& name, int mode);
  ~basic_ofstream_ex() override;

  void open(const misc::tqstring& name, int mode);
  void close();
  bool is_open() const;
  bool GetFailed() const;
  w_basic_filebuf<CharT, Traits>* rdbuf() const;

 protected:
  mutable w_basic_filebuf<CharT, Traits> filebuf;
};

extern template class basic_ifstream_ex<wchar_t>;
extern template class basic_ofstream_ex<wchar_t>;

namespace misc {

class TQ_API tqIFStream : public basic_ifstream_ex<wchar_t> {
 public:
  tqIFStream();
  tqIFStream(const tqstring& name, int mode);
  ~tqIFStream() override;

  // Text opens (no binary flag) detect the encoding and skip the mark;
  // a file that cannot be read throws.
  void open(const tqstring& name, int mode);
  // True when no file is open.
  bool operator!() const;
};

class TQ_API tqOFStream : public basic_ofstream_ex<wchar_t> {
 public:
  tqOFStream();
  tqOFStream(const tqstring& name, int mode, int encoding);
  ~tqOFStream() override;

  // Binary opens write bytes unconverted; otherwise the encoding is
  // installed and its mark written (not when appending to data).
  void open(const tqstring& name, int mode, int encoding);
  bool operator!() const;
};

class TQ_API tqBaseFStream {
 public:
  tqBaseFStream& operator=(const tqBaseFStream&);
  tqBaseFStream& operator=(tqBaseFStream&&) noexcept;
};

namespace detail {

using CodecvtList = std::vector<tqAutoPointer<tqCodecvt>>;

// Index 0: tqASCIICodecvt, index 1: tqUTF16LECodecvt.
CodecvtList MakeCodecvtList();
// Throws tqmiscException 8007 for a UTF-8 mark.
int DetectCodecvtIndex(std::istream& bytes);
void ImbueCodecvt(int index, w_basic_filebuf<wchar_t>& buffer);
void SkipBOM(std::wistream& in, const tqCodecvt& facet);
void WriteBOM(std::wostream& out, const tqCodecvt& facet);

// Text between tqstring and the wide streams, one unit per wchar_t.
std::wstring ToStreamText(const tqstring& text);
tqstring FromStreamText(const std::wstring& text);

}  // namespace detail
}  // namespace misc
