/*
 * Checks which store stands behind a parameter facade and who looks after it. The choice is made
 * when the facade is built: the environment if its switch is exactly "1", then a fixed custom
 * store, then one from a custom factory, and otherwise the registry. Reads and writes then go to
 * the chosen store, even if the facade is renamed later. The hooks and the switch are shared by
 * the whole process, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/registry.h"
#include "services/params/custom_param_storage.h"
#include "services/params/param_storage_exception.h"
#include "services/params/winreg_or_custom_param_storage.h"
#include "tests/services/registry_env.h"
#include "tests/support/tq_test.h"

namespace {

using misc::tqParamStorage;
using misc::tqParamStorageException;
using misc::tqstring;
using misc::tqWinRegOrCustomParamStorage;
using tqtest::U;

// A store that keeps int parameters in memory and throws for anything else.
class MemoryStore : public misc::detail::tqParamStorageOver<MemoryStore> {
 public:
  using tqParamStorageOver::tqParamStorageOver;
  // Member templates cannot be virtual, so the base takes this class as its template argument to
  // be able to reach them. The branch is picked at compile time for each type, and a type other
  // than int compiles but throws when used.
  template <class T>
  void Write(const tqstring& name, const T& value) {
    if constexpr (std::is_same_v<T, int>) {
      ints[name] = value;
    } else {
      throw std::logic_error("only ints");
    }
  }
  template <class T>
  T Read(const tqstring& name) {
    if constexpr (std::is_same_v<T, int>) {
      // A missing name throws std::out_of_range here, while ReadOr returns the default.
      return ints.at(name);
    } else {
      throw std::logic_error("only ints");
    }
  }
  template <class T>
  T ReadOr(const tqstring& name, const T& d) {
    if constexpr (std::is_same_v<T, int>) {
      auto it = ints.find(name);
      return it == ints.end() ? d : it->second;
    } else {
      // Other types get their default back instead of an exception, unlike in Read and Write.
      return d;
    }
  }
  misc::tqParamList EnumerateSections() override { return {}; }
  misc::tqParamList EnumerateParams() override { return {}; }
  void DeleteSection(const tqstring&) override {}
  void DeleteParam(const tqstring& name) override { ints.erase(name); }
  std::uint32_t ReadBinaryParam(const tqstring&, unsigned char*&) override { return 0; }
  void WriteBinaryParam(const tqstring&, const unsigned char*, std::uint32_t) override {}
  bool GetStorageFlag() override { return true; }

  std::map<tqstring, int> ints;
};

class CountingFactory : public misc::tqParamStorageFactory {
 public:
  tqParamStorage* CreateParamStorage(const tqstring& c, const tqstring& p, const tqstring& s) override {
    // The request is noted before the null check, so a refused creation shows up in created as
    // well.
    created.push_back(c + u"/" + p + u"/" + s);
    if (giveNull) return nullptr;
    stores.push_back(std::make_unique<MemoryStore>(c, p, s));
    // The factory keeps ownership and hands out a plain pointer. The pointer stays good when the
    // vector grows, because only the unique_ptr objects move.
    return stores.back().get();
  }
  void ReleaseParamStorage(const tqstring& c, const tqstring& p, const tqstring& s) override {
    // Releasing only notes the names. The store stays alive, so tests can still look into it after
    // its facade is gone.
    released.push_back(c + u"/" + p + u"/" + s);
  }
  std::vector<tqstring> created, released;
  std::vector<std::unique_ptr<MemoryStore>> stores;
  bool giveNull = false;
};

class Selection : public tqtest::FreshRegistry {
 protected:
  void TearDown() override {
    // The hooks point at members of this fixture, which are destroyed after TearDown. Left set,
    // they would dangle and also steer the next test's facades.
    misc::SetCustomParamStorage(nullptr);
    misc::SetCustomParamStorageFactory(nullptr);
    ::unsetenv("TQ_USE_ENVIRONMENT_VARS");
    ::unsetenv("TQ_Plimbar_Sel_V");
    FreshRegistry::TearDown();
  }
  static bool ExactlyOne(const tqWinRegOrCustomParamStorage& f) {
    // The three bools add up as integers, so the sum is 1 only when a single kind of store is
    // reported.
    return f.UsesCustomStorage() + f.UsesEnvironmentVars() + f.UsesRegistry() == 1;
  }
  static std::unique_ptr<tqWinRegOrCustomParamStorage> Make(const char* section = "Sel") {
    return std::make_unique<tqWinRegOrCustomParamStorage>(U("TQ"), U("Plimbar"), U(section));
  }
  CountingFactory factory;
  MemoryStore fixed{U("F"), U("F"), U("F")};
};

TEST_F(Selection, EnvironmentSwitchWinsOverTheHook) {
  // Both hooks are set on purpose, to show that the environment switch beats them and that neither
  // is touched.
  misc::SetCustomParamStorageFactory(&factory);
  misc::SetCustomParamStorage(&fixed);
  ::setenv("TQ_USE_ENVIRONMENT_VARS", "1", 1);
  {
    auto f = Make();
    EXPECT_TRUE(f->UsesEnvironmentVars());
    EXPECT_TRUE(ExactlyOne(*f));
    f->WriteParam(U("V"), 42);
    // The int arrives as decimal text under the joined name, which TearDown has to unset as well.
    EXPECT_STREQ(::getenv("TQ_Plimbar_Sel_V"), "42");
    EXPECT_FALSE(f->GetStorageFlag());
  }
  EXPECT_TRUE(factory.created.empty());
  EXPECT_TRUE(factory.released.empty());
  EXPECT_TRUE(fixed.ints.empty());
}

TEST_F(Selection, OnlyExactlyOneSelectsTheEnvironment) {
  // Values close to "1" must not count, whether by spaces, a leading zero or a word. The cast
  // gives the null entry the same type as the strings; a bare nullptr would stop the list's type
  // from being deduced.
  for (const char* value : {"0", "01", "true", "1 ", " 1", "", static_cast<const char*>(nullptr)}) {
    if (value) {
      ::setenv("TQ_USE_ENVIRONMENT_VARS", value, 1);
    } else {
      ::unsetenv("TQ_USE_ENVIRONMENT_VARS");
    }
    EXPECT_FALSE(misc::IsEnvironmentParamStorageRequested()) << (value ? value : "(missing)");
    auto f = Make();
    EXPECT_TRUE(f->UsesRegistry()) << (value ? value : "(missing)");
    EXPECT_TRUE(ExactlyOne(*f));
  }
}

TEST_F(Selection, FixedStoreServesEveryFacadeAndIsNeverReleased) {
  misc::SetCustomParamStorageFactory(&factory);
  // With both hooks set the fixed store wins and the factory is not asked for anything.
  misc::SetCustomParamStorage(&fixed);
  EXPECT_TRUE(misc::IsCustomParamStorageSet());
  {
    auto a = Make("A");
    auto b = Make("B");
    EXPECT_TRUE(a->UsesCustomStorage());
    EXPECT_TRUE(ExactlyOne(*a));
    a->WriteParam(U("n"), 5);
    // Both facades share one store, so section names do not keep their parameters apart: the 5
    // written through A is read through B.
    EXPECT_EQ(b->ReadIntParam(U("n")), 5);
    EXPECT_TRUE(b->GetStorageFlag()) << "asked of the held store";
  }
  EXPECT_TRUE(factory.created.empty());
  EXPECT_TRUE(factory.released.empty());
  EXPECT_EQ(fixed.ints.size(), 1u) << "the fixed store lives on";
}

TEST_F(Selection, FactoryStoreIsCreatedAndReleasedByItsParts) {
  misc::SetCustomParamStorageFactory(&factory);
  { auto f = Make("One"); }
  {
    auto f = Make("Two");
    f->WriteParam(U("n"), 1);
    EXPECT_EQ(factory.stores.back()->ints.at(U("n")), 1);
    // Renaming changes the facade only. The release at the end uses the facade's current names,
    // which is why the list below has "Renamed" where the creation had "Two".
    f->SetSectionName(U("Renamed"));
    EXPECT_EQ(factory.stores.back()->GetSectionName(), U("Two")) << "the held store keeps its names";
    EXPECT_THROW(f->WriteParam(U("d"), 1.5), std::logic_error) << "store exceptions pass unchanged";
  }
  EXPECT_EQ(factory.created, (std::vector<tqstring>{U("TQ/Plimbar/One"), U("TQ/Plimbar/Two")}));
  EXPECT_EQ(factory.released, (std::vector<tqstring>{U("TQ/Plimbar/One"), U("TQ/Plimbar/Renamed")}));
}

TEST_F(Selection, FactoryGivingNoStoreFailsTheFacade) {
  misc::SetCustomParamStorageFactory(&factory);
  factory.giveNull = true;
  // The constructor throws, so the facade's destructor does not run and there is nothing to
  // release.
  EXPECT_TQ_THROW(Make(), tqParamStorageException, 0,
                  "Couldn't open parameter storage: (No custom parameter storage was created for: "
                  "TQ\\Plimbar\\Sel)");
  EXPECT_TRUE(factory.released.empty());
}

TEST_F(Selection, RegistryByDefault) {
  EXPECT_FALSE(misc::IsCustomParamStorageSet());
  auto f = Make("OpenmpParams");
  EXPECT_TRUE(f->UsesRegistry());
  tq::platform::RegKey k;
  ASSERT_EQ(tq::platform::RegCreateKey(tq::platform::kHkeyCurrentUser, u"Software\\TQ\\Plimbar",
                                       tq::platform::kKeyRead, &k),
            0);
  char16_t name[256];
  // The registry is fresh, so the section at index 0 is the one the facade created while being
  // built, before any write.
  ASSERT_EQ(tq::platform::RegEnumKey(k, 0, name, 256), 0);
  EXPECT_EQ(std::u16string(name), u"OpenmpParams");
  tq::platform::RegCloseKey(k);

  f->WriteParam(U("ThreadCount"), misc::tqULong{8});
  EXPECT_EQ(f->ReadULongParam(U("ThreadCount")), misc::tqULong{8});
  // The registry's own message, with the system's text and its line break, becomes the detail
  // inside the parentheses of the storage exception.
  EXPECT_TQ_THROW(f->ReadIntParam(U("Missing")), tqParamStorageException, 0,
                  "Couldn't read parameter value: (Couldn't read registry value:Missing "
                  "[The system cannot find the file specified.\r\n].)");
  f->SetSectionName(U("Elsewhere"));
  EXPECT_EQ(f->ReadULongParam(U("ThreadCount")), misc::tqULong{8}) << "the held store stays on its key";
}

TEST_F(Selection, UnopenableRegistryFailsTheFacade) {
  { std::ofstream(registryRoot + "/HKEY_CURRENT_USER.tqreg") << "not a hive\n"; }
  // The broken file was written and closed in the block above, so the facade meets it on opening.
  // It must fail with an open error and not carry on without a store.
  try {
    Make();
    ADD_FAILURE() << "no facade without a store";
  } catch (const tqParamStorageException& e) {
    EXPECT_EQ(e.GetErrorType(), tqParamStorageException::OpenError);
  }
}

}  // namespace
