/*
 * Tests tqCachingSettings, which builds one record per thread on first use: it chooses a store
 * (environment, registry or a custom one), works out defaults and writes those that are missing.
 * The fixture replaces the sources for the temporary folder and the free disk space with functions
 * that answer from globals. A test sets the globals and any stored values first, then runs its
 * scenario through InNewThread so that a new record is built from them. Results are checked
 * through the getters inside the thread or by reading the same section from outside. The last
 * tests cover the real sources and the folders that must not be used as the cache.
 */
#include "services/caching_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "services/files/file_system.h"
#include "services/hardware_info.h"
#include "services/params/custom_param_storage.h"
#include "services/params/env_param_storage.h"
#include "services/params/winreg_or_custom_param_storage.h"
#include "tests/services/registry_env.h"
#include "tests/support/tq_test.h"

namespace {

using misc::tqCachingSettings;
using misc::tqstring;
using tqtest::U;

// The order matters: the first five are ordinary settings, the last five are on/off switches,
// which the first test reaches as kKeys[5 + i]. ClearEnvironment walks the whole list, so a key
// missing here would leak from one test into the next.
const char* const kKeys[] = {"Enabled",
                             "Toolpath",
                             "Path",
                             "MaxSizeInMb",
                             "CacheCleanerRunIntervalInSeconds",
                             "!InternalParam!_IgnoreExistingCache",
                             "!InternalParam!_DebugCache",
                             "!InternalParam!_UseCacheCleaner",
                             "!InternalParam!_CachingReadOnly",
                             "!InternalParam!_IgnoreCachingExceptions"};

// What the seams answer; set before a scenario's thread starts.
tqstring g_tempFolder;
bool g_tempFolderThrows = false;
std::uint64_t g_freeBytes = 0;
// Zero means success; anything else is the error code of the query.
int g_freeError = 0;

tqstring FakeTempFolder() {
  if (g_tempFolderThrows) throw misc::tqException(0, u"Cannot get temp folder");
  return g_tempFolder;
}
// Ignores the path, so every folder seems to lie on a drive with the same free space. The byte
// count is filled in even when an error is returned.
int FakeFreeSpace(const tqstring&, std::uint64_t& bytes) {
  bytes = g_freeBytes;
  return g_freeError;
}

// Each scenario runs in a thread of its own: the record, and the store it
// chose, live per thread.
template <class F>
void InNewThread(F f) {
  // Joined before returning, so lambdas may capture the test's locals by reference, and changes
  // made in the thread are visible to the checks that follow.
  std::thread t(f);
  t.join();
}

// Gives each test an emptied environment, a temporary directory of its own and known answers for
// folder and disk space. The base class must be set up first and torn down last, because the
// settings may live in its registry.
class Caching : public tqtest::FreshRegistry {
 protected:
  void SetUp() override {
    FreshRegistry::SetUp();
    // A leftover variable could switch the store or count as a value the user had set, and the
    // defaults would then not be written.
    ClearEnvironment();
    tmp = tqtest::MakeTempDir("cache");
    // Ends in a slash, so the expected cache path is simply this text plus "caching/".
    g_tempFolder = U((tmp + "/").c_str());
    g_tempFolderThrows = false;
    g_freeBytes = std::uint64_t(2001) << 20;  // 5% is 100.05 MiB, rounded up to 101
    g_freeError = 0;
    misc::detail::SetCachingTempFolderSource(&FakeTempFolder);
    misc::detail::SetCachingFreeSpaceSource(&FakeFreeSpace);
  }
  void TearDown() override {
    // Null brings the built-in sources back. The custom store is cleared as well, since the
    // pointer set by a test names one of its locals.
    misc::detail::SetCachingTempFolderSource(nullptr);
    misc::detail::SetCachingFreeSpaceSource(nullptr);
    misc::SetCustomParamStorage(nullptr);
    ClearEnvironment();
    FreshRegistry::TearDown();
  }
  static void ClearEnvironment() {
    tq::platform::RemoveEnvironment(u"TQ_USE_ENVIRONMENT_VARS");
    // Variables are named after the three parts of the section and the key, as in
    // TQ_Plimbar_Caching_Enabled.
    for (const char* key : kKeys) tq::platform::RemoveEnvironment((U("TQ_Plimbar_Caching_") + U(key)).view());
  }
  // The section as the registry holds it, read outside the scenario's thread.
  static misc::tqWinRegOrCustomParamStorage Section() { return {U("TQ"), U("Plimbar"), U("Caching")}; }

