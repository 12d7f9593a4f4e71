// The process environment, behind one process-wide mutex: glibc's setenv
// may move the environment while getenv reads it in another thread, so every
// access of the system's code goes through here.
//
// Callers may rely on:
//  - ReadEnvironment answers false for a missing variable and otherwise the
//    whole value, however long;
//  - names and values are UTF-16 here and UTF-8 in the environment; a byte
//    that is not UTF-8 reads as U+DC80 + byte and is written back as that
//    byte, so a value read and written again is unchanged;
//  - WriteEnvironment sets nothing and answers false for an empty name, a
//    name holding '=', a U+0000 in the name or the value, a lone surrogate
//    in either, or a failure of the system;
//  - the Native forms take and give the bytes unchanged, for platform code.
#pragma once

#include <string>
#include <string_view>

namespace tq::platform {

bool ReadEnvironment(std::u16string_view name, std::u16string& value);
bool WriteEnvironment(std::u16string_view name, std::u16string_view value);
// Removes the variable; false only for a name WriteEnvironment would refuse.
bool RemoveEnvironment(std::u16string_view name);

bool ReadNativeEnvironment(const char* name, std::string& value);
bool WriteNativeEnvironment(const char* name, const char* value);

}  // namespace tq::platform
