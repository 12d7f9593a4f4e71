// Global constants of the core, set when the library is loaded.
#pragma once

#include <ostream>

#include "runtime/export.h"
#include "runtime/tqstring.h"

namespace misc {

// Square roots of the smallest normal float and double (2^-63 and 2^-511):
// a vector whose components are all below them has a squared length that
// is no longer a normal number, so it counts as zero length.
// Compile-time constants, so no static initialisation order can see them unset.
inline constexpr float FloatZeroLengthThreshold = 0x1p-63f;
inline constexpr double DoubleZeroLengthThreshold = 0x1p-511;

template <class T>
struct ZeroLengthThreshold;
template <>
struct ZeroLengthThreshold<float> {
  static float Value() { return FloatZeroLengthThreshold; }
};
template <>
struct ZeroLengthThreshold<double> {
  static double Value() { return DoubleZeroLengthThreshold; }
};

// The default target of misc::tqLogger: the process's standard wide output
// (platform/wide_stdout.h), never std::wcout. A function rather than a
// pointer constant, so that a logger built by another static constructor
// never sees it unset.
TQ_API std::wostream* GetDefaultOutputStream();

// One line feed, built from the narrow "\n" in the ANSI code page.
TQ_API extern const tqstring LineEnd;

// Type names meant for the type argument of tqIndentedWriter::WriteValue.
TQ_API extern const tqstring TypeNameInt;       // "int"
TQ_API extern const tqstring TypeNameUnsigned;  // "unsigned"
TQ_API extern const tqstring TypeNameFloat;     // "float"
TQ_API extern const tqstring TypeNameDouble;    // "double"
TQ_API extern const tqstring TypeNameTqstring;  // "tqstring"
TQ_API extern const tqstring TypeNameSizeT;     // "size_t"
TQ_API extern const tqstring TypeNameBool;      // "bool"

}  // namespace misc