  std::string tmp;
};

TEST_F(Caching, FirstUseInAThreadWritesEveryDefaultToTheEnvironment) {
  // Has to be set before the thread starts, because the record chooses its store when it is built.
  ASSERT_TRUE(tq::platform::WriteEnvironment(u"TQ_USE_ENVIRONMENT_VARS", u"1"));
  // A single getter is enough: it builds the record, and that writes all ten values, not just the
  // one asked for.
  InNewThread([] { EXPECT_TRUE(tqCachingSettings::GetCachingUsageFlg()); });
  misc::tqEnvParamStorage env(U("TQ"), U("Plimbar"), U("Caching"));
  // The fallback of -1 differs from any expected value, so a key that was never written cannot
  // pass as a default.
  EXPECT_EQ(env.ReadParam(U("Enabled"), -1), 1);
  EXPECT_EQ(env.ReadParam(U("Toolpath"), -1), 1);
  const tqstring path = env.ReadParam(U("Path"), tqstring());
  EXPECT_EQ(path, g_tempFolder + u"caching/");
  EXPECT_TRUE(misc::tqFileSystem::IsDirectory(path));
  EXPECT_EQ(env.ReadParam(U("MaxSizeInMb"), 0.0), 101.0);
  EXPECT_EQ(env.ReadParam(U("CacheCleanerRunIntervalInSeconds"), 0), 300);
  // In the order of kKeys from index 5: only the cache cleaner and the ignoring of caching
  // exceptions start switched on.
  const int switches[] = {0, 0, 1, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(env.ReadParam(U(kKeys[5 + i]), -1), switches[i]) << kKeys[5 + i];
}

TEST_F(Caching, FirstUseWritesTheRegistryAndKeepsWhatIsSetExceptZeroes) {
  {
    // A size or interval of 0 and an empty path count as not set and are replaced by defaults. A 0
    // for "Enabled" or a switch is a real choice and must survive.
    auto s = Section();
    s.WriteParam(U("Enabled"), 0);
    s.WriteParam(U("MaxSizeInMb"), 0.0);
    s.WriteParam(U("CacheCleanerRunIntervalInSeconds"), 0);
    s.WriteParam(U("Path"), tqstring());
    s.WriteParam(U("!InternalParam!_UseCacheCleaner"), 0);
  }
  // The argument is a mask: 1 stands for "Enabled", 2 for "Toolpath", 3 for both.
  InNewThread([] { EXPECT_EQ(tqCachingSettings::GetCachingUsageFlg(3), 0); });
  auto s = Section();
  EXPECT_EQ(s.ReadParam(U("Enabled"), -1), 0);
  EXPECT_EQ(s.ReadParam(U("Toolpath"), -1), 0);  // follows "Enabled"
  EXPECT_EQ(s.ReadParam(U("Path"), tqstring()), g_tempFolder + u"caching/");
  EXPECT_EQ(s.ReadParam(U("MaxSizeInMb"), -1.0), 101.0);
  EXPECT_EQ(s.ReadParam(U("CacheCleanerRunIntervalInSeconds"), -1), 300);
  EXPECT_EQ(s.ReadParam(U("!InternalParam!_UseCacheCleaner"), -1), 0);
  EXPECT_EQ(s.ReadParam(U("!InternalParam!_IgnoreCachingExceptions"), -1), 1);

  // Only zero is replaced on first use. A negative size already in the store is kept and returned,
  // although SetCachingMaxSize would refuse it. The new thread is needed to build a record from
  // the changed value.
  s.WriteParam(U("MaxSizeInMb"), -5.0);
  InNewThread([] { EXPECT_EQ(tqCachingSettings::GetCachingMaxSize(), -5.0); });
  EXPECT_EQ(s.ReadParam(U("MaxSizeInMb"), 0.0), -5.0);
}

TEST_F(Caching, OneRecordPerThread) {
  // Both records die with their threads, so the pointers are used only while the outer thread
  // runs.
  const tqCachingSettings::CachingStoredSettingsStaticData* a = nullptr;
  const tqCachingSettings::CachingStoredSettingsStaticData* b = nullptr;
  InNewThread([&] {
    a = tqCachingSettings::GetStaticData();
    EXPECT_EQ(tqCachingSettings::GetStaticData(), a);
    EXPECT_EQ(a->defaultPath, g_tempFolder + u"caching/");
    EXPECT_EQ(a->defaultSizeInMb, 101.0);
    EXPECT_EQ(a->sectionName, u"Caching");
    EXPECT_EQ(a->cachingReadOnly.key, u"!InternalParam!_CachingReadOnly");
    EXPECT_TRUE(a->store.UsesRegistry());
    // Started while the outer thread is alive, so its record still occupies its address and the
    // two pointers cannot be equal by reuse.
    std::thread([&] { b = tqCachingSettings::GetStaticData(); }).join();
    EXPECT_NE(b, a);
  });
}

TEST_F(Caching, UsageFlagsSwitchesAndStatusTexts) {
  InNewThread([] {
    auto& store = tqCachingSettings::GetStaticData()->store;
    // The same stored 5 reads as on for "Enabled" but as off for the debug switch.
    store.WriteParam(U("Enabled"), 5);
    store.WriteParam(U("!InternalParam!_DebugCache"), 5);
    EXPECT_EQ(tqCachingSettings::GetCachingUsageFlg(1), 1);
    EXPECT_FALSE(tqCachingSettings::GetDebugCache());
    store.DeleteParam(U("Toolpath"));
    EXPECT_EQ(tqCachingSettings::GetCachingUsageFlg(2), 2);  // missing counts as on

    // Without a mask the setter changes both flags; with one it leaves the other flag alone, so
    // setting 2 below keeps "Enabled" at 0.
    tqCachingSettings::SetCachingUsageFlg(false);
    EXPECT_EQ(misc::tqHardwareInfoHelper::GetCachingStatus(), u"disabled");
    EXPECT_FALSE(tqCachingSettings::GetCachingUsageFlg());
    tqCachingSettings::SetCachingUsageFlg(true, 2);
    EXPECT_EQ(store.ReadParam(U("Enabled"), -1), 0);
    EXPECT_EQ(misc::tqHardwareInfoHelper::GetCachingStatus(), u"whole tp");
    // Without a mask the getter is true as soon as one of the two flags is on.
    EXPECT_TRUE(tqCachingSettings::GetCachingUsageFlg());
    tqCachingSettings::SetCachingUsageFlg(false, 2);
    tqCachingSettings::SetCachingUsageFlg(true, 1);
    EXPECT_EQ(misc::tqHardwareInfoHelper::GetCachingStatus(), u"low level");
    tqCachingSettings::SetCachingUsageFlg(true);
    EXPECT_EQ(misc::tqHardwareInfoHelper::GetCachingStatus(), u"low level, whole tp");

    // Pairs each switch's setter and getter with its key. Lambdas without captures convert to
    // plain function pointers, so they fit the same column as the setters taken by address.
    struct Switch {
      void (*set)(bool);
      bool (*get)();
      const char* key;
    } const switches[] = {
        {[](bool v) { tqCachingSettings::SetIgnoreExistingCache(v); },
         &tqCachingSettings::GetIgnoreExistingCache, "!InternalParam!_IgnoreExistingCache"},
        {&tqCachingSettings::SetCachingReadOnly, &tqCachingSettings::GetCachingReadOnly,
         "!InternalParam!_CachingReadOnly"},
        {[](bool v) { tqCachingSettings::SetDebugCache(v); }, &tqCachingSettings::GetDebugCache,
         "!InternalParam!_DebugCache"},
        {[](bool v) { tqCachingSettings::SetUseCacheCleaner(v); }, &tqCachingSettings::GetUseCacheCleaner,
         "!InternalParam!_UseCacheCleaner"},
        {&tqCachingSettings::SetIgnoreCachingExceptions, &tqCachingSettings::GetIgnoreCachingExceptions,
         "!InternalParam!_IgnoreCachingExceptions"},
    };
    // Both values are written in turn, so a setter that does nothing fails whatever the default
    // was.
    for (const Switch& s : switches) {
      s.set(true);
      EXPECT_TRUE(s.get()) << s.key;
      EXPECT_EQ(store.ReadParam(U(s.key), -1), 1) << s.key;
      s.set(false);
      EXPECT_FALSE(s.get()) << s.key;
      EXPECT_EQ(store.ReadParam(U(s.key), -1), 0) << s.key;
    }
  });
}

TEST_F(Caching, ValidatingSetters) {
  // An existing file that is not a directory, to be refused as a caching path just like a missing
  // one.
  const std::string file = tmp + "/file.txt";
  ::close(::creat(file.c_str(), 0600));
  InNewThread([&] {
    // 1 is the smallest interval accepted.
    for (int bad : {0, -1}) {
      EXPECT_TQ_THROW(
          tqCachingSettings::SetCacheCleanerRunInterval(bad), misc::tqException, 0,
          "misc::tqCachingSettings::ValidateCachingCleanerRunInterval: Invalid value set for cache "
          "cleaner run interval");
    }
    tqCachingSettings::SetCacheCleanerRunInterval(1);
    EXPECT_EQ(tqCachingSettings::GetCacheCleanerRunInterval(), 1);

    // The message names the refused path in brackets, so each case expects its own text.
    for (const tqstring& bad : {U(file.c_str()), U((tmp + "/missing").c_str())}) {
      EXPECT_TQ_THROW(
          tqCachingSettings::SetCachingPath(bad), misc::tqException, 0,
          u"misc::tqCachingSettings::ValidateCachingPath: Invalid caching path specified: [" + bad + u"]");
    }
    EXPECT_TRUE(tqCachingSettings::ValidateCachingPath(U(tmp.c_str())));
    tqCachingSettings::SetCachingPath(U(tmp.c_str()));
    EXPECT_EQ(tqCachingSettings::GetCachingPath(), U(tmp.c_str()));

    // 2001 MiB free.
    for (double bad : {0.0, 1e-12, -3.0, 2001.0, 2001.0 - 1e-13, 5000.0,
                       std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
      // Both limits are excluded. 1e-12 is above zero and still refused, so a tiny size counts as
      // none. Doubles near 2001 lie about 2.3e-13 apart, so 2001.0 - 1e-13 rounds back to 2001.0
      // itself. NaN needs care in the check because every ordered comparison with it is false.
      SCOPED_TRACE(bad);
      EXPECT_TQ_THROW(tqCachingSettings::SetCachingMaxSize(bad), misc::tqException, 0,
                      "misc::tqCachingSettings::ValidateCachingMaxSize: Invalid cache size");
    }
    // Half a MiB under the free space is accepted, and the fraction is stored.
    tqCachingSettings::SetCachingMaxSize(2000.5);
    EXPECT_EQ(tqCachingSettings::GetCachingMaxSize(), 2000.5);
    EXPECT_EQ(tqCachingSettings::GetCachingDriveFreeSpaceInMegaBytes(U(tmp.c_str())), 2001.0);
    EXPECT_EQ(tqCachingSettings::GetDefaultCachingMaxSize(U(tmp.c_str())), 101.0);
  });
}

TEST_F(Caching, ACustomStoreGetsItsOwnDefaultsAndRefusesEverySize) {
  misc::tqEnvParamStorage custom(U("TQ"), U("Plimbar"), U("Caching"));
  // Must come before the thread, whose record picks its store on first use.
  misc::SetCustomParamStorage(&custom);
  InNewThread([] {
    EXPECT_TRUE(tqCachingSettings::GetStaticData()->store.UsesCustomStorage());
    // With a custom store no cache folder is proposed and the free space reads as 0, although the
    // fake drive has 2001 MiB. As a size has to be above 0 and below the free space, none can be
    // valid.
    EXPECT_EQ(tqCachingSettings::GetDefaultCachingPath(), u"");
    EXPECT_EQ(tqCachingSettings::GetCachingDriveFreeSpaceInMegaBytes(g_tempFolder), 0.0);
    EXPECT_TQ_THROW(tqCachingSettings::SetCachingMaxSize(1.0), misc::tqException, 0,
                    "misc::tqCachingSettings::ValidateCachingMaxSize: Invalid cache size");
  });
  // Caching starts switched off here, while the environment and registry stores default to on.
  EXPECT_EQ(custom.ReadParam(U("Enabled"), -1), 0);
  EXPECT_EQ(custom.ReadParam(U("Toolpath"), -1), 0);
  // Filled beforehand to tell a variable written as empty from one that was never written.
  std::u16string path = u"unset";
  EXPECT_TRUE(tq::platform::ReadEnvironment(u"TQ_Plimbar_Caching_Path", path));
  EXPECT_EQ(path, u"");
  EXPECT_EQ(custom.ReadParam(U("MaxSizeInMb"), -1.0), 0.0);
  EXPECT_EQ(custom.ReadParam(U("CacheCleanerRunIntervalInSeconds"), -1), 300);
  // With no default path, no folder may be created either.
  EXPECT_FALSE(misc::tqFileSystem::IsDirectory(g_tempFolder + u"caching/"));
}

// Building the record includes the default size, so a failing disk query breaks even a getter that
// only wants the path. The half-built record must not be kept.
TEST_F(Caching, AFailingFreeSpaceQueryLeavesTheThreadWithoutARecord) {
  g_freeError = 5;
  InNewThread([] {
    EXPECT_TQ_THROW(
        tqCachingSettings::GetCachingPath(), misc::tqException, 0,
        "misc::tqCachingSettings::GetCachingDriveFreeSpaceInMegaBytes: Error getting disk free space");
    // Cleared inside the same thread on purpose: the second call has to build the record anew
    // instead of finding a broken one.
    g_freeError = 0;
    EXPECT_EQ(tqCachingSettings::GetCachingPath(), g_tempFolder + u"caching/");
  });
}

TEST_F(Caching, TheRealFreeSpaceAndTemporaryFolder) {
  // Null selects the real sources in place of those the fixture installed.
  misc::detail::SetCachingFreeSpaceSource(nullptr);
  misc::detail::SetCachingTempFolderSource(nullptr);
  // TMPDIR belongs to the whole process, so its old state is noted here and put back at the end,
  // or the variable is removed if there was none.
  std::string savedTmp;
  const bool hadTmp = tq::platform::ReadNativeEnvironment("TMPDIR", savedTmp);
  ASSERT_TRUE(tq::platform::WriteNativeEnvironment("TMPDIR", tmp.c_str()));
  InNewThread([&] {
    const double free = tqCachingSettings::GetCachingDriveFreeSpaceInMegaBytes(U(tmp.c_str()));
    EXPECT_GT(free, 0.0);
    EXPECT_TRUE(std::isfinite(free));
    // TMPDIR has no trailing slash here, so the separator must be added before "caching/".
    EXPECT_EQ(tqCachingSettings::GetCachingPath(), U((tmp + "/caching/").c_str()));
    EXPECT_TQ_THROW(
        tqCachingSettings::GetCachingDriveFreeSpaceInMegaBytes(U((tmp + "/missing").c_str())),
        misc::tqException, 0,
        "misc::tqCachingSettings::GetCachingDriveFreeSpaceInMegaBytes: Error getting disk free space");
  });
  if (hadTmp) {
    tq::platform::WriteNativeEnvironment("TMPDIR", savedTmp.c_str());
  } else {
    tq::platform::RemoveEnvironment(u"TMPDIR");
  }
}

TEST_F(Caching, TheFolderKeepsItsCaseAndIsPrivate) {
  // The mixed case would reveal a path that gets lower-cased on the way.
  ASSERT_EQ(::mkdir((tmp + "/Tmp").c_str(), 0755), 0);
  g_tempFolder = U((tmp + "/Tmp").c_str());
  InNewThread([] { EXPECT_EQ(tqCachingSettings::GetDefaultCachingPath(), g_tempFolder + u"/caching/"); });
  struct stat st;
  // lstat does not follow links, so this proves that the folder itself is a directory.
  ASSERT_EQ(::lstat((tmp + "/Tmp/caching").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the owner may enter, whatever the parent allows (0755 here).
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No lower-case twin may have been created beside it.
  EXPECT_NE(::access((tmp + "/tmp").c_str(), F_OK), 0);
}

// A planted link or another user's folder is never the cache: the
// executable's folder serves instead. That folder is left in the build tree:
// tests of other processes may be using it at the same time.
class PlantedCachingFolder : public Caching {
 protected:
  void SetUp() override {
    Caching::SetUp();
    exeCaching = misc::tqFileSystem::GetExecutablePath();
    // Cuts the executable's path after its last slash and appends the folder name, which gives the
    // fallback location the tests expect.
    exeCaching = exeCaching.substr(0, exeCaching.rfind(u'/') + 1) + u"caching/";
  }
  tqstring exeCaching;
};

TEST_F(PlantedCachingFolder, ALinkIsNotUsed) {
  // The link leads to a usable directory, so the link itself is the only reason to refuse it.
  const std::string elsewhere = tqtest::MakeTempDir("elsewhere");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (tmp + "/caching").c_str()), 0);
  InNewThread([&] { EXPECT_EQ(tqCachingSettings::GetCachingPath(), exeCaching); });
}

TEST_F(PlantedCachingFolder, AnotherUsersFolderIsNotUsed) {
  ASSERT_EQ(::mkdir((tmp + "/caching").c_str(), 0777), 0);
  // Giving a folder away normally needs privileges, so without them the test is skipped. Any id
  // other than the process's own will do.
  if (::chown((tmp + "/caching").c_str(), ::geteuid() + 1, ::getegid()) != 0) {
    GTEST_SKIP() << "cannot give a folder to another user here";
  }
  InNewThread([&] { EXPECT_EQ(tqCachingSettings::GetDefaultCachingPath(), exeCaching); });
}

TEST_F(PlantedCachingFolder, WithoutATemporaryFolderTheExecutablesFolderServes) {
  // The exception of the folder source must not reach the caller; it only leads to the fallback
  // folder.
  g_tempFolderThrows = true;
  InNewThread([&] { EXPECT_EQ(tqCachingSettings::GetCachingPath(), exeCaching); });
  EXPECT_TRUE(misc::tqFileSystem::IsDirectory(exeCaching));
}

}  // namespace
