// The module names the system was written with ("KDXReader.dll") and the
// file names of this platform's shared libraries.
//
// Callers may rely on: ModuleFileName keeps the folder part (every '\'
// becoming '/', so "..\" stays relative to the current directory) and turns a
// file part "<base>.dll" (any case of ".dll") into "lib<base>.so"; a file part
// without ".dll" is taken as a platform name already and kept.
// "KDXReader.dll" -> "libKDXReader.so", "..\KDXReader.dll" ->
// "../libKDXReader.so", "Velnor.dll" -> "libVelnor.so".
#pragma once

#include <string>
#include <string_view>

namespace tq::platform {

std::u16string ModuleFileName(std::u16string_view moduleName);

// The file name of the shared library of named objects that every module of
// ours links (named_objects.h); a copy of the plug-in needs it beside itself.
std::u16string NamedObjectsModuleFileName();

}  // namespace tq::platform
