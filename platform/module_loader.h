// Loading shared libraries at run time (dlopen / dlsym / dlclose).
//
// Callers may rely on:
//  - LoadModule takes a platform file name (see module_name.h): one without
//    '/' is searched along the loader's library path, then in the folder of
//    the module that holds this code (what its RUNPATH $ORIGIN names, which
//    a sanitizer's dlopen interposer hides from the loader); one with '/' is
//    a path, relative ones against the current directory; RTLD_NOW |
//    RTLD_LOCAL;
//  - the handle is shared: copies refer to one load, and the module is
//    released (dlclose) exactly once, when the last copy goes;
//  - failures answer an empty handle or a null symbol and put the loader's
//    text (dlerror) into *error when error is given; nothing throws.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tq::platform {

using ModuleHandle = std::shared_ptr<void>;

ModuleHandle LoadModule(std::u16string_view fileName, std::u16string* error = nullptr);
void* FindModuleSymbol(const ModuleHandle& module, const char* symbol, std::u16string* error = nullptr);

}  // namespace tq::platform

namespace tq::platform {

// The load address of the module that holds address (what Windows calls the
// module's instance handle), or null.
void* ModuleBaseOf(const void* address);

}  // namespace tq::platform
