// misc::tqLogger: a stream-like writer that turns values into text and hands
// it to a text output stream, by default the process's standard wide output.
// Copies share one stream (destroyed with the last copy); writes through
// copies on several threads must be serialised by the caller.
//
// Operand texts: bool "true"/"false"; char and unsigned char their code in
// decimal; integers in decimal; float and double with six decimals; narrow
// text from the ANSI code page. A null text pointer writes nothing. There is
// no form for a signed 64-bit long: long long and unsigned long long forward
// to exact decimal forms so they are not ambiguous.
#pragma once

#include <cstdint>
#include <ostream>

#include "runtime/autopointer.h"
#include "runtime/constants.h"
#include "runtime/export.h"
#include "runtime/tqstring.h"
#include "services/streams/txt_output_stream.h"

namespace misc {

class TQ_API tqLogger {
 public:
  // out is not owned and must outlive the logger and its copies.
  explicit tqLogger(std::wostream& out = *GetDefaultOutputStream());
  tqLogger(const tqLogger& other);
  tqLogger& operator=(const tqLogger& other);
  ~tqLogger();

  tqLogger& operator<<(const tqstring& text);
  tqLogger& operator<<(const char16_t* text);
  tqLogger& operator<<(const char* text);
  tqLogger& operator<<(const bool& value);
  tqLogger& operator<<(const char& value);
  tqLogger& operator<<(const unsigned char& value);
  tqLogger& operator<<(const short& value);
  tqLogger& operator<<(const unsigned short& value);
  tqLogger& operator<<(const std::int32_t& value);   // int and the 32-bit long
  tqLogger& operator<<(const std::uint32_t& value);  // unsigned int and unsigned long
  tqLogger& operator<<(const std::uint64_t& value);
  tqLogger& operator<<(const float& value);
  tqLogger& operator<<(const double& value);
  tqLogger& operator<<(const long long& value);
  tqLogger& operator<<(const unsigned long long& value);

  tqLogger& Flush();

 private:
  tqLogger& Put(const tqstring& text);

  tqAutoPointer<tqTxtOutputStream> stream;
};

}  // namespace misc
