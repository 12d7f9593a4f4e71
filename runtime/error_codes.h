// The codes of the coded exception classes, each named once, grouped by the
// table that holds its row (runtime/error_tables.cpp). Throwers, catchers and
// the tables use these names. The lists are macros so that a test can walk
// every name and find its row.
#pragma once

#include <cstdint>

// tqmiscException: misc::codes.
#define TQ_MISC_CODES(X)           \
  X(kEndOfBinaryLog, 2018)         \
  X(kEndOfOutput, 2149)            \
  X(kNarrowingFailed, 2157)        \
  X(kValueToStringFailed, 2576)    \
  X(kStringTooBig, 2578)           \
  X(kStringToValueFailed, 2579)    \
  X(kNoSuchMessage, 3600)          \
  X(kFileNotLoaded, 3601)          \
  X(kResourceUnloadFailed, 3602)   \
  X(kResourceLockFailed, 3603)     \
  X(kResourceLoadFailed, 3604)     \
  X(kResourceNotFound, 3605)       \
  X(kBadMessageMapEntry, 3606)     \
  X(kResourceDllNotReady, 3607)    \
  X(kNoContainer, 5503)            \
  X(kUserBreak, 6000)              \
  X(kParserNotImplemented, 6252)   \
  X(kUnknownKeyword, 6253)         \
  X(kMathUndefined, 7100)          \
  X(kDivisionByZero, 7101)         \
  X(kIncompatibleVectors, 7103)    \
  X(kIncompatibleMatrices, 7104)   \
  X(kMatrixVectorMismatch, 7105)   \
  X(kIncompatibleMatrixPair, 7109) \
  X(kMatrixNotSquare, 7110)        \
  X(kBadMatrixParameters, 7111)    \
  X(kBadVectorParameters, 7112)    \
  X(kSingularMatrix, 7113)         \
  X(kUnknownAction, 8000)          \
  X(kActionInUse, 8001)            \
  X(kActionNotFound, 8002)         \
  X(kNoActionForKeyword, 8003)     \
  X(kNoKeywordForAction, 8004)     \
  X(kKeywordAssigned, 8005)        \
  X(kValueOutOfRange, 8006)        \
  X(kUtf8Unsupported, 8007)        \
  X(kCachingFailed, 10007)         \
  X(kUnknownFileFormat, 10008)     \
  X(kDuplicateMessageIds, 10009)   \
  X(kIndexOutOfBounds, 10011)      \
  X(kEndOfInput, 10012)            \
  X(kAsciiConversionFailed, 10013)

// The STL reading failures 3502 to 3511, which both the STL-parser and the
// cadcam table hold, with the same texts.
#define TQ_STL_READ_CODES(X)   \
  X(kFacetWords, 3502)         \
  X(kOuterLoop, 3503)          \
  X(kVertexWords, 3504)        \
  X(kEndLoopWords, 3505)       \
  X(kEndFacetWords, 3506)      \
  X(kEndWord, 3507)            \
  X(kOpenFailed, 3508)         \
  X(kTriangleReadFailed, 3509) \
  X(kInvalidSyntax, 3510)      \
  X(kInvalidTriangleCount, 3511)

// cadcam::tqSTLParserException: cadcam::stl_codes.
#define TQ_STL_PARSER_CODES(X)   \
  X(kEndOfInput, 2148)           \
  X(kFileNotFound, 2255)         \
  X(kInvalidFormat, 3501)        \
  TQ_STL_READ_CODES(X)           \
  X(kParserNotImplemented, 6250) \
  X(kUnknownKeyword, 6251)

// tqmeasuresException: measures::codes.
#define TQ_MEASURES_CODES(X) \
  X(kUnknownUnits, 2141)     \
  X(kUndefinedScaleFactor, 2146)

// tqcadcamException: cadcam::codes. The rows with a text of their own; the
// other rows are failures of features this system does not have, each with
// the common text "Tool or geometry operation failed (code N).", and nothing
// raises them.
#define TQ_CADCAM_CODES(X)         \
  X(kNoBinaryMarker, 2019)         \
  X(kVisitNotImplemented, 2020)    \
  X(kVisitNotImplementedAlt, 2022) \
  X(kIndexOutOfBounds, 2052)       \
  X(kEndOfInput, 2148)             \
  X(kNullVector, 2254)             \
  X(kFileNotFound, 2255)           \
  X(kIncompatibleMatrices, 2256)   \
  X(kEmptyMatrix, 2350)            \
  X(kFileVersion, 3418)            \
  X(kSoftwareVersion, 3419)        \
  X(kTurningBBelowHalfC, 3494)     \
  X(kTurningDBelowC, 3495)         \
  X(kTurningCBelowD, 3496)         \
  X(kInvalidStlFormat, 3501)       \
  TQ_STL_READ_CODES(X)             \
  X(kParserNotImplemented, 6250)   \
  X(kUnknownKeyword, 6251)         \
  X(kDivisionByZero, 7052)         \
  X(kOpenMesh, 7060)               \
  X(kMatrixNotSquare, 7102)        \
  X(kBadMatrixParameters, 7106)    \
  X(kBadVectorParameters, 7107)    \
  X(kSingularMatrix, 7108)         \
  X(kOutOfMemory, 9999)

// Plain misc::tqException codes of the mesh operations and the STL facet
// check: cadcam::mesh_codes. No table has their rows; the thrower gives the
// text.
#define TQ_MESH_CODES(X)   \
  X(kDifferentUnits, 3512) \
  X(kInfinityPoints, 3514) \
  X(kDifferentPrecision, 3515)

#define TQ_DEFINE_ERROR_CODE(name, value) constexpr std::int32_t name = value;

namespace misc {
namespace codes {
TQ_MISC_CODES(TQ_DEFINE_ERROR_CODE)
}  // namespace codes
}  // namespace misc

namespace measures {
namespace codes {
TQ_MEASURES_CODES(TQ_DEFINE_ERROR_CODE)
}  // namespace codes
}  // namespace measures

namespace cadcam {
namespace stl_codes {
TQ_STL_PARSER_CODES(TQ_DEFINE_ERROR_CODE)
}  // namespace stl_codes
namespace codes {
TQ_CADCAM_CODES(TQ_DEFINE_ERROR_CODE)
}  // namespace codes
namespace mesh_codes {
TQ_MESH_CODES(TQ_DEFINE_ERROR_CODE)
}  // namespace mesh_codes
}  // namespace cadcam

#undef TQ_DEFINE_ERROR_CODE
