/*
 * Maps a Windows-style module name to a shared library file name by changing its last component
 * and turning the folder's backslashes into slashes.
 */
#include "platform/module_name.h"

namespace tq::platform {

namespace {

bool EndsWithDll(std::u16string_view file) {
  // A bare ".dll" has no stem to build a name from, so it does not count.
  if (file.size() <= 4) return false;
  const std::u16string_view tail = file.substr(file.size() - 4);
  const char16_t* dll = u".dll";
  for (std::size_t i = 0; i < 4; ++i) {
    char16_t c = tail[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != dll[i]) return false;
  }
  return true;
}

}  // namespace

std::u16string ModuleFileName(std::u16string_view moduleName) {
  const std::size_t cut = moduleName.find_last_of(u"\\/");
  std::u16string folder;
  std::u16string_view file = moduleName;
  if (cut != std::u16string_view::npos) {
    folder.assign(moduleName.substr(0, cut + 1));
    for (char16_t& c : folder)
      if (c == u'\\') c = u'/';
    file = moduleName.substr(cut + 1);
  }
  if (!EndsWithDll(file)) return folder + std::u16string(file);
  // "sub\Foo.DLL" becomes "sub/libFoo.so": the suffix matches in either case and the stem keeps
  // its own.
  return folder + u"lib" + std::u16string(file.substr(0, file.size() - 4)) + u".so";
}

std::u16string NamedObjectsModuleFileName() { return u"libtq_named_objects.so"; }

}  // namespace tq::platform
