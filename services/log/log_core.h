// misc::tqLog::tqLogCore: the process's one log, shared by every module built
// from the same library version through the per-process shared registry.
//
// Lines carry a level tag, the local time and a source location; they go to
// the log file (opened, appended to and closed for every line, UTF-16LE with
// FF FE and CR LF) or, while no file was ever set, to standard output after a
// one-time banner on standard error. By default only Always lines are written.
//
// Any thread may log or configure: the level and the flags are atomics and
// the file name, the banner and the output of a line are guarded by the write
// mutex, so lines never interleave. A line that cannot be written is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "runtime/tqstring.h"

namespace misc::tqLog {

enum Level : std::int32_t { Debug = 0, Warning = 1, Error = 2, Always = 10 };

class tqLogCore {
 public:
  tqLogCore();
  tqLogCore(const tqLogCore&) = delete;
  tqLogCore& operator=(const tqLogCore&) = delete;
  ~tqLogCore();

  // Sets all five settings at once. With single configuration on, a second
  // configuration writes a warning to standard error and throws
  // misc::tqException 0 "...Configure: Multiple initialization error".
  void Configure(const tqstring& fileName, std::int32_t minimumLevel, bool showTime, bool showLocation,
                 bool showLevel);
  // Each a configuration that keeps the other settings.
  void SetLogFile(const tqstring& fileName);
  void SetLevel(std::int32_t minimumLevel);
  void SetShowFlags(bool showTime, bool showLocation, bool showLevel);
  // Off by default; nothing in the system switches it on.
  void SetSingleConfiguration(bool on);

  // Composes one line and writes it; line -1 means no line number. Throws
  // tqmiscException 2576 when the time cannot be formatted.
  void Log(const tqstring& message, const tqstring& location, std::int32_t line, std::int32_t level);
  // One Always line without location.
  tqLogCore& operator<<(const tqstring& text);
  tqLogCore& operator<<(double value);  // sixteen decimals
  tqLogCore& operator<<(std::uint64_t value);
  // Writes a composed line (its line feed included).
  void Output(const tqstring& line);

  tqstring GetLogFile() const;
  std::int32_t GetLevel() const { return minimumLevel.load(); }
  bool GetShowTime() const { return showTime.load(); }
  bool GetShowLocation() const { return showLocation.load(); }
  bool GetShowLevel() const { return showLevel.load(); }
  bool IsConfigured() const { return configured.load(); }
  bool IsSingleConfiguration() const { return singleConfiguration.load(); }
  bool IsBannerWritten() const;

 private:
  void ConfigureLocked(const tqstring& name, std::int32_t level, bool time, bool location, bool levelTag);

  tqstring fileName;
  std::atomic<std::int32_t> minimumLevel{Always};
  std::atomic<bool> showTime{true};
  std::atomic<bool> showLocation{true};
  std::atomic<bool> showLevel{true};
  bool stdoutBannerWritten = false;
  std::atomic<bool> configured{false};
  mutable std::mutex writeMutex;
  std::atomic<bool> singleConfiguration{false};
};

// The process's log core; null once this module has released it at unload
// (a line from a later static destructor is then dropped).
tqLogCore* GetLogCore();

// Logs through GetLogCore, dropping the line when there is no core.
void Log(const tqstring& message, const tqstring& location = tqstring(), std::int32_t line = -1,
         std::int32_t level = Always);

namespace detail {

// The 8-character tag of a level ("Unknown:" for levels without a name).
tqstring LevelTag(std::int32_t level);
// "Www Mmm DD hh:mm:ss YYYY" in English; tqmiscException 2576 for fields out
// of range.
tqstring FormatTime(const std::tm& time);
// Writes line (UTF-16LE, FF FE on an empty file) through the safe open of
// the platform; answers false when the line was dropped.
bool AppendLineToFile(const tqstring& fileName, const tqstring& line);

}  // namespace detail
}  // namespace misc::tqLog
