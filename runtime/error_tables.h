// The code-to-message tables of the coded exception classes. Texts are
// English and compiled in; codes match exactly (no ranges).
#pragma once

#include <cstddef>
#include <cstdint>

namespace misc {
namespace detail {

struct MessageRow {
  std::int32_t code;
  const char16_t* message;
};

// Rows sorted by code, each code once.
struct MessageTable {
  const MessageRow* rows;
  std::size_t size;
};

MessageTable MiscMessages();       // tqmiscException
MessageTable CadcamMessages();     // tqcadcamException
MessageTable StlParserMessages();  // cadcam::tqSTLParserException
MessageTable MeasuresMessages();   // tqmeasuresException

// The row's text, or null when the table has no row for the code.
const char16_t* FindMessage(const MessageTable& table, int code);

}  // namespace detail
}  // namespace misc
