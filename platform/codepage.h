// ANSI code page of the system: Windows-1252, as a table of our own.
//
// Callers may rely on:
//  - every byte converts to exactly one UTF-16 unit; the five bytes that
//    Windows-1252 leaves undefined (81 8D 8F 90 9D) map to the control
//    characters of the same value and back;
//  - a unit (or surrogate pair) the code page lacks becomes '?';
//  - AnsiToWide and WideToAnsi are mutual inverses on representable text.
#pragma once

#include <cstddef>
#include <string>

namespace tq::platform {

// Converts count bytes (count < 0: up to and without the first NUL).
std::u16string AnsiToWide(const char* bytes, std::ptrdiff_t count);
std::string WideToAnsi(const char16_t* text, std::size_t count);

char16_t AnsiByteToUnit(unsigned char byte);
// Returns false (and leaves byte untouched) when the code page lacks the unit.
bool UnitToAnsiByte(char16_t unit, unsigned char& byte);

}  // namespace tq::platform
