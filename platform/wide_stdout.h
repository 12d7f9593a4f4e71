// The process's standard wide output and error streams.
//
// glibc fixes the orientation of stdout at its first write, and after one
// wide write every narrow write is lost. So nothing writes std::wcout; these
// streams forward each UTF-16 unit (one per wchar_t) as UTF-8 through the
// narrow std::cout / std::cerr buffer current at the time of the write.
//
// Callers may rely on:
//  - nothing is buffered here: wide and narrow writes keep their order;
//  - a surrogate pair becomes one 4-byte sequence even when its two units
//    arrive in separate writes; a lone surrogate becomes "?";
//  - the streams exist from the first call until the process ends (they are
//    never destroyed), so static destructors may still write;
//  - the error stream flushes after every output operation (unitbuf).
#pragma once

#include <ostream>

namespace tq::platform {

std::wostream& WideOut();
std::wostream& WideErr();

}  // namespace tq::platform
