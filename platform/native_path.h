// The one conversion between the system's UTF-16 path text and the names
// the Linux file system takes (UTF-8 bytes).
//
// Callers may rely on:
//  - ToNativePath: UTF-16 to UTF-8, every remaining '\' becomes '/';
//    U+DC80+b (b >= 0x80) turns back into the raw byte b and U+DC5C into a
//    literal backslash byte (the escapes FromNativeName makes); any other
//    unpaired surrogate makes the conversion fail (returns false), so two
//    different names never reach one file;
//  - FromNativeName: UTF-8 to UTF-16 for names that come from the system;
//    each byte that is not part of valid UTF-8 becomes U+DC80+byte and a
//    backslash becomes U+DC5C, so the round trip is exact;
//  - ToNativeName: the way back of FromNativeName, for names and texts the
//    program shows: ToNativeName(FromNativeName(b)) == b for any bytes b. A
//    '\' stays a backslash, and a lone surrogate that is no escape becomes
//    "?" (such text never names a file). Nothing fails.
#pragma once

#include <string>
#include <string_view>

namespace tq::platform {

bool ToNativePath(std::u16string_view path, std::string& native);
std::u16string FromNativeName(std::string_view name);
std::string ToNativeName(std::u16string_view name);

}  // namespace tq::platform
