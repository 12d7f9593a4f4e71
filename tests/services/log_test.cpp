/*
 * Drives the log core from the text of a line to the place it lands: standard output while no file
 * name is set, a UTF-16LE file otherwise. Many tests build a core of their own, capture std::cout
 * and std::cerr, log, and compare the whole captured text. The free Log function, the function
 * tracer and the report dump write through the one process-wide core, so their tests run under a
 * fixture that saves and restores its settings. What depends on descriptors, file ownership or
 * concurrency is tested with a child process, real files and threads.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/exception.h"
#include "services/files/file_system.h"
#include "services/log/function_tracer.h"
#include "services/log/log_core.h"
#include "services/log/log_file_name.h"
#include "services/log/operation_report_dump.h"
#include "tests/support/tq_test.h"

namespace {

using misc::tqstring;
using misc::tqLog::tqLogCore;
using tqtest::ReadFile;
using tqtest::StreamCapture;
using tqtest::U;

// UTF-16LE bytes of ASCII text, LF as CR LF.
std::string Utf16Le(const std::string& ascii) {
  // "x\n" becomes the bytes 78 00 0D 00 0A 00. The zero high byte is right for ASCII only.
  std::string out;
  for (char c : ascii) {
    // The explicit length 2 keeps the NUL; built from the literal alone, the string would end
    // before it and lose the high byte of CR.
    if (c == '\n') out += std::string("\r\0", 2);
    out += c;
    out += '\0';
  }
  return out;
}

// '9' stands for a digit, 'A' for an upper-case and 'a' for a lower-case
// letter; every other character for itself.
bool MatchesShape(const std::string& text, const std::string& shape) {
  // Equal lengths are settled first because the loop uses one index for both strings.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char s = shape[i];
    // The placeholders cannot be asked for literally: the 'A' of "Always" in a shape accepts any
    // upper-case letter and its 'a' any lower-case one.
    const bool ok = s == '9'   ? (c >= '0' && c <= '9')
                    : s == 'A' ? (c >= 'A' && c <= 'Z')
                    : s == 'a' ? (c >= 'a' && c <= 'z')
                               : c == s;
    if (!ok) return false;
  }
  return true;
}

// The UTF-16 little-endian byte order mark, expected once, at the start of a file the core
// creates.
const std::string kMark("\xFF\xFE", 2);

// Frames both the stdout banner and the message about a repeated configuration on standard error.
const char kRule[] = "###########################################################\n";

// The process-wide core, with its settings restored after each test.
class ProcessLog : public ::testing::Test {
 protected:
  // The single-configuration flag is saved before it is switched off. With it on, a core that is
  // already configured would throw on the test's own Configure call.
  void SetUp() override {
    core = misc::tqLog::GetLogCore();
    ASSERT_NE(core, nullptr);
    // Filled by position, so the order must follow the fields of Settings. Four of them are bool,
    // and a swap would compile without a word.
    saved = {core->GetLogFile(),      core->GetLevel(),     core->GetShowTime(),
             core->GetShowLocation(), core->GetShowLevel(), core->IsSingleConfiguration()};
    core->SetSingleConfiguration(false);
  }
  // A test may leave single configuration on, which would make Configure throw; it goes off first,
  // and its saved value comes back last.
  void TearDown() override {
    core->SetSingleConfiguration(false);
    core->Configure(saved.file, saved.level, saved.time, saved.location, saved.levelTag);
    core->SetSingleConfiguration(saved.single);
  }

  struct Settings {
    tqstring file;
    std::int32_t level;
    bool time, location, levelTag, single;
  };
  tqLogCore* core = nullptr;
  Settings saved{};
};

TEST(LogCore, StartsWithTheDefaults) {
  tqLogCore core;
  EXPECT_TRUE(core.GetLogFile().empty());
  // Level 10 is the one tagged "Always", so by default the lower levels are dropped.
  EXPECT_EQ(core.GetLevel(), 10);
  EXPECT_TRUE(core.GetShowTime());
  EXPECT_TRUE(core.GetShowLocation());
  EXPECT_TRUE(core.GetShowLevel());
  EXPECT_FALSE(core.IsConfigured());
  EXPECT_FALSE(core.IsSingleConfiguration());
  EXPECT_FALSE(core.IsBannerWritten());
}

TEST(LogCore, LevelsFilterAndTagLines) {
  tqLogCore core;
  // Without the time the expected text is fixed and can be compared whole.
  core.SetShowFlags(false, true, true);
  StreamCapture out(std::cout);
  // A core without a log file writes its banner to standard error; capturing it keeps the test's
  // own output clear.
  StreamCapture err(std::cerr);
  for (int level : {0, 1, 2, 5, 9}) core.Log(U("dropped"), tqstring(), -1, level);
  core.Log(U("kept"), tqstring(), -1, 10);
  core.SetLevel(0);
  // With the threshold at 0, -1 is still below it, so five calls give four lines. Levels 0, 1 and
  // 2 have tags of their own, and 5 reads "Unknown".
  for (int level : {0, 1, 2, 5, -1}) core.Log(U("m"), tqstring(), -1, level);
  EXPECT_EQ(out.Text(), "Always :kept\nDebug  :m\nWarning:m\nError  :m\nUnknown:m\n");
  core.SetLevel(3);
  // -7 is below 3 and dropped. Taken as unsigned it would be 4294967289 and pass.
  core.Log(U("neg"), tqstring(), -1, -7);
  EXPECT_EQ(out.Text().find("neg"), std::string::npos) << "signed comparison";
}

TEST(LogCore, ComposesTagTimeMessageAndLocation) {
  struct Case {
    const char* name;
    bool time, location, level;
    const char* where;
    int line;
    const char* expected;
  };
  // A line number of -1 means none, while 0 is printed. An empty location drops the line number
  // too, even when one is given.
  const Case cases[] = {
      {"no time", false, true, true, "f.cpp", 12, "Always :hello, location: f.cpp:12\n"},
      {"no line number", false, true, true, "f.cpp", -1, "Always :hello, location: f.cpp\n"},
      {"line 0 kept", false, true, true, "f.cpp", 0, "Always :hello, location: f.cpp:0\n"},
      {"empty location", false, true, true, "", 12, "Always :hello\n"},
      {"location off", false, false, true, "f.cpp", 12, "Always :hello\n"},
      {"all off", false, false, false, "f.cpp", 12, "hello\n"},
  };
  for (const Case& c : cases) {
    tqLogCore core;
    core.SetShowFlags(c.time, c.location, c.level);
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    core.Log(U("hello"), U(c.where), c.line, 10);
    EXPECT_EQ(out.Text(), c.expected) << c.name;
  }

  // A new core with default flags shows the time. A ": " then parts it from the message, which
  // otherwise follows the tag directly.
  tqLogCore core;
  StreamCapture out(std::cout);
  StreamCapture err(std::cerr);
  core.Log(U("timed"), U("g.cpp"), 3, 10);
  // The clock reading is unknown, so only the width and kind of each time field are checked.
  EXPECT_TRUE(MatchesShape(out.Text(), "Always :Aaa Aaa 99 99:99:99 9999: timed, location: g.cpp:3\n"))
      << out.Text();
}

TEST(LogCore, FormatsTimeWithTwoDigitDaysAndRefusesBadFields) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 122 and 0 mean January 2022. The weekday
  // is a field of its own, 1 for Monday.
  t.tm_year = 2022 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 3;
  t.tm_wday = 1;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(misc::tqLog::detail::FormatTime(t), U("Mon Jan 03 09:05:07 2022"));
  // Months run from 0 to 11, so 12 is the first value past the range.
  t.tm_mon = 12;
  EXPECT_TQ_THROW(misc::tqLog::detail::FormatTime(t), tqmiscException, 2576,
                  "Conversion from value to string failed");
  // The month is valid again, so the year alone causes this failure: 10000 no longer fits four
  // digits.
  t.tm_mon = 11;
  t.tm_year = 10000 - 1900;
  EXPECT_TQ_THROW(misc::tqLog::detail::FormatTime(t), tqmiscException, 2576,
                  "Conversion from value to string failed");
}

TEST(LogCore, ValueLinesAreAlwaysLinesWithoutLocation) {
  tqLogCore core;
  core.SetShowFlags(false, true, true);
  StreamCapture out(std::cout);
  StreamCapture err(std::cerr);
  // Each operand makes a line of its own, and no location follows although its flag is on. The
  // double gets 16 decimals; the integer is the largest 64-bit unsigned value, which a signed
  // conversion would turn into -1.
  core << U("text") << 0.5 << std::uint64_t{18446744073709551615ull};
  EXPECT_EQ(out.Text(), "Always :text\nAlways :0.5000000000000000\nAlways :18446744073709551615\n");
}

TEST(LogCore, WritesBannerOnceThenLinesToStdoutInAChild) {
  int outPipe[2];
  int errPipe[2];
  ASSERT_EQ(pipe(outPipe), 0);
  ASSERT_EQ(pipe(errPipe), 0);
  // Text still buffered at the fork would be copied into the child, whose flush of std::cout could
  // send it down the pipe and spoil the comparison.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Replacing descriptors 1 and 2 lets the parent see the bytes after encoding, which a captured
    // stream buffer might not show.
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    {
      tqLogCore core;
      core.SetShowFlags(false, false, true);
      core.Log(U("first"), tqstring(), -1, 10);
      core.Log(U("caf\xC3\xA9"), tqstring(), -1, 10);
    }
    // _exit flushes nothing, so both streams are flushed by hand. A plain exit would also run the
    // exit handlers inherited from the test program.
    std::cout.flush();
    std::cerr.flush();
    _exit(0);
  }
  // read reports the end only when no write end is open; if the parent kept its own, drain would
  // wait forever.
  close(outPipe[1]);
  close(errPipe[1]);
  auto drain = [](int fd) {
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return text;
  };
  const std::string out = drain(outPipe[0]);
  // Read only after the first pipe has ended. That works because the banner is short enough to
  // wait in the pipe; text beyond its capacity would block the child, and the parent with it.
  const std::string err = drain(errPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The two UTF-8 bytes C3 A9 given to U leave as the single byte E9.
  EXPECT_EQ(out, "Always :first\nAlways :caf\xE9\n") << "lines in the ANSI code page";
  // Two lines were logged, yet the banner appears once.
  EXPECT_EQ(err,
            std::string(kRule) + "tqLog::SetLogFile was never called. Directing log to stdout\n" + kRule);
}

TEST(LogCore, SingleConfigurationRefusesASecondConfiguration) {
  tqLogCore core;
  core.Configure(U("a.txt"), 2, false, true, false);
  core.Configure(U("b.txt"), 3, true, false, true);  // allowed while single configuration is off
  EXPECT_TRUE(core.IsConfigured());
  // The core has been configured by now, so from here on any change counts as a second
  // configuration.
  core.SetSingleConfiguration(true);
  StreamCapture err(std::cerr);
  EXPECT_TQ_THROW(core.SetLevel(0), misc::tqException, 0,
                  "misc::tqLog::tqLogCore::Configure: Multiple initialization error");
  EXPECT_EQ(err.Text(), std::string(kRule) + "tqLog::Configure should never be called more than once.   \n" +
                            "Please refactor your code to initalize the logfile singleton only once.\n" +
                            kRule);
  // The single setters fail with the text of Configure: they fall under the same rule.
  EXPECT_TQ_THROW(core.SetLogFile(U("c.txt")), misc::tqException, 0,
                  "misc::tqLog::tqLogCore::Configure: Multiple initialization error");
  EXPECT_TQ_THROW(core.SetShowFlags(false, false, false), misc::tqException, 0,
                  "misc::tqLog::tqLogCore::Configure: Multiple initialization error");
  // These are the values of the second Configure call; the three refused calls left no part of
  // theirs behind.
  EXPECT_EQ(core.GetLogFile(), U("b.txt")) << "nothing changes";
  EXPECT_EQ(core.GetLevel(), 3);
  EXPECT_TRUE(core.GetShowTime());
  EXPECT_FALSE(core.GetShowLocation());
  EXPECT_TRUE(core.GetShowLevel());

  tqLogCore fresh;
  fresh.SetSingleConfiguration(true);
  fresh.SetLevel(4);  // the first configuration is always allowed
  EXPECT_EQ(fresh.GetLevel(), 4);
}

TEST_F(ProcessLog, EveryModuleCallReachesTheOneCore) {
  EXPECT_EQ(misc::tqLog::GetLogCore(), core);
  // The empty file name sends lines to standard output, where the capture sees them, whatever file
  // the core had before.
  core->Configure(tqstring(), 10, false, false, true);
  StreamCapture out(std::cout);
  StreamCapture err(std::cerr);
  misc::tqLog::Log(U("via helper"));
  EXPECT_EQ(out.Text(), "Always :via helper\n");
}

TEST_F(ProcessLog, TracerNumbersScopesPerNameAndMarksExceptions) {
  core->Configure(tqstring(), 10, false, true, true);
  StreamCapture out(std::cout);
  StreamCapture err(std::cerr);
  // Counts are never reset: fresh names keep repeated runs exact.
  static int run = 0;
  const std::string suffix = std::to_string(run++);
  const tqstring f = U(("TracerTest::f" + suffix).c_str());
  const tqstring g = U(("TracerTest::g" + suffix).c_str());
  { misc::tqLog::tqFunctionTracer t(f); }
  {
    misc::tqLog::tqFunctionTracer t(f);
    EXPECT_EQ(t.GetEntryNumber(), 1u);
  }
  // The exception leaves the tracer's scope, so its destructor runs during unwinding; the closing
  // line then carries the "[exception]" mark.
  try {
    misc::tqLog::tqFunctionTracer t(f);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  { misc::tqLog::tqFunctionTracer t(g); }
  const std::string F = "TracerTest::f" + suffix;
  const std::string G = "TracerTest::g" + suffix;
  // The three scopes of f count 0, 1, 2, and g starts at 0 again. Locations are switched on, but
  // the tracer's lines have none.
  EXPECT_EQ(out.Text(), "Always :-> [0] " + F + "\nAlways :<- [0] " + F + "\n" +      //
                            "Always :-> [1] " + F + "\nAlways :<- [1] " + F + "\n" +  //
                            "Always :-> [2] " + F + "\nAlways :<- [2] " + F + " [exception]\n" +
                            "Always :-> [0] " + G + "\nAlways :<- [0] " + G + "\n");
}

TEST_F(ProcessLog, DumpsAReportAsThreeAlwaysLines) {
  core->Configure(tqstring(), 10, false, true, true);
  StreamCapture out(std::cout);
  StreamCapture err(std::cerr);
  interact::tqUpdateHandlerOperationInfo info;
  info.operation = 3;
  info.objectType = 7;
  info.steps = 5;
  interact::tqUpdateHandlerProgress progress;
  progress.currentStep = 2;
  progress.local = 0.5;
  progress.overall = 0.25;
  // The name decides whether anything is written; it does not itself appear in the text expected
  // below.
  interact::DumpOperationReport(info, progress, tqstring());
  EXPECT_EQ(out.Text(), "") << "an empty name writes nothing";
  interact::DumpOperationReport(info, progress, U("op"));
  EXPECT_EQ(out.Text(),
            "Always :Operation: 3\nAlways :Object type 7: 2 of 5\n"
            "Always :Progress value: 0.500000 Overall progress: 0.250000\n");
  // -1 read as 32-bit unsigned is 4294967295.
  info.operation = -1;
  core->SetShowFlags(false, true, false);
  interact::DumpOperationReport(info, progress, U("op"));
  // The capture keeps the earlier report, whose last line break is the "\n" searched for; with
  // tags off, the new line begins right after it.
  EXPECT_NE(out.Text().find("\nOperation: 4294967295\n"), std::string::npos) << "unsigned decimal";
}

TEST(LogFileOutput, WritesUtf16WithOneMarkAndCrLf) {
  const std::string path = tqtest::MakeTempDir("log") + "/log.txt";
  tqLogCore core;
  core.Configure(U(path.c_str()), 10, false, true, true);
  core.Log(U("hello"), U("f.cpp"), 12, 10);
  // Read while the core is still alive: a line has reached the file by the time Log returns.
  EXPECT_EQ(ReadFile(path), kMark + Utf16Le("Always :hello, location: f.cpp:12\n"));
  core.Log(U("again"), U("f.cpp"), -1, 10);
  core.Log(U("debug"), U("f.cpp"), 1, 0);
  EXPECT_EQ(ReadFile(path),
            kMark + Utf16Le("Always :hello, location: f.cpp:12\nAlways :again, location: f.cpp\n"));
  // The banner announces output to stdout, so a core with a file name has no use for it.
  EXPECT_FALSE(core.IsBannerWritten());

  const std::string existing = tqtest::MakeTempDir("log") + "/existing.txt";
  // The temporary stream closes at the end of this statement, so the two bytes are on disk before
  // the core opens the file.
  std::ofstream(existing, std::ios::binary) << "AB";
  core.SetLogFile(U(existing.c_str()));
  core.SetShowFlags(false, false, false);
  core.Log(U("x"), tqstring(), -1, 10);
  EXPECT_EQ(ReadFile(existing), "AB" + Utf16Le("x\n")) << "no second mark on an existing file";
}

TEST(LogFileOutput, DropsLinesThatCannotBeWritten) {
  const std::string dir = tqtest::MakeTempDir("log");
  tqLogCore core;
  core.SetShowFlags(false, false, false);
  core.SetLogFile(U((dir + "/missing/log.txt").c_str()));
  EXPECT_NO_THROW(core.Log(U("lost"), tqstring(), -1, 10));

  // A FIFO planted under the name must neither block nor receive the line.
  const std::string fifo = dir + "/fifo.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  core.SetLogFile(U(fifo.c_str()));
  core.Log(U("no reader"), tqstring(), -1, 10);
  // O_NONBLOCK lets a FIFO be opened for reading with no writer present. From here on a writer
  // could open it without blocking, so the next line tests the second half of the rule.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  core.Log(U("with reader"), tqstring(), -1, 10);
  char byte;
  // read gives 0 when no writer has the FIFO open and -1 when one has but sent nothing; 1 would
  // mean a logged byte.
  EXPECT_LE(read(reader, &byte, 1), 0) << "nothing reached the FIFO";
  close(reader);

  // A unit the file's encoding refuses drops the whole line, and the next
  // line still starts a line of its own.
  const std::string path = dir + "/sub.txt";
  core.SetLogFile(U(path.c_str()));
  core.Log(U("one"), tqstring(), -1, 10);
  core.Log(tqstring(u"half\x1A line"), tqstring(), -1, 10);
  core.Log(U("two"), tqstring(), -1, 10);
  EXPECT_EQ(ReadFile(path), kMark + Utf16Le("one\ntwo\n"));
}

TEST(LogFileOutput, AnotherUsersFileInASharedFolderGetsNothing) {
  // Only root may give a file away with chown.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a file of another user";
  const std::string dir = tqtest::MakeTempDir("log-shared");
  // Writable for everyone with the sticky bit set, as /tmp usually is.
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  const std::string planted = dir + "/tqlog.txt";
  std::ofstream(planted) << "theirs";
  // Everyone may write to the file, so its mode bits are not what keeps the line out.
  ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
  // Any owner other than the effective user, 0 here, would serve.
  ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  tqLogCore core;
  core.SetLogFile(U(planted.c_str()));
  core.Log(U("ours"), tqstring(), -1, 10);
  EXPECT_EQ(ReadFile(planted), "theirs");
}

TEST(LogFileOutput, LinesFromManyThreadsStayWholeWhileAnotherConfigures) {
  const std::string path = tqtest::MakeTempDir("log") + "/threads.txt";
  tqLogCore core;
  core.Configure(U(path.c_str()), 10, false, true, true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop changes it; core is shared by reference and must outlive the
    // threads, which the joins below ensure.
    threads.emplace_back([&core, t] {
      const tqstring message = U(("thread " + std::to_string(t)).c_str());
      for (int i = 0; i < 100; ++i) core.Log(message, U("t.cpp"), i, 10);
    });
  }
  // Toggles the location and moves the threshold between 0 and 10. Lines at level 10 pass both, so
  // none of the 4 x 100 may be missing.
  std::thread configurer([&core] {
    for (int i = 0; i < 200; ++i) {
      core.SetShowFlags(false, i % 2 == 0, true);
      core.SetLevel(i % 3 == 0 ? 0 : 10);
    }
  });
  for (std::thread& t : threads) t.join();
  configurer.join();

  const std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes.substr(0, 2), kMark);
  std::string text;  // back to ASCII, CR LF as LF
  // Takes the low byte of each unit, enough for ASCII; i + 1 keeps the loop off an odd last byte.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] != '\r') text += bytes[i];
  }
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    const bool plain = MatchesShape(line, "Always :thread 9");
    // "Always :thread " has 15 characters and the thread's digit is one more, so the location must
    // start at index 16. Two lines run together would fail this or the shape above.
    const bool located = line.rfind("Always :thread ", 0) == 0 && line.find(", location: t.cpp:") == 16;
    EXPECT_TRUE(plain || located) << line;
  }
  EXPECT_EQ(count, 400);
}

TEST(LogFileName, JoinsTimeFieldsWithoutLeadingZeros) {
  std::tm t{};
  t.tm_year = 2022 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  // The order is hour, minute, second, day, month, year, with the offsets of std::tm undone: month
  // 0 prints as 1 and year 122 as 2022.
  EXPECT_EQ(misc::tqLog::detail::FormatDefaultLogFileName(U("/tmp/"), t), U("/tmp/tqlog-9-5-7-3-1-2022.txt"));
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 0;
  t.tm_mday = 31;
  t.tm_mon = 11;
  EXPECT_EQ(misc::tqLog::detail::FormatDefaultLogFileName(U("d/"), t), U("d/tqlog-23-59-0-31-12-2022.txt"));

  // The time in this name is unknown, so it is parsed and formatted again; a zero in front of a
  // field would be lost in parsing and make the two names differ.
  const tqstring name = misc::tqLog::GetDefaultLogFileName();
  const tqstring folder = misc::tqFileSystem::GetTempFolder(false);
  // 6 is the length of "tqlog-".
  EXPECT_EQ(name.substr(0, folder.size() + 6), folder + U("tqlog-")) << misc::to_ansi(name);
  std::tm now{};
  ASSERT_EQ(std::sscanf(misc::to_ansi(name.substr(folder.size())).c_str(), "tqlog-%d-%d-%d-%d-%d-%d.txt",
                        &now.tm_hour, &now.tm_min, &now.tm_sec, &now.tm_mday, &now.tm_mon, &now.tm_year),
            6)
      << misc::to_ansi(name);
  EXPECT_LE(now.tm_hour, 23);
  EXPECT_GE(now.tm_mday, 1);
  EXPECT_GE(now.tm_mon, 1);
  EXPECT_LE(now.tm_mon, 12);
  EXPECT_GE(now.tm_year, 2000);
  // sscanf read calendar values; the formatter expects the offsets of std::tm.
  now.tm_mon -= 1;
  now.tm_year -= 1900;
  EXPECT_EQ(misc::tqLog::detail::FormatDefaultLogFileName(folder, now), name) << "no leading zeros";
}

}  // namespace
