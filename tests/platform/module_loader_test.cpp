/*
 * Checks how Windows module names become shared library names, then loads the C library and looks
 * up symbols in it, with the loader's own text as the error.
 */
#include "platform/module_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/module_name.h"

namespace {

using tq::platform::FindModuleSymbol;
using tq::platform::LoadModule;
using tq::platform::ModuleFileName;

TEST(ModuleName, WindowsModuleNamesMapToPlatformFiles) {
  struct Case {
    const char16_t* module;
    const char16_t* file;
  };
  // Backslashes turn into '/', and a ".dll" ending in either case becomes ".so" with "lib" before
  // the last part: "a\\b/X.DLL" gives "a/b/libX.so". A bare ".dll" has no stem and stays as it is.
  for (const Case& c :
       {Case{u"KDXReader.dll", u"libKDXReader.so"}, Case{u"..\\KDXReader.dll", u"../libKDXReader.so"},
        Case{u"Velnor.dll", u"libVelnor.so"}, Case{u"a\\b/X.DLL", u"a/b/libX.so"},
        Case{u"libKDXReader.so", u"libKDXReader.so"}, Case{u".dll", u".dll"}}) {
    EXPECT_TRUE(ModuleFileName(c.module) == c.file)
        << std::string(c.module, c.module + std::char_traits<char16_t>::length(c.module));
  }
}

TEST(ModuleLoader, LoadsFindsAndReportsTheLoadersText) {
  std::u16string error;
  const tq::platform::ModuleHandle missing = LoadModule(u"libDoesNotExist-tq.so", &error);
  EXPECT_FALSE(missing);
  EXPECT_NE(error.find(u"libDoesNotExist-tq.so"), std::u16string::npos);

  const tq::platform::ModuleHandle libc = LoadModule(u"libc.so.6", &error);
  ASSERT_TRUE(libc);
  void* strlenAddress = FindModuleSymbol(libc, "strlen");
  EXPECT_NE(strlenAddress, nullptr);
  // Emptied so that the text found below can only come from the failed lookup.
  error.clear();
  EXPECT_EQ(FindModuleSymbol(libc, "no_such_symbol_tq", &error), nullptr);
  EXPECT_NE(error.find(u"no_such_symbol_tq"), std::u16string::npos);
  EXPECT_EQ(FindModuleSymbol(tq::platform::ModuleHandle(), "strlen", &error), nullptr);
  EXPECT_NE(tq::platform::ModuleBaseOf(strlenAddress), nullptr);
}

}  // namespace
