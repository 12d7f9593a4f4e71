#include "platform/module_loader.h"

#include <dlfcn.h>

#include <string>

#include "platform/native_path.h"

namespace tq::platform {

namespace {

void SetError(std::u16string* error, const char* text) {
  if (error)
    *error = FromNativeName(text ? std::string_view(text) : std::string_view("unknown loader error"));
}

// The folder of the module that holds this code, ending in '/', when the
// loader knows it by an absolute path.
std::string OwnModuleFolder() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<const void*>(&OwnModuleFolder), &info) || !info.dli_fname ||
      info.dli_fname[0] != '/')
    return std::string();
  const std::string path(info.dli_fname);
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

ModuleHandle LoadModule(std::u16string_view fileName, std::u16string* error) {
  std::string native;
  if (fileName.empty() || !ToNativePath(fileName, native)) {
    SetError(error, "invalid module file name");
    return ModuleHandle();
  }
  dlerror();
  void* handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetError(error, dlerror());
    const std::string folder = native.find('/') == std::string::npos ? OwnModuleFolder() : std::string();
    if (!folder.empty()) handle = dlopen((folder + native).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return ModuleHandle();
    if (error) error->clear();
  }
  // On allocation failure the deleter runs, so the module is not leaked.
  return ModuleHandle(handle, [](void* h) { dlclose(h); });
}

void* FindModuleSymbol(const ModuleHandle& module, const char* symbol, std::u16string* error) {
  if (!module) {
    SetError(error, "no module");
    return nullptr;
  }
  dlerror();
  void* address = dlsym(module.get(), symbol);
  if (!address) SetError(error, dlerror());
  return address;
}

}  // namespace tq::platform

namespace tq::platform {

void* ModuleBaseOf(const void* address) {
  Dl_info info;
  if (!dladdr(address, &info)) return nullptr;
  return info.dli_fbase;
}

}  // namespace tq::platform
