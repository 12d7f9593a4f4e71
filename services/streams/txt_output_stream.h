// The text sink of the logger: misc::tqTxtOutputStream, and its one
// implementation over a standard wide output stream.
#pragma once

#include <ostream>

#include "runtime/autopointer.h"
#include "runtime/tqstring.h"

namespace misc {

class tqTxtOutputStream {
 public:
  virtual void Flush() = 0;
  virtual void Write(const tqstring& text) = 0;
  virtual ~tqTxtOutputStream();
};

class tqStdTxtOutputStream : public tqTxtOutputStream {
 public:
  // The caller's stream must outlive this object and its copies.
  explicit tqStdTxtOutputStream(std::wostream* stream);
  // A UTF-16LE file with its mark and CR LF line ends; throws
  // misc::tqException "Failed to open <name>" when it does not open.
  explicit tqStdTxtOutputStream(const tqstring& fileName);
  ~tqStdTxtOutputStream() override;

  // Does nothing: the stream passes text on as its own buffering decides.
  void Flush() override;
  // The text as it is, no line end added.
  void Write(const tqstring& text) override;

 private:
  tqAutoPointer<std::wostream> stream;
};

}  // namespace misc
