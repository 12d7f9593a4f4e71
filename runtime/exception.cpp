/*
 * Builds exceptions that carry a code, a text and a flattened list of what they wrap, and lets
 * them be stored and rethrown without losing their class. A coded constructor first lets the base
 * take the code and the wrapped exception's history, then looks the code up in its message table
 * and overwrites the provisional text. To keep a caught exception, GetCopy makes a heap copy
 * through a virtual call, and Throw on that copy later raises the same class.
 */
#include "runtime/exception.h"

#include "runtime/error_codes.h"
#include "runtime/error_tables.h"

namespace misc {
namespace {

// Only the wide text is kept.
tqstring WideOnly(const tqstring& s) { return tqstring(s.wstr()); }

}  // namespace

// The history is flat and runs from the nearest wrapped exception to the innermost: when C wraps B
// and B wraps A, C holds [B, A]. Entries are copied out, so previous need not outlive the
// constructor; their class is not kept, only code and message.
tqException::tqException(int code, const tqstring& message, const tqException* previous)
    : message(WideOnly(message)), code(code) {
  if (previous) {
    history.reserve(previous->history.size() + 1);
    history.push_back(HistoryEntry{previous->code, previous->message});
    history.insert(history.end(), previous->history.begin(), previous->history.end());
  }
}

tqException::tqException(const tqException& other)
    : message(WideOnly(other.message)), code(other.code), history(other.history) {}

tqException& tqException::operator=(const tqException& other) {
  if (this != &other) {
    message = WideOnly(other.message);
    code = other.code;
    history = other.history;
  }
  return *this;
}

// Under the Itanium C++ ABI this first non-inline virtual function anchors the vtable and type
// information in this translation unit.
tqException::~tqException() = default;

// A throw expression uses the static type, so throwing *this from here slices a derived object to
// tqException. That is why the derived classes override both this and GetCopy.
void tqException::Throw() const { throw tqException(*this); }

const tqAutoPointer<tqException> tqException::GetCopy() const {
  return tqAutoPointer<tqException>(new tqException(*this));
}

// Code and history stay as they are, which lets constructors replace the text after the base has
// been built.
void tqException::SetErrorMessage(const tqstring& text) { message = WideOnly(text); }

bool tqException::HasErrorCode(int c) const {
  if (code == c) return true;
  for (const HistoryEntry& e : history) {
    if (e.code == c) return true;
  }
  return false;
}

// With message "A" and history [B, C] the result is "A:", then "B:", then " C" on three lines. The
// first wrapped message is not indented, entry i gets i spaces, and the last line has no colon
// added.
tqstring tqException::GetFullErrorMessage() const {
  tqstring full = message;
  const std::size_t n = history.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0) {
      full += u":\n";
    } else {
      full += u'\n';
      full.append(i, u' ');
    }
    full += history[i].message;
    if (i + 1 < n) full += u':';
  }
  return full;
}

// Compares only code, text and the ordered history. The dynamic class and fields added by derived
// classes, such as the math type, play no part.
bool tqException::operator==(const tqException& other) const {
  if (code != other.code || message != other.message || history.size() != other.history.size()) {
    return false;
  }
  // The sizes were found equal above, so one index is valid for both histories.
  for (std::size_t i = 0; i < history.size(); ++i) {
    if (history[i].code != other.history[i].code || history[i].message != other.history[i].message) {
      return false;
    }
  }
  return true;
}

// Parser exceptions.

namespace {

tqstring ParserMessage(tqParserException::Code code, const tqstring& detail) {
  switch (code) {
    case tqParserException::UnknownException:
      return tqstring(u"Unknown exception");
    case tqParserException::ParserNotImplemented:
      return tqstring(u"Parser not implemented");
    case tqParserException::UnknownKeyword:
      return detail.empty() ? tqstring(u"Unknown keyword!") : detail + u" - " + u"Unknown keyword!";
  }
  // Reached only when code holds a value that is none of the enumerators; the switch has no
  // default.
  return tqstring(u"Unknown exception.");
}

}  // namespace

tqParserException::tqParserException(Code code, const tqException* previous, const tqstring& detail)
    : tqException(code, ParserMessage(code, detail), previous) {}
tqParserException::tqParserException(std::uint32_t code, const tqstring& message, const tqException* previous)
    : tqException(static_cast<std::int32_t>(code), message, previous) {}
tqParserException::tqParserException(const tqParserException& other) = default;
tqParserException& tqParserException::operator=(const tqParserException& other) = default;
tqParserException::~tqParserException() = default;
void tqParserException::Throw() const { throw tqParserException(*this); }
const tqAutoPointer<tqException> tqParserException::GetCopy() const {
  return tqAutoPointer<tqException>(new tqParserException(*this));
}

// Matches the extern template declaration in the header: users of the 64-bit index version link to
// this one instantiation instead of making their own.
template class tqIdxRangeException<std::uint64_t>;

// Math exceptions.

namespace {

// The range test keeps out rows of the same table that are not about math: 8000 has a row but
// reads as 7100. A gap inside the range, such as 7102, finds no row and falls back the same way.
tqstring MathMessage(std::int32_t type) {
  const char16_t* row = type >= codes::kMathUndefined && type <= codes::kSingularMatrix
                            ? detail::FindMessage(detail::MiscMessages(), type)
                            : nullptr;
  // The fallback lookup is not tested for null, so the misc table must keep its row for 7100.
  return tqstring(row ? row : detail::FindMessage(detail::MiscMessages(), codes::kMathUndefined));
}

}  // namespace

