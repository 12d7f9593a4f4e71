// w_basic_filebuf: the wide file buffer of the wide file streams, over a C
// FILE*. Each character goes through the active conversion facet on its own
// (no put area, a one-character get area), so a conversion error shows at the
// character that caused it and positions are byte positions of the file.
// Without the binary flag the file is in text mode: LF is written as CR LF,
// CR LF reads as LF, and a 0x1A byte ends the input.
#pragma once

#include <cstdio>
#include <cwchar>
#include <ios>
#include <locale>
#include <streambuf>

#include "runtime/tqstring.h"
#include "services/streams/codecvt.h"

namespace misc::detail {

// Opens name with the C mode text that the open-mode flags (ate aside) map
// to, then seeks to the end for ate. Null when the flags have no mode text,
// the file is no regular file or does not open, or the seek fails.
std::FILE* OpenFileForMode(const tqstring& name, std::ios_base::openmode mode);

}  // namespace misc::detail

template <class CharT, class Traits = std::char_traits<CharT>>
class w_basic_filebuf : public std::basic_streambuf<CharT, Traits> {
 public:
  using char_type = CharT;
  using traits_type = Traits;
  using int_type = typename Traits::int_type;
  using pos_type = typename Traits::pos_type;
  using off_type = typename Traits::off_type;
  using codecvt_type = std::codecvt<CharT, char, std::mbstate_t>;

  // The default conversion: byte n is character n and back.
  class _ACvt : public tqASCIICodecvt {
   public:
    _ACvt() : tqASCIICodecvt(0) {}
    ~_ACvt() override;
  };

  explicit w_basic_filebuf(std::FILE* file = nullptr);
  w_basic_filebuf(const w_basic_filebuf&) = delete;
  w_basic_filebuf& operator=(const w_basic_filebuf&) = delete;
  ~w_basic_filebuf() override;

  w_basic_filebuf* open(const misc::tqstring& name, std::ios_base::openmode mode);
  w_basic_filebuf* close();
  bool is_open() const { return file != nullptr; }
  void SetCodecvt(const codecvt_type* facet) { activeFacet = facet; }

 protected:
  int_type underflow() override;
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* s, std::streamsize n) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
  void imbue(const std::locale& loc) override;

 private:
  enum class LastOp { None, Reading, Writing };

  void ResetConversion();
  int ReadByte(int& raw);
  bool PrepareWrite();
  bool PutChar(char_type c);
  off_type LogicalPosition();

  std::FILE* file;
  _ACvt* ownedFacet;
  const codecvt_type* activeFacet;
  bool textMode = false;
  bool canRead = false;
  bool canWrite = false;
  LastOp lastOp = LastOp::None;
  char_type current{};
  int currentRaw = 0;  // file bytes behind the character in the get area
  char pending[8] = {};
  int pendingCount = 0;
  int pendingRaw = 0;
  std::mbstate_t state{};
};

extern template class w_basic_filebuf<wchar_t>;
