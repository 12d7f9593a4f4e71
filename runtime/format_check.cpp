#include "runtime/format_check.h"

#include <boost/format/exceptions.hpp>
#include <climits>
#include <cstdint>

namespace misc::detail {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool OneOf(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

// Follows Boost.Format's parse of a format over the units once. Boost makes
// two passes: a quick count of '%'s sizes its item array, then the directive
// parse fills it. The count runs here unit by unit beside the parse (Next),
// so that a parse that would find more items than the count is caught.
class FormatWalk {
 public:
  explicit FormatWalk(std::u16string_view format) : f_(format) {}

  void Run() {
    while (!AtEnd()) {
      if (Peek() != u'%') {
        Next();
        continue;
      }
      Next();
      if (!AtEnd() && Peek() == u'%') {
        Next();
      } else {
        Directive();
      }
    }
    Finish();
  }

 private:
  enum class Arg { kNext, kNumbered, kTab, kIgnored };
  enum class Count { kText, kMark, kDigits };
  // The alignment flags and zero fill of the item being parsed.
  struct Padding {
    bool left = false;
    bool internal = false;
    bool zero = false;
    bool space = false;  // ' ': a space in front, unless '+' or a zero fill drops it
    bool plus = false;
    std::uint64_t width = 0;
  };
  static constexpr std::uint64_t kOver = UINT64_MAX;

  bool AtEnd() const { return i_ >= f_.size(); }
  char16_t Peek() const { return f_[i_]; }
  bool At(char16_t c) const { return !AtEnd() && Peek() == c; }

  // Boost's count: an item at each '%' not doubled, then digits and one '%' skipped.
  void Next() {
    const char16_t c = f_[i_++];
    switch (count_) {
      case Count::kText:
        if (c == u'%') count_ = Count::kMark;
        break;
      case Count::kMark:
        if (c == u'%') {
          count_ = Count::kText;
        } else {
          ++counted_;
          count_ = IsDigit(c) ? Count::kDigits : Count::kText;
        }
        break;
      case Count::kDigits:
        if (!IsDigit(c)) count_ = Count::kText;
        break;
    }
  }

  [[noreturn]] void Throw(std::size_t pos, std::size_t next) const {
    throw boost::io::bad_format_string(pos, next);
  }
  // Boost's count sees the whole text before its parse starts, so its own
  // refusal comes first.
  [[noreturn]] void Fail(std::size_t pos) {
    while (!AtEnd()) Next();
    if (count_ == Count::kMark) Throw(f_.size() - 1, f_.size());
    Throw(pos, f_.size());
  }
  [[noreturn]] void Fail() { Fail(i_); }

  void Finish() {
    if (count_ == Count::kMark) Throw(f_.size() - 1, f_.size());
    if (parsed_ && last_item_ >= counted_) Throw(last_start_, f_.size());
    if (unnumbered_ && max_arg_ >= 0) Throw(static_cast<std::size_t>(max_arg_), 0);
    if (out_of_bounds_) Throw(bound_at_, f_.size());
  }

  // A decimal field; Boost reads it into a type of at most max.
  std::uint64_t Number(std::uint64_t max) {
    const std::size_t at = i_;
    std::uint64_t v = 0;
    while (!AtEnd() && IsDigit(Peek())) {
      const unsigned d = Peek() - u'0';
      if (v != kOver) v = v > (max - d) / 10 ? kOver : v * 10 + d;
      Next();
    }
    if (v == kOver) Fail(at);
    return v;
  }
  void Bound(std::uint64_t value, std::uint64_t max, std::size_t at) {
    if (value > max && !out_of_bounds_) {
      out_of_bounds_ = true;
      bound_at_ = at;
    }
  }
  // A width or a precision.
  std::uint64_t Field() {
    const std::size_t at = i_;
    const std::uint64_t value = Number(LONG_MAX);
    Bound(value, kMaxFormatWidth, at);
    return value;
  }

  // From the unit after the '%' to the end of the directive.
  void Directive() {
    last_start_ = i_;
    last_item_ = items_;
    parsed_ = true;
    if (AtEnd()) Fail();
    const bool brackets = At(u'|');
    if (brackets) {
      Next();
      if (AtEnd()) Fail();
    }
    Arg arg = Arg::kNext;
    std::uint64_t number = 0;
    const std::size_t number_at = i_;
    bool flags = true;
    if (Peek() != u'0' && IsDigit(Peek())) {
      number = Number(INT_MAX);
      if (AtEnd()) Fail();
      if (At(u'%')) {
        Next();
        if (brackets) Fail();
        pad_ = carry_;
        return Item(Arg::kNumbered, number);
      }
      if (At(u'$')) {
        Next();
        arg = Arg::kNumbered;
      } else {
        Bound(number, kMaxFormatWidth, number_at);
        flags = false;
      }
    }
    pad_ = carry_;
    if (!flags) pad_.width = number;
    if (flags) {
      const std::size_t flags_at = i_;
      for (; !AtEnd() && OneOf(Peek(), u"'-=_ +0#"); Next()) {
        pad_.left = pad_.left || Peek() == u'-';
        pad_.internal = pad_.internal || Peek() == u'_';
        pad_.zero = pad_.zero || Peek() == u'0';
        pad_.space = pad_.space || Peek() == u' ';
        pad_.plus = pad_.plus || Peek() == u'+';
      }
      // Boost asserts that a zero fill met with left alignment has no other
      // alignment beside it; then a zero fill drops out beside left alignment
      // and turns every other into internal alignment.
      if (pad_.left && pad_.internal && pad_.zero) Fail(flags_at);
      if (pad_.zero) {
        if (pad_.left) {
          pad_.zero = false;
        } else {
          pad_.internal = true;
          pad_.space = false;
        }
      }
      if (pad_.plus) pad_.space = false;
      if (AtEnd()) Fail();
      if (At(u'*')) {
        Next();
      } else if (IsDigit(Peek())) {
        pad_.width = Field();
      }
    }
    if (AtEnd()) Fail();
    bool cut_to_nothing = false;  // an explicit precision of 0
    if (At(u'.')) {
      Next();
      if (At(u'*')) {
        Next();
      } else if (!AtEnd() && IsDigit(Peek())) {
        cut_to_nothing = Field() == 0;
      }
    }
    Modifiers();
    if (brackets && At(u'|')) {
      Next();
      return Item(arg, number);
    }
    const char16_t conversion = Peek();
    if (conversion == u'T') {
      Next();  // to the fill
      if (AtEnd()) Fail();
      arg = Arg::kTab;
    } else if (conversion == u't') {
      arg = Arg::kTab;
    } else if (conversion == u'n') {
      arg = Arg::kIgnored;
    } else if (!OneOf(conversion, u"buidXxpoAaEeFfGgCcSs")) {
      Fail();
    } else if ((conversion == u's' || conversion == u'S') && cut_to_nothing && pad_.internal && pad_.space &&
               pad_.width > 0) {
      // Boost pads such a text internally after the space it puts in front
      // and then appends a negative length (std::length_error).
      Fail(last_start_);
    }
    Next();
    if (brackets) {
      if (!At(u'|')) Fail();
      Next();
    }
    Item(arg, number);
  }

  // Size modifiers, which Boost skips; of the Microsoft ones only I, I32 and I64.
  void Modifiers() {
    char16_t size = 0;
    for (; !AtEnd(); Next()) {
      const char16_t c = Peek();
      if (OneOf(c, u"hljzLw")) continue;
      if (c == u'I') {
        size = c;
      } else if ((c == u'3' || c == u'6') && size == u'I') {
        size = c;
      } else if ((c == u'2' && size == u'3') || (c == u'4' && size == u'6')) {
        size = 0;
      } else if (c == u'2' || c == u'3' || c == u'4' || c == u'6') {
        Fail();
      } else {
        break;
      }
    }
    if (AtEnd() || (size != 0 && size != u'I')) Fail();
  }

  void Item(Arg arg, std::uint64_t number) {
    // Boost parses the directive after an ignored one into the same item,
    // over the alignment and fill that one left.
    carry_ = arg == Arg::kIgnored ? pad_ : Padding();
    if (arg == Arg::kIgnored) return;
    ++items_;
    if (arg == Arg::kNext) {
      unnumbered_ = true;
    } else if (arg == Arg::kNumbered) {
      if (static_cast<std::int64_t>(number) - 1 > max_arg_) max_arg_ = static_cast<std::int64_t>(number) - 1;
    }
  }

  std::u16string_view f_;
  std::size_t i_ = 0;
  Count count_ = Count::kText;
  std::size_t counted_ = 0;  // Boost's item count so far
  std::size_t items_ = 0;    // items the parse has filled
  bool parsed_ = false;
  std::size_t last_start_ = 0;
  std::size_t last_item_ = 0;
  bool unnumbered_ = false;
  std::int64_t max_arg_ = -1;
  bool out_of_bounds_ = false;
  std::size_t bound_at_ = 0;
  Padding pad_;
  Padding carry_;
};

}  // namespace

void CheckFormat(std::u16string_view format) { FormatWalk(format).Run(); }

}  // namespace misc::detail