// Only the text falls back for an unknown type; code and type both keep the value given. A later
// SetErrorCode changes the code but not the type.
tqMathException::tqMathException(std::int32_t type, const tqException* previous)
    : tqException(type, MathMessage(type), previous), type(type) {}
tqMathException::tqMathException(const tqMathException& other) = default;
tqMathException& tqMathException::operator=(const tqMathException& other) = default;
tqMathException::~tqMathException() = default;
void tqMathException::Throw() const { throw tqMathException(*this); }
const tqAutoPointer<tqException> tqMathException::GetCopy() const {
  return tqAutoPointer<tqException>(new tqMathException(*this));
}

}  // namespace misc

// Coded exceptions.

tqmiscException::tqmiscException(int code, const misc::tqException* previous)
    : misc::tqException(code, u"Unknown error.", previous) {
  // Without a row the text given to the base stays, and the code is kept either way.
  if (const char16_t* row = misc::detail::FindMessage(misc::detail::MiscMessages(), code)) {
    SetErrorMessage(row);
  }
}
tqmiscException::tqmiscException(const tqmiscException& other) = default;
tqmiscException& tqmiscException::operator=(const tqmiscException& other) = default;
tqmiscException::~tqmiscException() = default;
void tqmiscException::Throw() const { throw tqmiscException(*this); }
const misc::tqAutoPointer<misc::tqException> tqmiscException::GetCopy() const {
  return misc::tqAutoPointer<misc::tqException>(new tqmiscException(*this));
}

namespace {

// Puts the number into the text, so an unlisted code can still be told from the message: 42 gives
// "cadcam error 42."
misc::tqstring CadcamFallback(int code) {
  return misc::tqstring(u"cadcam error ") + misc::tqstring(std::to_string(code)) + u".";
}

}  // namespace

tqcadcamException::tqcadcamException(int code, const misc::tqException* previous)
    : misc::tqException(code, CadcamFallback(code), previous) {
  const char16_t* row = misc::detail::FindMessage(misc::detail::CadcamMessages(), code);
  SetErrorMessage(row ? misc::tqstring(row) : CadcamFallback(code));
}
tqcadcamException::tqcadcamException(const tqcadcamException& other) = default;
tqcadcamException& tqcadcamException::operator=(const tqcadcamException& other) = default;
tqcadcamException::~tqcadcamException() = default;
void tqcadcamException::Throw() const { throw tqcadcamException(*this); }
const misc::tqAutoPointer<misc::tqException> tqcadcamException::GetCopy() const {
  return misc::tqAutoPointer<misc::tqException>(new tqcadcamException(*this));
}

tqmeasuresException::tqmeasuresException(int code, const misc::tqException* previous)
    : misc::tqException(code, u"Unknown error.", previous) {
  if (const char16_t* row = misc::detail::FindMessage(misc::detail::MeasuresMessages(), code)) {
    SetErrorMessage(row);
  }
}
tqmeasuresException::tqmeasuresException(const tqmeasuresException& other) = default;
tqmeasuresException& tqmeasuresException::operator=(const tqmeasuresException& other) = default;
tqmeasuresException::~tqmeasuresException() = default;
void tqmeasuresException::Throw() const { throw tqmeasuresException(*this); }
// A kept copy keeps the class, so it rethrows as tqmeasuresException.
const misc::tqAutoPointer<misc::tqException> tqmeasuresException::GetCopy() const {
  return misc::tqAutoPointer<misc::tqException>(new tqmeasuresException(*this));
}
// Virtual like GetCopy, and bound by the same rule: a class derived from this one must override
// it, or target receives a plain tqmeasuresException.
void tqmeasuresException::CopyTo(misc::tqAutoPointer<misc::tqException>& target) const {
  target = misc::tqAutoPointer<misc::tqException>(new tqmeasuresException(*this));
}

namespace cadcam {

// The base constructor accepts only its own enumerators, so the object starts as UnknownKeyword
// and the body replaces both text and code. Given 3503, it is briefly 6251 and ends as 3503 with
// that row's text; the history filled by the base is untouched.
tqSTLParserException::tqSTLParserException(int code, const misc::tqException* previous)
    : misc::tqParserException(UnknownKeyword, previous, misc::tqstring()) {
  const char16_t* row = misc::detail::FindMessage(misc::detail::StlParserMessages(), code);
  SetErrorMessage(row ? misc::tqstring(row) : misc::tqstring(u"Unknown exception."));
  // Without this, the exception would report 6251 whatever code was passed in.
  SetErrorCode(code);
}
tqSTLParserException::tqSTLParserException(const tqSTLParserException& other) = default;
tqSTLParserException& tqSTLParserException::operator=(const tqSTLParserException& other) = default;
tqSTLParserException::~tqSTLParserException() = default;
void tqSTLParserException::Throw() const { throw tqSTLParserException(*this); }
const misc::tqAutoPointer<misc::tqException> tqSTLParserException::GetCopy() const {
  return misc::tqAutoPointer<misc::tqException>(new tqSTLParserException(*this));
}

}  // namespace cadcam
