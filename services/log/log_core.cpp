/*
 * Composes log lines and appends them to a file or prints them. A message first passes the level
 * filter and is composed without the lock; Output then takes the write mutex and picks the
 * destination, where AppendLineToFile opens, writes and closes the file for that one line. Changes
 * to the file name, level and show flags all go through ConfigureLocked, which expects the mutex
 * to be held. The free Log function reaches the shared core through the scoped singleton.
 */
#include "services/log/log_core.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/local_calendar.h"
#include "platform/log_file.h"
#include "runtime/conversion.h"
#include "runtime/error_codes.h"
#include "runtime/exception.h"
#include "services/scoped_singleton.h"
#include "services/streams/codecvt.h"
#include "services/streams/wide_filebuf.h"
#include "services/streams/wide_fstream.h"

namespace misc::tqLog {

namespace {

constexpr char kRule[] = "###########################################################";
constexpr std::uint16_t kDoublePrecision = 16;

}  // namespace

tqLogCore::tqLogCore() = default;
tqLogCore::~tqLogCore() = default;

// The caller holds writeMutex, which is not recursive, so this must not lock it again. fileName is
// a plain string and depends on that lock.
void tqLogCore::ConfigureLocked(const tqstring& name, std::int32_t level, bool time, bool location,
                                bool levelTag) {
  // The first configuration passes because configured is still false. Partial setters count too:
  // with the switch on, SetLevel after Configure throws. The check stands before the stores, so a
  // refused call changes nothing.
  if (configured.load() && singleConfiguration.load()) {
    std::cerr << kRule << "\n"
              << "tqLog::Configure should never be called more than once.   \n"
              << "Please refactor your code to initalize the logfile singleton only once.\n"
              << kRule << std::endl;
    throw tqException(0, tqstring("misc::tqLog::tqLogCore::Configure") + tqstring(u": ") +
                             tqstring("Multiple initialization error"));
  }
  configured.store(true);
  fileName = name;
  minimumLevel.store(level);
  showTime.store(time);
  showLocation.store(location);
  showLevel.store(levelTag);
}

void tqLogCore::Configure(const tqstring& name, std::int32_t level, bool time, bool location, bool levelTag) {
  std::lock_guard<std::mutex> guard(writeMutex);
  ConfigureLocked(name, level, time, location, levelTag);
}

void tqLogCore::SetLogFile(const tqstring& name) {
  // Locked before the other settings are read back, so two partial changes at the same time cannot
  // undo each other with stale values.
  std::lock_guard<std::mutex> guard(writeMutex);
  ConfigureLocked(name, minimumLevel.load(), showTime.load(), showLocation.load(), showLevel.load());
}

void tqLogCore::SetLevel(std::int32_t level) {
  std::lock_guard<std::mutex> guard(writeMutex);
  ConfigureLocked(fileName, level, showTime.load(), showLocation.load(), showLevel.load());
}

void tqLogCore::SetShowFlags(bool time, bool location, bool levelTag) {
  std::lock_guard<std::mutex> guard(writeMutex);
  ConfigureLocked(fileName, minimumLevel.load(), time, location, levelTag);
}

void tqLogCore::SetSingleConfiguration(bool on) { singleConfiguration.store(on); }

tqstring tqLogCore::GetLogFile() const {
  std::lock_guard<std::mutex> guard(writeMutex);
  return fileName;
}

bool tqLogCore::IsBannerWritten() const {
  std::lock_guard<std::mutex> guard(writeMutex);
  return stdoutBannerWritten;
}

void tqLogCore::Log(const tqstring& message, const tqstring& location, std::int32_t line,
                    std::int32_t level) {
  // Filtering comes before any composing, so a dropped line costs one atomic load. With the
  // minimum at Warning (1), Debug (0) ends here and Error (2) goes on. The flags below are read
  // one by one without the lock, so a line composed during a configuration may mix old and new
  // settings.
  if (level < minimumLevel.load()) return;
  tqstring text;
  if (showLevel.load()) text += detail::LevelTag(level);
  if (showTime.load()) {
    // The time is taken before Output waits for the mutex, so lines of several threads can land
    // slightly out of time order.
    std::tm now{};
    if (!tq::platform::LocalCalendarNow(now)) throw tqmiscException(misc::codes::kValueToStringFailed);
    text += detail::FormatTime(now);
    text += u": ";
  }
  text += message;
  // Without a location the line number is dropped as well. A full tail reads ", location:
  // a.cpp:12".
  if (showLocation.load() && !location.empty()) {
    text += u", location: ";
    text += location;
    if (line != -1) {
      text += u':';
      text += from_value(line);
    }
  }
  text += u'\n';
  Output(text);
}

tqLogCore& tqLogCore::operator<<(const tqstring& value) {
  Log(value, tqstring(), -1, Always);
  return *this;
}

tqLogCore& tqLogCore::operator<<(double value) {
  Log(from_value(value, kDoublePrecision), tqstring(), -1, Always);
  return *this;
}

tqLogCore& tqLogCore::operator<<(std::uint64_t value) {
  Log(from_value(value), tqstring(), -1, Always);
  return *this;
}

void tqLogCore::Output(const tqstring& line) {
  std::lock_guard<std::mutex> guard(writeMutex);
  if (fileName.empty()) {
    if (!stdoutBannerWritten) {
      std::cerr << kRule << "\n"
                << "tqLog::SetLogFile was never called. Directing log to stdout\n"
                << kRule << std::endl;
      // Set under the mutex, so threads logging at once print a single banner. It is never reset,
      // even if a file is set and later cleared.
      stdoutBannerWritten = true;
    }
    std::cout << to_ansi(line) << std::flush;
    return;
  }
  detail::AppendLineToFile(fileName, line);
}

tqLogCore* GetLogCore() { return tqScopedSingleton<tqLogCore>::Get(); }

void Log(const tqstring& message, const tqstring& location, std::int32_t line, std::int32_t level) {
  if (tqLogCore* core = GetLogCore()) core->Log(message, location, line, level);
}

namespace detail {

tqstring LevelTag(std::int32_t level) {
  switch (level) {
    case Debug:
      return tqstring(u"Debug  :");
    case Warning:
      return tqstring(u"Warning:");
    case Error:
      return tqstring(u"Error  :");
    case Always:
      return tqstring(u"Always :");
    default:
      return tqstring(u"Unknown:");
  }
}

tqstring FormatTime(const std::tm& t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // tm_year counts from 1900; the wide type keeps the sum from overflowing on extreme values.
  const long long year = 1900LL + t.tm_year;
  // Weekday and month index the tables below, so the check must come first. Second 60 is allowed
  // for a leap second. Within these bounds the text has 24 characters and fits the buffer.
  if (t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 ||
      t.tm_hour < 0 || t.tm_hour > 23 || t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 60 ||
      year < 0 || year > 9999) {
    throw tqmiscException(misc::codes::kValueToStringFailed);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04lld", kDays[t.tm_wday], kMonths[t.tm_mon],
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, year);
  return tqstring(text);
}

bool AppendLineToFile(const tqstring& name, const tqstring& line) {
  // The UTF-16LE facet refuses U+001A after the units before it went out,
  // which would glue the next line onto a half line: drop the whole line.
  if (line.find(u'\x1A') != tqstring::npos) return false;
  try {
    std::int64_t sizeBefore = 0;
    std::FILE* file = tq::platform::OpenLogFileForAppend(name.view(), sizeBefore);
    if (file == nullptr) return false;
    w_basic_filebuf<wchar_t> buffer(file);  // closes the file
    // The facet must be in place before the first character goes out, the byte order mark
    // included.
    misc::detail::ImbueCodecvt(1, buffer);
    std::wostream out(&buffer);
    // The mark belongs only at the start of the file; on later appends it would stand in the
    // middle of the text.
    if (sizeBefore == 0) misc::detail::WriteBOM(out, tqUTF16LECodecvt());
    out << misc::detail::ToStreamText(line);
    const bool written = static_cast<bool>(out.flush());
    // close comes first in the condition, so it runs even when the flush failed, and both must
    // succeed for true.
    return buffer.close() != nullptr && written;
  } catch (...) {
    return false;  // a line that cannot be written is lost without a report
  }
}

}  // namespace detail
}  // namespace misc::tqLog
