// Code-conversion facets of the wide file streams. The wide streams carry one
// UTF-16 code unit per wchar_t. Our own facets throughout: the C library's
// classic wchar_t facet fails on bytes from 0x80 up.
//  - tqASCIICodecvt: byte n is unit n and back; a unit above 0xFF fails.
//  - tqUTF16LECodecvt: units as two bytes, low byte first; LF is stored as
//    CR LF and CR LF reads as LF; U+001A cannot be written.
#pragma once

#include <cwchar>
#include <locale>
#include <string>

#include "runtime/tqstring.h"

namespace misc::detail {

// The byte-per-unit conversion shared by tqASCIICodecvt and the file
// buffer's default facet.
std::codecvt_base::result ByteIn(const char* from, const char* from_end, const char*& from_next, wchar_t* to,
                                 wchar_t* to_end, wchar_t*& to_next);
std::codecvt_base::result ByteOut(const wchar_t* from, const wchar_t* from_end, const wchar_t*& from_next,
                                  char* to, char* to_end, char*& to_next);

}  // namespace misc::detail

class tqCodecvt : public std::codecvt<wchar_t, char, std::mbstate_t> {
 public:
  explicit tqCodecvt(std::size_t refs = 0);
  ~tqCodecvt() override;

  // The byte-order mark as stored in the file.
  virtual const std::string GetBOMBytes() const = 0;
  // The file must be opened in binary mode.
  virtual bool IsBinaryMode() const = 0;
  // The byte-order mark as the characters the stream reads and writes.
  virtual const misc::tqstring GetBOMText() const = 0;

 protected:
  bool do_always_noconv() const noexcept override;
  int do_max_length() const noexcept override;
  int do_encoding() const noexcept override;
  result do_in(state_type& state, const extern_type* from, const extern_type* from_end,
               const extern_type*& from_next, intern_type* to, intern_type* to_end,
               intern_type*& to_next) const override;
  result do_out(state_type& state, const intern_type* from, const intern_type* from_end,
                const intern_type*& from_next, extern_type* to, extern_type* to_end,
                extern_type*& to_next) const override;
  result do_unshift(state_type& state, extern_type* to, extern_type* to_end,
                    extern_type*& to_next) const override;
  int do_length(state_type& state, const extern_type* from, const extern_type* from_end,
                std::size_t max) const override;
};

class tqASCIICodecvt : public tqCodecvt {
 public:
  explicit tqASCIICodecvt(std::size_t refs = 0);
  ~tqASCIICodecvt() override;

  const std::string GetBOMBytes() const override;
  bool IsBinaryMode() const override;
  const misc::tqstring GetBOMText() const override;
};

class tqUTF16LECodecvt : public tqCodecvt {
 public:
  explicit tqUTF16LECodecvt(std::size_t refs = 0);
  ~tqUTF16LECodecvt() override;

  const std::string GetBOMBytes() const override;
  bool IsBinaryMode() const override;
  const misc::tqstring GetBOMText() const override;

  // One character into the bytes at to (room for do_max_length bytes).
  result EncodeChar(intern_type c, extern_type*& to, extern_type* to_end) const;

 protected:
  // The rest (no unshift state, the length) is tqCodecvt's.
  int do_max_length() const noexcept override;
  int do_encoding() const noexcept override;
  result do_in(state_type& state, const extern_type* from, const extern_type* from_end,
               const extern_type*& from_next, intern_type* to, intern_type* to_end,
               intern_type*& to_next) const override;
  result do_out(state_type& state, const intern_type* from, const intern_type* from_end,
                const intern_type*& from_next, extern_type* to, extern_type* to_end,
                extern_type*& to_next) const override;

 private:
  std::string bomBytes;
  misc::tqstring bomText;
};
