/*
 * Converts wide output to UTF-8 and hands the bytes straight to the buffer of a narrow stream. The
 * wide buffer sets up no put area, so single characters arrive through overflow and runs through
 * xsputn, and both end in Forward. The only state kept between writes is an unmatched high
 * surrogate. WideOut and WideErr each build their stream at the first call.
 */
#include "platform/wide_stdout.h"

#include <iostream>
#include <locale>
#include <streambuf>
#include <string>

#include "platform/utf8.h"

namespace tq::platform {
namespace {

class Utf8ForwardBuf final : public std::wstreambuf {
 public:
  explicit Utf8ForwardBuf(std::ostream& target) : target_(target) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char_type unit = traits_type::to_char_type(c);
    return Forward(&unit, 1) ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char_type* s, std::streamsize n) override { return Forward(s, n) ? n : 0; }

  // A flush leaves a pending high surrogate pending, so a pair split around it still joins.
  int sync() override {
    std::streambuf* out = target_.rdbuf();
    return out != nullptr && out->pubsync() == 0 ? 0 : -1;
  }

 private:
  static bool IsHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
  static bool IsLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

  bool Forward(const char_type* s, std::streamsize n) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(n) + 4);
    for (std::streamsize i = 0; i < n; ++i) {
      const char32_t u = static_cast<char32_t>(s[i]);
      if (pendingHigh_ != 0) {
        if (IsLow(u)) {
          // For the units D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          AppendUtf8(bytes, 0x10000 + ((pendingHigh_ - 0xD800) << 10) + (u - 0xDC00));
          pendingHigh_ = 0;
          continue;
        }
        // The current unit is not the missing half; it is still handled below and may itself start
        // a new pair.
        bytes.push_back('?');
        pendingHigh_ = 0;
      }
      if (IsHigh(u)) {
        pendingHigh_ = u;
      } else if (IsLow(u) || u > 0x10FFFF) {
        bytes.push_back('?');
      } else {
        AppendUtf8(bytes, u);
      }
    }
    if (bytes.empty()) return true;
    std::streambuf* out = target_.rdbuf();
    if (out == nullptr) return false;
    const auto size = static_cast<std::streamsize>(bytes.size());
    return out->sputn(bytes.data(), size) == size;
  }

  std::ostream& target_;
  char32_t pendingHigh_ = 0;
};

class ForwardStream final : public std::wostream {
 public:
  // buf_ is constructed after the base class, so the base starts without a buffer; rdbuf then
  // attaches it and clears the error state that a null buffer sets.
  explicit ForwardStream(std::ostream& target) : std::wostream(nullptr), buf_(target) {
    rdbuf(&buf_);
    imbue(std::locale::classic());
  }

 private:
  Utf8ForwardBuf buf_;
};

}  // namespace

std::wostream& WideOut() {
  // Never destroyed: static destructors of other modules may still write.
  static std::wostream* const stream = new ForwardStream(std::cout);
  return *stream;
}

std::wostream& WideErr() {
  static std::wostream* const stream = [] {
    auto* s = new ForwardStream(std::cerr);
    s->setf(std::ios_base::unitbuf);
    return s;
  }();
  return *stream;
}

}  // namespace tq::platform
