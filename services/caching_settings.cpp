/*
 * Keeps the caching configuration in a parameter store and derives its defaults from the temporary
 * folder and the free disk space. A thread's first call builds its record, whose constructor fills
 * in absent keys; later getters and setters work through that record's store. The path, size and
 * interval setters validate before they write, so a refused value leaves the stored one in place.
 * The two source pointers are shared by all threads and affect a record's defaults only if set
 * before it is made.
 */
#include "services/caching_settings.h"

#include <atomic>
#include <cmath>
#include <memory>

#include "platform/disk_space.h"
#include "platform/link_status.h"
#include "runtime/exception.h"
#include "services/files/file_system.h"
#include "services/hardware_info.h"
#include "services/params/custom_param_storage.h"

namespace misc {
namespace detail {
namespace {
// Atomic because one thread may replace a source while another uses it. Users load the pointer
// once into a local, so the null test and the call see the same value.
std::atomic<CachingTempFolderSource> tempFolderSource{nullptr};
std::atomic<CachingFreeSpaceSource> freeSpaceSource{nullptr};
}  // namespace

void SetCachingTempFolderSource(CachingTempFolderSource source) { tempFolderSource.store(source); }
void SetCachingFreeSpaceSource(CachingFreeSpaceSource source) { freeSpaceSource.store(source); }
}  // namespace detail

namespace {

using Record = tqCachingSettings::CachingStoredSettingsStaticData;

// The rules below never ask for the thread's record: the record itself is
// made with them.

double FreeSpaceInMegaBytes(const tqstring& directory) {
  if (IsCustomParamStorageSet()) return 0.0;
  std::uint64_t bytes = 0;
  const detail::CachingFreeSpaceSource source = detail::freeSpaceSource.load();
  const int err = source ? source(directory, bytes) : tq::platform::FreeDiskBytes(directory.view(), bytes);
  // The constructor reaches this through the default size, so an error here can also keep a
  // thread's record from being made.
  if (err != 0) {
    throw tqException(0,
                      u"misc::tqCachingSettings::GetCachingDriveFreeSpaceInMegaBytes: "
                      u"Error getting disk free space");
  }
  // Converted before dividing, which keeps the fraction: 1572864 bytes give 1.5.
  return static_cast<double>(bytes) / 1048576.0;
}

double DefaultSizeInMegaBytes(const tqstring& directory) {
  if (IsCustomParamStorageSet()) return 0.0;
  // The 1e-12 keeps rounding noise just above a whole number from adding a MiB. With 1000 MiB free
  // the result is 50; with 1001 the product is 50.05 and the result 51.
  double size = std::ceil(FreeSpaceInMegaBytes(directory) * 0.05 - 1e-12);
  // With no free space, ceil(-1e-12) yields negative zero; this makes it plain 0.0.
  if (std::fabs(size) <= 1e-12) size = 0.0;
  return size;
}

tqstring TempFolder() {
  const detail::CachingTempFolderSource source = detail::tempFolderSource.load();
  return source ? source() : tqFileSystem::GetTempFolder(false);
}

// The separator stays on the result: "/opt/app/bin" gives "/opt/app/". A path without one gives an
// empty string.
tqstring ExecutableFolder() {
  const tqstring path = tqFileSystem::GetExecutablePath();
  const auto end = path.find_last_of(u"/\\");
  return end == tqstring::npos ? tqstring() : path.substr(0, end + 1);
}

bool IsFolderOfOurs(const tqstring& path) {
  tq::platform::LinkStatus status;
  return tq::platform::QueryLinkStatus(path.view(), status) == 0 &&
         status.kind == tq::platform::EntryKind::Directory && status.ownedByUs;
}

// base + "caching/", made when missing (0700, its case kept). A shared
// temporary folder lets anyone plant that name, so a link or a folder of
// another user is never taken.
bool CachingFolderIn(tqstring base, tqstring& folder) {
  tqFileSystem::NormalizeDirectoryPath(base, false);
  folder = base + u"caching/";
  tq::platform::LinkStatus status;
  // Creates only when nothing bears the name. Other query failures change nothing on disk and are
  // left to the final check.
  if (tq::platform::QueryLinkStatus(folder.view(), status) != 0 &&
      status.kind == tq::platform::EntryKind::Missing) {
    tqFileSystem::CreateDirectories(folder, false);
  }
  // Queried afresh, since another process may have put an entry there before the creation. On
  // false, folder still holds the refused name, so callers must not use it.
  return IsFolderOfOurs(folder);
}

tqstring DefaultCachingPath() {
  if (IsCustomParamStorageSet()) return tqstring();
  tqstring base;
  // A failed temporary folder lookup is absorbed here, so it does not stop the record from being
  // made.
  try {
    base = TempFolder();
  } catch (...) {
    base = ExecutableFolder();
  }
  tqstring folder;
  if (CachingFolderIn(base, folder)) return folder;
  // Covers a temporary folder that exists but whose "caching/" entry was refused or could not be
  // used.
  if (CachingFolderIn(ExecutableFolder(), folder)) return folder;
  return tqstring();
}

Record& Data() { return *tqCachingSettings::GetStaticData(); }

bool SwitchOn(const tqCachingSettings::SwitchParam& s) {
  // A key removed after the record was made reads as -1 and counts as off, even for switches that
  // default to 1.
  return Data().store.ReadParam(s.key, s.notSetValue) == s.onValue;
}

void SetSwitch(const tqCachingSettings::SwitchParam& s, bool on) {
  Data().store.WriteParam(s.key, on ? s.onValue : s.offValue);
}

// Writes the switch's default when the store holds no value for it.
void DefaultSwitch(Record& r, const tqCachingSettings::SwitchParam& s, std::int32_t value) {
  // A stored -1 cannot be told from a missing value and is replaced too.
  if (r.store.ReadParam(s.key, s.notSetValue) == s.notSetValue) r.store.WriteParam(s.key, value);
}

}  // namespace

// Members are initialized in declaration order: defaultPath must precede defaultSizeInMb, which
// tests it, and store must follow the three names it is opened with.
tqCachingSettings::CachingStoredSettingsStaticData::CachingStoredSettingsStaticData()
    : companyName(u"TQ"),
      productName(u"Plimbar"),
      sectionName(u"Caching"),
      enabledKey(u"Enabled"),
      pathKey(u"Path"),
      sizeKey(u"MaxSizeInMb"),
      cleanerIntervalKey(u"CacheCleanerRunIntervalInSeconds"),
      toolpathKey(u"Toolpath"),
      defaultPath(DefaultCachingPath()),
      defaultSizeInMb(defaultPath.empty() ? 0.0 : DefaultSizeInMegaBytes(defaultPath)),
      ignoreExistingCache{u"!InternalParam!_IgnoreExistingCache"},
      cachingReadOnly{u"!InternalParam!_CachingReadOnly"},
      debugCache{u"!InternalParam!_DebugCache"},
      useCacheCleaner{u"!InternalParam!_UseCacheCleaner"},
      ignoreCachingExceptions{u"!InternalParam!_IgnoreCachingExceptions"},
      store(companyName, productName, sectionName) {
  const bool custom = IsCustomParamStorageSet();
  // Kept in a local because the Toolpath default below depends on what was stored before this key
  // gets its own default.
  const std::int32_t enabled = store.ReadParam(enabledKey, usageNotSetValue);
  if (enabled == usageNotSetValue) store.WriteParam(enabledKey, custom ? usageOffValue : usageOnValue);
  if (store.ReadParam(toolpathKey, usageNotSetValue) == usageNotSetValue) {
    // A missing Toolpath inherits a stored Enabled: 0 gives 0. If neither was stored, both become
    // 1. A custom store forces 0 whatever Enabled holds.
    std::int32_t toolpath = enabled == usageNotSetValue ? usageOnValue : enabled;
    if (custom) toolpath = usageOffValue;
    store.WriteParam(toolpathKey, toolpath);
  }
  if (store.ReadParam(pathKey, pathNotSetValue).empty()) store.WriteParam(pathKey, defaultPath);
  // Zero can mark a missing size or interval because the setters refuse it.
  if (store.ReadParam(sizeKey, sizeNotSetValue) == sizeNotSetValue)
    store.WriteParam(sizeKey, defaultSizeInMb);
  if (store.ReadParam(cleanerIntervalKey, cleanerIntervalNotSetValue) == cleanerIntervalNotSetValue) {
    store.WriteParam(cleanerIntervalKey, defaultCleanerIntervalInSeconds);
  }
  DefaultSwitch(*this, ignoreExistingCache, 0);
  DefaultSwitch(*this, debugCache, 0);
  DefaultSwitch(*this, useCacheCleaner, 1);
  DefaultSwitch(*this, cachingReadOnly, 0);
  DefaultSwitch(*this, ignoreCachingExceptions, 1);
}

tqCachingSettings::CachingStoredSettingsStaticData::~CachingStoredSettingsStaticData() = default;

tqCachingSettings::CachingStoredSettingsStaticData* tqCachingSettings::GetStaticData() {
  // Made on the thread's first call, deleted when the thread ends.
  thread_local std::unique_ptr<CachingStoredSettingsStaticData> record;
  // The pointer stays null until the constructor returns. Anything the constructor calls must
  // therefore avoid Data(), which would start another record, and so on without end.
  if (!record) record = std::make_unique<CachingStoredSettingsStaticData>();
  return record.get();
}

// Any stored value other than 0 counts as on. With Enabled 1 and Toolpath 0, mask 3 returns 1 and
// mask 2 returns 0.
int tqCachingSettings::GetCachingUsageFlg(int mask) {
  Record& r = Data();
  int flags = 0;
  if ((mask & 2) != 0 && r.store.ReadParam(r.toolpathKey, r.usageNotSetValue) != r.usageOffValue) flags += 2;
  if ((mask & 1) != 0 && r.store.ReadParam(r.enabledKey, r.usageNotSetValue) != r.usageOffValue) flags += 1;
  return flags;
}

bool tqCachingSettings::GetCachingUsageFlg() {
  Record& r = Data();
  return r.store.ReadParam(r.toolpathKey, r.usageNotSetValue) != r.usageOffValue ||
         r.store.ReadParam(r.enabledKey, r.usageNotSetValue) != r.usageOffValue;
}

void tqCachingSettings::SetCachingUsageFlg(bool on) { SetCachingUsageFlg(on, 3); }

void tqCachingSettings::SetCachingUsageFlg(bool on, int mask) {
  Record& r = Data();
  const std::int32_t value = on ? r.usageOnValue : r.usageOffValue;
  // Bits outside the mask keep their stored value; a mask with neither bit writes nothing.
  if ((mask & 2) != 0) r.store.WriteParam(r.toolpathKey, value);
  if ((mask & 1) != 0) r.store.WriteParam(r.enabledKey, value);
}

tqstring tqCachingSettings::GetCachingPath() {
  Record& r = Data();
  // If the key has vanished since, the default computed with the record is returned, not a fresh
  // one.
  return r.store.ReadParam(r.pathKey, r.defaultPath);
}

void tqCachingSettings::SetCachingPath(const tqstring& path) {
  // Only the path is checked; the stored maximum size is not compared with the new location's free
  // space.
  ValidateCachingPath(path);
  Record& r = Data();
  r.store.WriteParam(r.pathKey, path);
}

double tqCachingSettings::GetCachingMaxSize() {
  Record& r = Data();
  return r.store.ReadParam(r.sizeKey, r.defaultSizeInMb);
}

void tqCachingSettings::SetCachingMaxSize(const double& size) {
  ValidateCachingMaxSize(size);
  Record& r = Data();
  r.store.WriteParam(r.sizeKey, size);
}

int tqCachingSettings::GetCacheCleanerRunInterval() {
  Record& r = Data();
  return r.store.ReadParam(r.cleanerIntervalKey, r.defaultCleanerIntervalInSeconds);
}

void tqCachingSettings::SetCacheCleanerRunInterval(const int& seconds) {
  ValidateCachingCleanerRunInterval(seconds);
  Record& r = Data();
  r.store.WriteParam(r.cleanerIntervalKey, seconds);
}

bool tqCachingSettings::GetIgnoreExistingCache() { return SwitchOn(Data().ignoreExistingCache); }
bool tqCachingSettings::GetCachingReadOnly() { return SwitchOn(Data().cachingReadOnly); }
bool tqCachingSettings::GetDebugCache() { return SwitchOn(Data().debugCache); }
bool tqCachingSettings::GetUseCacheCleaner() { return SwitchOn(Data().useCacheCleaner); }
bool tqCachingSettings::GetIgnoreCachingExceptions() { return SwitchOn(Data().ignoreCachingExceptions); }

void tqCachingSettings::SetIgnoreExistingCache(const bool& on) { SetSwitch(Data().ignoreExistingCache, on); }
void tqCachingSettings::SetCachingReadOnly(bool on) { SetSwitch(Data().cachingReadOnly, on); }
void tqCachingSettings::SetDebugCache(const bool& on) { SetSwitch(Data().debugCache, on); }
void tqCachingSettings::SetUseCacheCleaner(const bool& on) { SetSwitch(Data().useCacheCleaner, on); }
void tqCachingSettings::SetIgnoreCachingExceptions(bool on) { SetSwitch(Data().ignoreCachingExceptions, on); }

bool tqCachingSettings::ValidateCachingPath(const tqstring& path) {
  // Called for its effect: the record is made and absent defaults are written even if the check
  // then fails.
  Data();
  if (!tqFileSystem::IsDirectory(path)) {
    throw tqException(
        0, u"misc::tqCachingSettings::ValidateCachingPath: Invalid caching path specified: [" + path + u"]");
  }
  return true;
}

void tqCachingSettings::ValidateCachingMaxSize(const double& size) {
  Data();
  // Written so that NaN fails both tests.
  bool valid = size > 1e-12;
  // Measured at the stored path, so when both change, set the path first. With 1000 MiB free,
  // 999.5 passes and 1000 fails. A custom store reports 0 free, so no size passes.
  if (valid) valid = size < FreeSpaceInMegaBytes(GetCachingPath()) - 1e-12;
  if (!valid) throw tqException(0, u"misc::tqCachingSettings::ValidateCachingMaxSize: Invalid cache size");
}

void tqCachingSettings::ValidateCachingCleanerRunInterval(const int& seconds) {
  Data();
  if (seconds <= 0) {
    throw tqException(0,
                      u"misc::tqCachingSettings::ValidateCachingCleanerRunInterval: "
                      u"Invalid value set for cache cleaner run interval");
  }
}

double tqCachingSettings::GetCachingDriveFreeSpaceInMegaBytes(const tqstring& directory) {
  Data();
  return FreeSpaceInMegaBytes(directory);
}

tqstring tqCachingSettings::GetDefaultCachingPath() {
  Data();
  // Worked out again rather than taken from the record, so it may create the folder and can differ
  // from the record's defaultPath.
  return DefaultCachingPath();
}

double tqCachingSettings::GetDefaultCachingMaxSize(const tqstring& directory) {
  Data();
  return DefaultSizeInMegaBytes(directory);
}

tqstring tqHardwareInfoHelper::GetCachingStatus() {
  // Mask 3 asks for both bits, so the default branch means 0. Enabled 0 with Toolpath 1 gives 2,
  // "whole tp".
  switch (tqCachingSettings::GetCachingUsageFlg(3)) {
    case 1:
      return u"low level";
    case 2:
      return u"whole tp";
    case 3:
      return u"low level, whole tp";
    default:
      return u"disabled";
  }
}

}  // namespace misc
