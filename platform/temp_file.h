// The temporary folder and exclusive creation of temporary files.
//
// Callers may rely on:
//  - TempFolder answers $TMPDIR when it is set and not empty, else "/tmp",
//    as UTF-16 text (bytes that are not UTF-8 escaped as FromNativeName does);
//  - CreateExclusiveFile creates a new, empty regular file with mode 0600,
//    never opening an existing entry or following a symbolic link; it
//    answers 0, EEXIST when the name is taken, or another errno value.
#pragma once

#include <string>
#include <string_view>

namespace tq::platform {

std::u16string TempFolder();
int CreateExclusiveFile(std::u16string_view path);

}  // namespace tq::platform
