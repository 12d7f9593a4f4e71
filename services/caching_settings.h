// misc::tqCachingSettings: the user's caching configuration, kept in the
// parameter store "TQ", "Plimbar", "Caching" (the registry key
// Software\TQ\Plimbar\Caching unless the environment or a custom store is
// chosen). All operations are static; each thread works through a record of
// its own, made on its first call, which writes a default for every key the
// store does not hold yet and is deleted when the thread ends. Getters read
// the store anew every time.
#pragma once

#include <cstdint>

#include "runtime/tqstring.h"
#include "services/params/winreg_or_custom_param_storage.h"

namespace misc {

class tqCachingSettings {
 public:
  // One switch of the five internal ones.
  struct SwitchParam {
    tqstring key;
    std::int32_t notSetValue = -1;
    std::int32_t onValue = 1;
    std::int32_t offValue = 0;
  };

  // Names, constants and the defaults computed when the thread's record was
  // made, and the thread's own store.
  struct CachingStoredSettingsStaticData {
    CachingStoredSettingsStaticData();
    CachingStoredSettingsStaticData(const CachingStoredSettingsStaticData&) = delete;
    CachingStoredSettingsStaticData& operator=(const CachingStoredSettingsStaticData&) = delete;
    ~CachingStoredSettingsStaticData();

    tqstring companyName;
    tqstring productName;
    tqstring sectionName;
    tqstring enabledKey;
    tqstring pathKey;
    tqstring sizeKey;
    tqstring cleanerIntervalKey;
    tqstring toolpathKey;
    std::int32_t usageNotSetValue = -1;
    std::int32_t usageOnValue = 1;
    std::int32_t usageOffValue = 0;
    tqstring pathNotSetValue;
    tqstring defaultPath;
    double sizeNotSetValue = 0.0;
    double defaultSizeInMb = 0.0;
    std::int32_t cleanerIntervalNotSetValue = 0;
    std::int32_t defaultCleanerIntervalInSeconds = 300;
    SwitchParam ignoreExistingCache;
    SwitchParam cachingReadOnly;
    SwitchParam debugCache;
    SwitchParam useCacheCleaner;
    SwitchParam ignoreCachingExceptions;
    tqWinRegOrCustomParamStorage store;
  };

  // The calling thread's record, made on first use; never null. A failure
  // while making it throws and leaves no record, so the next call tries again.
  static CachingStoredSettingsStaticData* GetStaticData();

  // Bit 1 "Enabled" (low level), bit 2 "Toolpath" (whole toolpaths); a
  // missing value counts as on.
  static int GetCachingUsageFlg(int mask);
  static bool GetCachingUsageFlg();
  static void SetCachingUsageFlg(bool on);
  static void SetCachingUsageFlg(bool on, int mask);

  static tqstring GetCachingPath();
  static void SetCachingPath(const tqstring& path);
  static double GetCachingMaxSize();
  static void SetCachingMaxSize(const double& size);
  static int GetCacheCleanerRunInterval();
  static void SetCacheCleanerRunInterval(const int& seconds);

  // True only for a stored 1.
  static bool GetIgnoreExistingCache();
  static bool GetCachingReadOnly();
  static bool GetDebugCache();
  static bool GetUseCacheCleaner();
  static bool GetIgnoreCachingExceptions();
  static void SetIgnoreExistingCache(const bool& on);
  static void SetCachingReadOnly(bool on);
  static void SetDebugCache(const bool& on);
  static void SetUseCacheCleaner(const bool& on);
  static void SetIgnoreCachingExceptions(bool on);

  // Each throws misc::tqException (code 0) for an invalid value.
  static bool ValidateCachingPath(const tqstring& path);
  // Valid strictly between 1e-12 and the caching path's free space less 1e-12.
  static void ValidateCachingMaxSize(const double& size);
  static void ValidateCachingCleanerRunInterval(const int& seconds);

  // MiB an unprivileged caller may still use on the directory's file system;
  // 0 with a custom store.
  static double GetCachingDriveFreeSpaceInMegaBytes(const tqstring& directory);
  // The temporary folder (else the executable's) followed by "caching/",
  // created 0700 when missing and used only when it is a real folder of this
  // user; empty with a custom store or when neither place gives one.
  static tqstring GetDefaultCachingPath();
  // 5% of the directory's free space, rounded up to whole MiB.
  static double GetDefaultCachingMaxSize(const tqstring& directory);
};

namespace detail {
// Test seams, process-wide; null restores the system's own. The temporary
// folder source stands for tqFileSystem::GetTempFolder(false) and may throw;
// the free-space source answers 0 and the free bytes, or an errno value.
using CachingTempFolderSource = tqstring (*)();
using CachingFreeSpaceSource = int (*)(const tqstring& directory, std::uint64_t& bytes);
void SetCachingTempFolderSource(CachingTempFolderSource source);
void SetCachingFreeSpaceSource(CachingFreeSpaceSource source);
}  // namespace detail

}  // namespace misc
