/*
 * Converts between file bytes and wide characters for the stream facets. Two free functions hold
 * the byte-per-unit mapping, and the base facet's do_in and do_out forward to them; the UTF-16LE
 * facet overrides both with two-byte units and line-end translation. The conversions ignore the
 * state argument: input that cannot be finished yet is left unconsumed and shown through
 * from_next, so a caller has to offer it again with more bytes or more room.
 */
#include "services/streams/codecvt.h"

#include <algorithm>
#include <cstdint>

namespace misc::detail {

// Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes unit 0x00E9 even
// where char is signed. Stops when either range runs out; partial means output room ran out first,
// and empty input is ok.
std::codecvt_base::result ByteIn(const char* from, const char* from_end, const char*& from_next, wchar_t* to,
                                 wchar_t* to_end, wchar_t*& to_next) {
  while (from != from_end && to != to_end) *to++ = static_cast<wchar_t>(static_cast<unsigned char>(*from++));
  from_next = from;
  to_next = to;
  return from == from_end ? std::codecvt_base::ok : std::codecvt_base::partial;
}

std::codecvt_base::result ByteOut(const wchar_t* from, const wchar_t* from_end, const wchar_t*& from_next,
                                  char* to, char* to_end, char*& to_next) {
  std::codecvt_base::result r = std::codecvt_base::ok;
  for (; from != from_end; ++from) {
    // Tested before the room check, so a unit that cannot be stored is an error even when the
    // output is full. The unsigned cast makes a negative wchar_t fail here as well.
    if (static_cast<std::uint32_t>(*from) > 0xFF) {
      r = std::codecvt_base::error;
      break;
    }
    if (to == to_end) {
      r = std::codecvt_base::partial;
      break;
    }
    *to++ = static_cast<char>(static_cast<unsigned char>(*from));
  }
  // Set on every outcome: after an error or partial, from_next points at the first unit not
  // written, and the bytes before it are valid.
  from_next = from;
  to_next = to;
  return r;
}

namespace {

const std::string emptyBOMBytes;
const misc::tqstring emptyBOMText;

// Low byte first: bytes 0x34 0x12 give unit 0x1234. Two bytes must be readable at p.
inline wchar_t Unit(const char* p) {
  return static_cast<wchar_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

}  // namespace
}  // namespace misc::detail

// tqCodecvt: the byte-per-unit conversion.

tqCodecvt::tqCodecvt(std::size_t refs) : std::codecvt<wchar_t, char, std::mbstate_t>(refs) {}
tqCodecvt::~tqCodecvt() = default;

bool tqCodecvt::do_always_noconv() const noexcept { return false; }
int tqCodecvt::do_max_length() const noexcept { return 1; }
// A constant one byte per unit, which lets a file buffer compute byte offsets from character
// counts.
int tqCodecvt::do_encoding() const noexcept { return 1; }

tqCodecvt::result tqCodecvt::do_in(state_type&, const extern_type* from, const extern_type* from_end,
                                   const extern_type*& from_next, intern_type* to, intern_type* to_end,
                                   intern_type*& to_next) const {
  return misc::detail::ByteIn(from, from_end, from_next, to, to_end, to_next);
}

tqCodecvt::result tqCodecvt::do_out(state_type&, const intern_type* from, const intern_type* from_end,
                                    const intern_type*& from_next, extern_type* to, extern_type* to_end,
                                    extern_type*& to_next) const {
  return misc::detail::ByteOut(from, from_end, from_next, to, to_end, to_next);
}

tqCodecvt::result tqCodecvt::do_unshift(state_type&, extern_type* to, extern_type*,
                                        extern_type*& to_next) const {
  // No shift state is kept, so there are no closing bytes to write.
  to_next = to;
  return noconv;
}

int tqCodecvt::do_length(state_type&, const extern_type* from, const extern_type* from_end,
                         std::size_t max) const {
  return static_cast<int>(std::min<std::size_t>(max, static_cast<std::size_t>(from_end - from)));
}

// tqASCIICodecvt

tqASCIICodecvt::tqASCIICodecvt(std::size_t refs) : tqCodecvt(refs) {}
tqASCIICodecvt::~tqASCIICodecvt() = default;
const std::string tqASCIICodecvt::GetBOMBytes() const { return misc::detail::emptyBOMBytes; }
bool tqASCIICodecvt::IsBinaryMode() const { return false; }
const misc::tqstring tqASCIICodecvt::GetBOMText() const { return misc::detail::emptyBOMText; }

// tqUTF16LECodecvt

tqUTF16LECodecvt::tqUTF16LECodecvt(std::size_t refs)
    : tqCodecvt(refs), bomBytes("\xFF\xFE", 2), bomText(1, u'\xFEFF') {}
tqUTF16LECodecvt::~tqUTF16LECodecvt() = default;
const std::string tqUTF16LECodecvt::GetBOMBytes() const { return bomBytes; }
// EncodeChar writes the CR itself; a text-mode file on Windows would put a further 0x0D byte
// before each 0x0A byte and break the two-byte units.
bool tqUTF16LECodecvt::IsBinaryMode() const { return true; }
const misc::tqstring tqUTF16LECodecvt::GetBOMText() const { return bomText; }

// The longest output for one character is LF, stored as CR LF: two units of two bytes.
int tqUTF16LECodecvt::do_max_length() const noexcept { return 4; }
// Zero announces a varying width, two bytes for most units and four for LF, so offsets must not be
// computed by multiplying.
int tqUTF16LECodecvt::do_encoding() const noexcept { return 0; }

tqUTF16LECodecvt::result tqUTF16LECodecvt::EncodeChar(intern_type c, extern_type*& to,
                                                      extern_type* to_end) const {
  const auto u = static_cast<std::uint32_t>(c);
  // 0x1A would end the file for a text-mode reader; above 0xFFFF is no unit.
  if (u == 0x1A || u > 0xFFFF) return error;
  // Room for the whole sequence is required up front, so partial never leaves a CR without its LF,
  // and to is unchanged unless the result is ok. LF gives 0D 00 0A 00.
  const std::ptrdiff_t need = u == 0x0A ? 4 : 2;
  if (to_end - to < need) return partial;
  if (u == 0x0A) {
    *to++ = '\x0D';
    *to++ = '\0';
  }
  *to++ = static_cast<char>(u & 0xFF);
  *to++ = static_cast<char>(u >> 8);
  return ok;
}

tqUTF16LECodecvt::result tqUTF16LECodecvt::do_in(state_type&, const extern_type* from,
                                                 const extern_type* from_end, const extern_type*& from_next,
                                                 intern_type* to, intern_type* to_end,
                                                 intern_type*& to_next) const {
  // A CR is held until the next unit: CR LF reads as LF, and a CR before
  // any other unit is dropped.
  while (to != to_end && from_end - from >= 2) {
    const wchar_t u = misc::detail::Unit(from);
    if (u == 0x0D) {
      // A CR that is the last complete unit of the block stays unconsumed, so the next call sees
      // it together with its successor. For 41 00 0D 00, one unit is delivered and from_next
      // points at the 0D.
      if (from_end - from < 4) break;
      *to++ = misc::detail::Unit(from + 2);
      from += 4;
    } else {
      *to++ = u;
      from += 2;
    }
  }
  from_next = from;
  to_next = to;
  // Partial covers a full output, a held CR and a single odd byte at the end.
  return from == from_end ? ok : partial;
}

tqUTF16LECodecvt::result tqUTF16LECodecvt::do_out(state_type&, const intern_type* from,
                                                  const intern_type* from_end, const intern_type*& from_next,
                                                  extern_type* to, extern_type* to_end,
                                                  extern_type*& to_next) const {
  result r = ok;
  for (; from != from_end; ++from) {
    // On failure EncodeChar has not moved to, so from and to stay in step and from_next names the
    // unit that did not go out.
    r = EncodeChar(*from, to, to_end);
    if (r != ok) break;
  }
  from_next = from;
  to_next = to;
  return r;
}
