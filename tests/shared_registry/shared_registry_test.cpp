// Two modules, each with its own copy of the services code, loaded with
// RTLD_LOCAL, share one log core through the named objects of the process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <typeinfo>

#include "services/named_storage.h"

namespace {

using misc::internal::NamedStorage;

// Holds one dlopen handle and the entry points looked up in it. Close() leaves the function
// pointers set, so they must not be called after it.
struct Module {
  explicit Module(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(handle, nullptr) << dlerror();
    // EXPECT_NE does not stop the constructor. Returning here keeps the entry points null, which
    // the test's ASSERT_TRUE then catches.
    if (handle == nullptr) return;
    logCore = reinterpret_cast<void* (*)()>(dlsym(handle, "RegistryModuleLogCore"));
    setLevel = reinterpret_cast<void (*)(int)>(dlsym(handle, "RegistryModuleSetLevel"));
    level = reinterpret_cast<int (*)()>(dlsym(handle, "RegistryModuleLevel"));
  }
  void Close() {
    if (handle != nullptr) {
      EXPECT_EQ(dlclose(handle), 0) << dlerror();
    }
    // Makes a second Close() do nothing, so the destructor does not close a module the test
    // already closed.
    handle = nullptr;
  }
  ~Module() { Close(); }

  void* handle;
  void* (*logCore)() = nullptr;
  void (*setLevel)(int) = nullptr;
  int (*level)() = nullptr;
};

TEST(SharedRegistry, TwoModulesShareOneLogCore) {
  // This program never attaches itself: it only watches the block.
  const std::string name = NamedStorage::MakeObjectName(typeid(NamedStorage).name());
  // Mapped before either module loads and held to the end, so the counts stay readable after both
  // unloads.
  misc::internal::detail::FileMapping block(name);
  ASSERT_EQ(block.View()->modules, 0);

  Module a(TQ_REGISTRY_MODULE_A);
  Module b(TQ_REGISTRY_MODULE_B);
  ASSERT_TRUE(a.logCore && b.logCore && a.setLevel && b.level);
  ASSERT_NE(a.logCore, b.logCore) << "each module carries its own code";

  void* core = a.logCore();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(b.logCore(), core);
  EXPECT_EQ(block.View()->modules, 2);
  EXPECT_NE(block.View()->storage, 0u);

  a.setLevel(3);
  EXPECT_EQ(b.level(), 3) << "one set of settings";

  // Cleared first, so a value found after Close() can only come from the module's late destructor,
  // which runs during dlclose.
  unsetenv("TQ_REGISTRY_MODULE_LATE");
  a.Close();
  const char* late = getenv("TQ_REGISTRY_MODULE_LATE");
  EXPECT_STREQ(late, "dropped") << "a static destructor after the release must see no core";
  EXPECT_EQ(block.View()->modules, 1);
  EXPECT_NE(block.View()->storage, 0u);
  EXPECT_EQ(b.logCore(), core) << "the instance survives the first unload";
  EXPECT_EQ(b.level(), 3);

  b.Close();
  EXPECT_EQ(block.View()->modules, 0);
  EXPECT_EQ(block.View()->storage, 0u) << "gone with the second unload";

  Module again(TQ_REGISTRY_MODULE_A);
  ASSERT_TRUE(again.level);
  // Level 10 instead of the 3 set earlier shows that nothing outlived the count's drop to 0.
  EXPECT_EQ(again.level(), 10) << "a fresh core with the defaults";
  EXPECT_EQ(block.View()->modules, 1);
}

}  // namespace
