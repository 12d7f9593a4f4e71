// misc::tqParser<T>: a line parser for keyword languages. Each line's first
// word picks a command object from a map; the command acts on a shared target
// record of type T. Subclasses register the commands and may refine the
// dispatch and decide after each line whether to go on.
//
// Lines are read into a fixed buffer of 4096 wide characters: a longer line
// ends the reading quietly, as the end of the stream does. Every other
// failure leaves Parse as an exception.
#pragma once

#include <cstdint>
#include <istream>
#include <map>

#include "runtime/autopointer.h"
#include "runtime/exception.h"
#include "runtime/tqstring.h"

namespace misc {

template <class T>
class tqParserCommand {
 public:
  tqParserCommand() = default;
  tqParserCommand(const tqParserCommand&) = default;
  tqParserCommand& operator=(const tqParserCommand&) = default;
  virtual ~tqParserCommand() = default;

  // line is the whole line as dispatched, keyword included; lineNumber counts
  // every line read, skipped ones too.
  virtual void Execute(tqAutoPointer<T>& targetRecord, const tqstring& line,
                       const std::int32_t& lineNumber) = 0;
};

namespace detail {

// Room for one line and its terminator.
constexpr std::streamsize kParserLineBuffer = 4096;

// The leading run of spaces, then the leading run of tabs, removed.
inline tqstring TrimLineStart(const tqstring& text) {
  tqstring::size_type i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  while (i < text.size() && text[i] == u'\t') ++i;
  return text.substr(i);
}

// The stream's units up to the terminator, one UTF-16 unit per wchar_t.
inline tqstring LineFromBuffer(const wchar_t* buffer) {
  tqstring text;
  for (const wchar_t* p = buffer; *p != L'\0'; ++p) text.push_back(static_cast<char16_t>(*p));
  return text;
}

}  // namespace detail

template <class T>
class tqParser {
 public:
  using Command = tqParserCommand<T>;
  using CommandPtr = tqAutoPointer<Command>;
  using CommandMap = std::map<tqstring, CommandPtr>;

  explicit tqParser(const tqAutoPointer<T>& targetRecord)
      : targetRecord(targetRecord), continueParsing(true) {}
  tqParser(const tqParser&) = delete;
  tqParser& operator=(const tqParser&) = delete;
  virtual ~tqParser() = default;

  // Virtual operations, in their slot order.
  virtual void RegisterCommands() { throw tqParserException(tqParserException::ParserNotImplemented); }
  virtual void OnParseBegin(std::wistream& /*stream*/) {}
  virtual void Parse(std::wistream& stream);
  virtual void ExecuteLine(tqstring line, std::int32_t lineNumber);
  virtual void OnUnknownKeyword(const tqstring& line, const std::int32_t& /*lineNumber*/) {
    throw tqParserException(tqParserException::UnknownKeyword, nullptr, line);
  }
  virtual void OnParseEnd() {}
  virtual void OnLineRead() {}
  virtual void CheckContinue(std::wistream& /*stream*/) {}

 protected:
  // A keyword registered again gets the new command; the old one is released.
  void RegisterCommand(const tqstring& keyword, const CommandPtr& command) { commands[keyword] = command; }

  tqAutoPointer<T> targetRecord;
  tqstring name;  // kept for subclasses; the parser itself never uses it
  CommandMap commands;
  bool continueParsing;
};

template <class T>
void tqParser<T>::Parse(std::wistream& stream) {
  OnParseBegin(stream);
  RegisterCommands();
  std::int32_t lineCount = 0;
  wchar_t buffer[detail::kParserLineBuffer];
  for (;;) {
    // A line too long for the buffer sets the fail state and ends the loop.
    stream.getline(buffer, detail::kParserLineBuffer);
    if (stream.fail()) break;
    OnLineRead();
    // Wraps after 2^31 - 1 lines instead of overflowing.
    lineCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(lineCount) + 1u);
    if (buffer[0] == L'\0' || buffer[0] == L'(') continue;
    const tqstring text = detail::TrimLineStart(detail::LineFromBuffer(buffer));
    if (text.empty()) continue;
    ExecuteLine(text, lineCount);
    CheckContinue(stream);
    if (!continueParsing) break;
  }
  OnParseEnd();
}

template <class T>
void tqParser<T>::ExecuteLine(tqstring line, std::int32_t lineNumber) {
  const tqstring keyword = line.substr(0, line.find_first_of(u" \t"));
  const typename CommandMap::iterator found = commands.find(keyword);
  if (found == commands.end()) {
    OnUnknownKeyword(line, lineNumber);
    return;
  }
  found->second->Execute(targetRecord, line, lineNumber);
}

}  // namespace misc
