// The exception family: a code, a message and the history of the exceptions
// an exception wraps. Coded classes take their message from their table.
// Copies kept through GetCopy rethrow as their own class through Throw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/autopointer.h"
#include "runtime/error_codes.h"
#include "runtime/export.h"
#include "runtime/tqstring.h"

namespace misc {

class TQ_API tqException {
 public:
  struct HistoryEntry {
    std::int32_t code;
    tqstring message;
  };

  // previous may be null; its code, message and history become ours.
  tqException(int code, const tqstring& message, const tqException* previous = nullptr);
  // Copies only; a moved-from exception keeps its contents.
  tqException(const tqException& other);
  tqException& operator=(const tqException& other);
  virtual ~tqException();

  [[noreturn]] virtual void Throw() const;
  virtual const tqAutoPointer<tqException> GetCopy() const;

  int GetErrorCode() const { return code; }
  void SetErrorCode(int c) { code = c; }
  const tqstring& GetErrorMessage() const { return message; }
  void SetErrorMessage(const tqstring& text);
  const std::vector<HistoryEntry>& GetHistory() const { return history; }

  // The own code, then those of the wrapped exceptions.
  bool HasErrorCode(int c) const;
  // The message, then each wrapped message on its own line, indented by level.
  tqstring GetFullErrorMessage() const;

  bool operator==(const tqException& other) const;
  bool operator!=(const tqException& other) const { return !(*this == other); }

 private:
  tqstring message;
  std::int32_t code;
  std::vector<HistoryEntry> history;
};

}  // namespace misc

class TQ_API tqmiscException : public misc::tqException {
 public:
  explicit tqmiscException(int code, const misc::tqException* previous = nullptr);
  tqmiscException(const tqmiscException& other);
  tqmiscException& operator=(const tqmiscException& other);
  ~tqmiscException() override;
  [[noreturn]] void Throw() const override;
  const misc::tqAutoPointer<misc::tqException> GetCopy() const override;
};

class TQ_API tqcadcamException : public misc::tqException {
 public:
  explicit tqcadcamException(int code, const misc::tqException* previous = nullptr);
  tqcadcamException(const tqcadcamException& other);
  tqcadcamException& operator=(const tqcadcamException& other);
  ~tqcadcamException() override;
  [[noreturn]] void Throw() const override;
  const misc::tqAutoPointer<misc::tqException> GetCopy() const override;
};

class TQ_API tqmeasuresException : public misc::tqException {
 public:
  explicit tqmeasuresException(int code, const misc::tqException* previous = nullptr);
  tqmeasuresException(const tqmeasuresException& other);
  tqmeasuresException& operator=(const tqmeasuresException& other);
  ~tqmeasuresException() override;
  [[noreturn]] void Throw() const override;
  const misc::tqAutoPointer<misc::tqException> GetCopy() const override;
  // target takes a new copy; what it held before is released.
  virtual void CopyTo(misc::tqAutoPointer<misc::tqException>& target) const;
};

namespace misc {

class TQ_API tqParserException : public tqException {
 public:
  enum Code : std::int32_t {
    UnknownException = 0,
    ParserNotImplemented = 6250,
    UnknownKeyword = 6251,
  };

  // The message comes from the parser codes; UnknownKeyword puts detail first.
  explicit tqParserException(Code code, const tqException* previous = nullptr,
                             const tqstring& detail = tqstring());
  // Keeps the given message.
  tqParserException(std::uint32_t code, const tqstring& message, const tqException* previous = nullptr);
  tqParserException(const tqParserException& other);
  tqParserException& operator=(const tqParserException& other);
  ~tqParserException() override;
  [[noreturn]] void Throw() const override;
  const tqAutoPointer<tqException> GetCopy() const override;
};

// An index beyond the last one accepted.
template <class T>
class TQ_API tqIdxRangeException : public tqException {
 public:
  tqIdxRangeException(const T& maxIndex, const T& index)
      : tqException(0, Text(maxIndex, index), nullptr), maxIndex(maxIndex), index(index) {}
  tqIdxRangeException(const tqIdxRangeException& other) = default;
  tqIdxRangeException& operator=(const tqIdxRangeException& other) = default;
  ~tqIdxRangeException() override;
  [[noreturn]] void Throw() const override { throw tqIdxRangeException(*this); }
  const tqAutoPointer<tqException> GetCopy() const override {
    return tqAutoPointer<tqException>(new tqIdxRangeException(*this));
  }

  const T& GetMaxIndex() const { return maxIndex; }
  const T& GetIndex() const { return index; }

 private:
  static tqstring Text(const T& maxIndex, const T& index) {
    const std::string s = "Index out of bounds. Max index accepted: " +
                          std::to_string(static_cast<unsigned long long>(maxIndex)) +
                          ", index given: " + std::to_string(static_cast<unsigned long long>(index)) + ".";
    return tqstring(s);
  }

  T maxIndex;
  T index;
};

template <class T>
tqIdxRangeException<T>::~tqIdxRangeException() = default;

extern template class tqIdxRangeException<std::uint64_t>;

// A failure of vector and matrix arithmetic. type picks the misc table's
// row (7100 to 7113); a type without a row reads as row 7100.
class TQ_API tqMathException : public tqException {
 public:
  explicit tqMathException(std::int32_t type = codes::kMathUndefined, const tqException* previous = nullptr);
  tqMathException(const tqMathException& other);
  tqMathException& operator=(const tqMathException& other);
  ~tqMathException() override;
  [[noreturn]] void Throw() const override;
  const tqAutoPointer<tqException> GetCopy() const override;

  std::int32_t GetType() const { return type; }

 private:
  std::int32_t type;
};

}  // namespace misc

namespace cadcam {

class TQ_API tqSTLParserException : public misc::tqParserException {
 public:
  explicit tqSTLParserException(int code, const misc::tqException* previous = nullptr);
  tqSTLParserException(const tqSTLParserException& other);
  tqSTLParserException& operator=(const tqSTLParserException& other);
  ~tqSTLParserException() override;
  [[noreturn]] void Throw() const override;
  const misc::tqAutoPointer<misc::tqException> GetCopy() const override;
};

}  // namespace cadcam
