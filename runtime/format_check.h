// The check a format text passes before Boost.Format parses it.
#pragma once

#include <cstddef>
#include <string_view>

namespace misc::detail {

// Widths and precisions above this are refused.
constexpr std::size_t kMaxFormatWidth = 4096;

// Throws boost::io::bad_format_string for every format Boost.Format refuses,
// with the positions Boost.Format gives, and for those it cannot survive: a
// number too big for its fields, a '%' as the tabulation fill where its item
// count and its parse then disagree, and, checked last, a width or precision
// above kMaxFormatWidth. An argument number beyond the arguments given is
// left to Boost, which throws too_few_args when the text is asked for.
void CheckFormat(std::u16string_view format);

}  // namespace misc::detail
