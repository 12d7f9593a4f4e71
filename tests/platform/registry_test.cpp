/*
 * Tests the registry emulation through its public calls and through the text file that holds each
 * hive. The fixture points TQ_REGISTRY_ROOT at a fresh folder, so a test can read, damage or
 * replace the hive file between calls and see what the next call makes of it. Open handles hold no
 * copy of the data that would hide such a change. The tests go from the size, case and order rules
 * of single calls to the file's format, damaged files, concurrent writers, calls on several values
 * and the cleanup of leftover temporaries.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "tests/support/child_process.h"
#include "tests/support/tq_test.h"
#include "tests/support/watchdog.h"

namespace {

using namespace tq::platform;
using tqtest::ReadFile;
namespace fs = std::filesystem;

// Replaces the whole file. The stream's destructor flushes and closes it before the return, so the
// next registry call sees the complete text.
void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// Every test gets a registry root of its own.
class Registry : public ::testing::Test {
 protected:
  // The old root is read before it is replaced, so that TearDown can put it back. hiveFile is
  // fixed here: a test that moves TQ_REGISTRY_ROOT later must build its own path.
  void SetUp() override {
    ASSERT_TRUE(ReadNativeEnvironment("TQ_REGISTRY_ROOT", savedRoot));
    root = tqtest::MakeTempDir("reg");
    ASSERT_TRUE(WriteNativeEnvironment("TQ_REGISTRY_ROOT", root.c_str()));
    hiveFile = root + "/HKEY_CURRENT_USER.tqreg";
  }
  // Close results are ignored, since the list may hold Null from a failed Create or handles whose
  // key a test has deleted.
  void TearDown() override {
    for (RegKey k : open) RegCloseKey(k);
    WriteNativeEnvironment("TQ_REGISTRY_ROOT", savedRoot.c_str());
  }
  // Opens the key if it exists, else creates it with the missing keys on its path. A failure is
  // recorded without ending the test, and the caller then gets Null.
  RegKey Create(RegKey parent, std::u16string_view path, std::uint32_t access = kKeyAllAccess) {
    RegKey k = RegKey::Null;
    EXPECT_EQ(RegCreateKey(parent, path, access, &k), kErrorSuccess);
    open.push_back(k);
    return k;
  }
  // Stores the number as four raw bytes in the machine's order, so 8 appears in the hive file as
  // 08,00,00,00. The type is kRegBinary, not kRegDword.
  static std::int32_t SetU32(RegKey k, std::u16string_view name, std::uint32_t v) {
    return RegSetValue(k, name, kRegBinary, &v, 4);
  }
  // Collects the value names in enumeration order. Any code but success or the end is recorded as
  // a failure and stops the loop, which has no other bound.
  static std::vector<std::u16string> Values(RegKey k) {
    std::vector<std::u16string> out;
    for (std::uint32_t i = 0;; ++i) {
      char16_t buf[16384];
      // Holds the buffer's capacity going in and the name's length without its zero coming out, so
      // it must be set anew in each round.
      std::uint32_t len = 16384;
      const std::int32_t rc = RegEnumValue(k, i, buf, &len);
      if (rc == kErrorNoMoreItems) break;
      EXPECT_EQ(rc, kErrorSuccess);
      if (rc != kErrorSuccess) break;
      out.emplace_back(buf, len);
    }
    return out;
  }
  // Collects the names of the direct subkeys. RegEnumKey reports no length, so each name is read
  // up to its zero; 256 units hold the longest name, 255 units, and that zero.
  static std::vector<std::u16string> Subkeys(RegKey k) {
    std::vector<std::u16string> out;
    for (std::uint32_t i = 0;; ++i) {
      char16_t buf[256];
      const std::int32_t rc = RegEnumKey(k, i, buf, 256);
      if (rc == kErrorNoMoreItems) break;
      EXPECT_EQ(rc, kErrorSuccess);
      if (rc != kErrorSuccess) break;
      out.emplace_back(buf);
    }
    return out;
  }

  std::string savedRoot, root, hiveFile;
  // Handles from Create, closed by TearDown. A test that calls RegCreateKey itself closes its
  // handle itself.
  std::vector<RegKey> open;
};

TEST_F(Registry, ValuesRoundTripWithWindowsSizeRules) {
  const RegKey k = Create(kHkeyCurrentUser, u"Software\\TQ\\Plimbar\\OpenmpParams");
  ASSERT_EQ(SetU32(k, u"ThreadCount", 8), kErrorSuccess);

  std::uint32_t type = 0, size = 0;
  // A null buffer asks for the type and size alone: size goes in as 0 and comes back as 4, with
  // success rather than kErrorMoreData.
  ASSERT_EQ(RegQueryValue(k, u"ThreadCount", &type, nullptr, &size), kErrorSuccess);
  EXPECT_EQ(type, kRegBinary);
  EXPECT_EQ(size, 4u);

  unsigned char four[4] = {};
  size = 4;
  ASSERT_EQ(RegQueryValue(k, u"threadcount", &type, four, &size), kErrorSuccess);
  EXPECT_EQ(std::vector<unsigned char>(four, four + 4), (std::vector<unsigned char>{8, 0, 0, 0}));

  unsigned char two[2] = {};
  size = 2;
  EXPECT_EQ(RegQueryValue(k, u"ThreadCount", &type, two, &size), kErrorMoreData);
  EXPECT_EQ(size, 4u) << "a buffer too small learns the needed size";

  size = 4;
  EXPECT_EQ(RegQueryValue(k, u"Missing", &type, four, &size), kErrorFileNotFound);
  EXPECT_EQ(RegQueryValue(k, u"ThreadCount", &type, four, nullptr), kErrorInvalidParameter);

  // A different case replaces the value and keeps the name as first written.
  ASSERT_EQ(SetU32(k, u"THREADCOUNT", 9), kErrorSuccess);
  EXPECT_EQ(Values(k), std::vector<std::u16string>{u"ThreadCount"});

  // The same key reached through another spelling and a trailing backslash.
  const RegKey again = Create(kHkeyCurrentUser, u"software\\tq\\PLIMBAR\\openmpparams\\");
  // Reading 9 through the second handle shows that both spellings reach one key and that the write
  // under THREADCOUNT replaced the 8.
  std::uint32_t v = 0;
  size = 4;
  ASSERT_EQ(RegQueryValue(again, u"ThreadCount", nullptr, &v, &size), kErrorSuccess);
  EXPECT_EQ(v, 9u);
  const RegKey plimbar = Create(kHkeyCurrentUser, u"Software\\TQ\\Plimbar");
  // One entry, so opening the key in another case added no second subkey.
  EXPECT_EQ(Subkeys(plimbar), std::vector<std::u16string>{u"OpenmpParams"});
}

TEST_F(Registry, EnumerationOrderAndEnd) {
  const RegKey k = Create(kHkeyCurrentUser, u"Software\\Enum");
  Create(k, u"beta");
  Create(k, u"Alpha\\Deep");
  Create(k, u"Gamma");
  // Subkeys come sorted without regard to case, not in the order of creation. By plain code units
  // "beta" would come last, since "b" is 0x62 and "G" is 0x47. Deep is missing because it lies one
  // level further down.
  EXPECT_EQ(Subkeys(k), (std::vector<std::u16string>{u"Alpha", u"beta", u"Gamma"}));

  ASSERT_EQ(SetU32(k, u"z", 1), kErrorSuccess);
  ASSERT_EQ(SetU32(k, u"a", 2), kErrorSuccess);
  ASSERT_EQ(SetU32(k, u"m", 3), kErrorSuccess);
  // Values, unlike subkeys, keep the order in which they were first written.
  EXPECT_EQ(Values(k), (std::vector<std::u16string>{u"z", u"a", u"m"}));

  char16_t small[3];
  EXPECT_EQ(RegEnumKey(k, 0, small, 3), kErrorMoreData) << "Alpha needs 6 units";
  // The name "z" is one unit long, but a capacity of 1 leaves no room for its zero.
  std::uint32_t len = 1;
  EXPECT_EQ(RegEnumValue(k, 0, small, &len), kErrorMoreData);
  // Index 3 is one past the last of three entries. The end is reported even though the buffer is
  // too small for some of the names.
  EXPECT_EQ(RegEnumKey(k, 3, small, 3), kErrorNoMoreItems);
  len = 3;
  EXPECT_EQ(RegEnumValue(k, 3, small, &len), kErrorNoMoreItems);
}

TEST_F(Registry, DeletionAndDeletedHandles) {
  const RegKey k = Create(kHkeyCurrentUser, u"Software\\Del");
  const RegKey leaf = Create(k, u"Parent\\Leaf");
  ASSERT_EQ(SetU32(k, u"v", 1), kErrorSuccess);

  // The value was written as "v": deletion ignores case too, and the second attempt finds nothing.
  EXPECT_EQ(RegDeleteValue(k, u"V"), kErrorSuccess);
  EXPECT_EQ(RegDeleteValue(k, u"v"), kErrorFileNotFound);
  EXPECT_EQ(RegDeleteKey(k, u"Parent"), kErrorAccessDenied) << "a key with subkeys stays";
  EXPECT_EQ(RegDeleteKey(k, u"Nothing"), kErrorFileNotFound);
  EXPECT_EQ(RegDeleteKey(k, u"parent\\leaf"), kErrorSuccess);
  // Parent is still there after its leaf is deleted, now without subkeys. Create would make it
  // again if it were gone, so this line checks the empty list, not that Parent stayed.
  EXPECT_EQ(Subkeys(Create(k, u"Parent")), std::vector<std::u16string>{});

  // The handle outlives its key: it stays a valid handle, but calls through it answer
  // kErrorKeyDeleted instead of bringing the key back.
  EXPECT_EQ(SetU32(leaf, u"x", 1), kErrorKeyDeleted);
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValue(leaf, u"x", nullptr, nullptr, &size), kErrorKeyDeleted);
  // Left unset on purpose of the check below: a failing RegCreateKey must itself write Null to its
  // output.
  RegKey sub;
  EXPECT_EQ(RegCreateKey(leaf, u"Child", kKeyAllAccess, &sub), kErrorKeyDeleted);
  EXPECT_EQ(sub, RegKey::Null);
}

TEST_F(Registry, ReadOnlyAndInvalidHandles) {
  const RegKey rw = Create(kHkeyLocalMachine, u"Software\\RO");
  ASSERT_EQ(SetU32(rw, u"v", 7), kErrorSuccess);
  // Access belongs to the handle, not to the key: rw and ro name the same key, and changes are
  // refused through ro alone.
  const RegKey ro = Create(kHkeyLocalMachine, u"Software\\RO", kKeyRead);
  std::uint32_t v = 0, size = 4;
  EXPECT_EQ(RegQueryValue(ro, u"v", nullptr, &v, &size), kErrorSuccess);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(SetU32(ro, u"v", 8), kErrorAccessDenied);
  EXPECT_EQ(RegDeleteValue(ro, u"v"), kErrorAccessDenied);
  // Sub is made through the writable handle first, so that the refusal below comes from the access
  // right and not from a missing key.
  Create(rw, u"Sub");
  EXPECT_EQ(RegDeleteKey(ro, u"Sub"), kErrorAccessDenied);
  RegKey sub;
  EXPECT_EQ(RegCreateKey(ro, u"Missing", kKeyAllAccess, &sub), kErrorAccessDenied);
  EXPECT_TRUE(fs::exists(root + "/HKEY_LOCAL_MACHINE.tqreg"));
  EXPECT_FALSE(fs::exists(hiveFile)) << "the hives are separate files";

  RegKey closed;
  ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, u"Software\\Closed", kKeyAllAccess, &closed), kErrorSuccess);
  EXPECT_EQ(RegCloseKey(closed), kErrorSuccess);
  // A closed handle is refused by a second close and by other calls, just as Null is.
  EXPECT_EQ(RegCloseKey(closed), kErrorInvalidHandle);
  EXPECT_EQ(SetU32(closed, u"v", 1), kErrorInvalidHandle);
  EXPECT_EQ(SetU32(RegKey::Null, u"v", 1), kErrorInvalidHandle);
  char16_t buf[8];
  EXPECT_EQ(RegEnumKey(RegKey::Null, 0, buf, 8), kErrorInvalidHandle);
}

TEST_F(Registry, RefusesBadNames) {
  const RegKey k = Create(kHkeyCurrentUser, u"Software\\Names");
  RegKey out;
  // The length is given because a literal alone would end at its first zero and leave the plain
  // name "a".
  const std::u16string withNul(u"a\0b", 3);
  EXPECT_EQ(RegCreateKey(k, withNul, kKeyAllAccess, &out), kErrorInvalidParameter);
  // An empty part is refused at the start or in the middle of a path, while one trailing backslash
  // is accepted, as the size rules test shows with openmpparams.
  EXPECT_EQ(RegCreateKey(k, u"\\lead", kKeyAllAccess, &out), kErrorInvalidParameter);
  EXPECT_EQ(RegCreateKey(k, u"a\\\\b", kKeyAllAccess, &out), kErrorInvalidParameter);
  // One unit over the longest key name of 255.
  EXPECT_EQ(RegCreateKey(k, std::u16string(256, u'k'), kKeyAllAccess, &out), kErrorInvalidParameter);
  EXPECT_EQ(SetU32(k, withNul, 1), kErrorInvalidParameter);
  EXPECT_EQ(Values(k), std::vector<std::u16string>{}) << "nothing written under a cut name";
  EXPECT_EQ(Subkeys(k), std::vector<std::u16string>{});
}

TEST_F(Registry, FileIsReadableTextAndPrivate) {
  // Neither folder exists yet: the registry has to create both, and the modes checked at the end
  // cover each of them. The variable is changed after SetUp, so this also shows that the root is
  // looked up when a key is created.
  const std::string nested = root + "/a/b";
  ASSERT_TRUE(WriteNativeEnvironment("TQ_REGISTRY_ROOT", nested.c_str()));
  const RegKey k = Create(kHkeyCurrentUser, u"Software\\TQ");
  ASSERT_EQ(SetU32(k, u"ThreadCount", 8), kErrorSuccess);
  const char16_t abc[] = u"abc";
  // Six bytes are the three letters without the closing zero, and the file shows the text without
  // one. Sizes are in bytes throughout, not in characters.
  ASSERT_EQ(RegSetValue(k, u"Text", kRegSz, abc, 6), kErrorSuccess);
  // A dword is written to the file as a number, 12345678, whereas a binary value is listed byte by
  // byte in memory order.
  const std::uint32_t dw = 0x12345678;
  ASSERT_EQ(RegSetValue(k, u"D", kRegDword, &dw, 4), kErrorSuccess);
  const std::uint64_t qw = 0x0102030405060708ull;
  ASSERT_EQ(RegSetValue(k, u"Q", kRegQword, &qw, 8), kErrorSuccess);
  // Null data is allowed when the size is 0 and gives a value that exists but is empty.
  ASSERT_EQ(RegSetValue(k, u"Empty", kRegBinary, nullptr, 0), kErrorSuccess);
  EXPECT_EQ(ReadFile(nested + "/HKEY_CURRENT_USER.tqreg"),
            "TQREG 1\n"
            "[Software]\n"
            "[Software\\TQ]\n"
            "\"ThreadCount\"=hex:08,00,00,00\n"
            "\"Text\"=sz:\"abc\"\n"
            "\"D\"=dword:12345678\n"
            "\"Q\"=qword:0102030405060708\n"
            "\"Empty\"=hex:\n");
  struct stat st;
  ASSERT_EQ(::stat((nested + "/HKEY_CURRENT_USER.tqreg").c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type. The hive is for its owner alone,
  // 0600, and the folders need the search bit as well, 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((root + "/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The names hold characters that mean something in the file's own syntax: line ends, quotes,
// brackets, "%" and the backslash. A lone surrogate, which has no UTF-8 form, and the empty name
// are included too. Each must come back unchanged, and "%0041" must not turn into "A".
TEST_F(Registry, AwkwardNamesAndDataSurviveTheFile) {
  const std::u16string names[] = {
      u"line\nbreak",
      u"cr\rtab\t",
      u"quote\"=\"",
      u"per%cent%0041",
      u"[bracket]",
      u"back\\slash",
      std::u16string(1, char16_t(0xD800)) + u"lone",
      u"pair\U0001F600",
      u"",
      u"\u00e9t\u00e9",
  };
  const RegKey k = Create(kHkeyCurrentUser, u"Software\\Odd]\n\"%name");
  int i = 0;
  for (const auto& n : names) {
    ASSERT_EQ(SetU32(k, n, static_cast<std::uint32_t>(i++)), kErrorSuccess);
  }
  // Three bytes are no whole number of UTF-16 units, so this string value can't be stored as text
  // without losing its last byte.
  const unsigned char odd[] = {0x41, 0x00, 0x0A};
  ASSERT_EQ(RegSetValue(k, u"odd sz", kRegSz, odd, 3), kErrorSuccess);
  // Four units with a zero, a line feed and a lone low surrogate inside. All 8 bytes count as
  // data; the value doesn't end at the zero.
  const char16_t zeros[] = {u'a', 0, u'\n', 0xDFFF};
  ASSERT_EQ(RegSetValue(k, u"sz units", kRegSz, zeros, 8), kErrorSuccess);
  ASSERT_EQ(RegSetValue(k, u"other type", 7, odd, 3), kErrorSuccess);
  const std::uint32_t shortDword = 5;
  // Two bytes under the dword type: type and size are kept as given, not stretched to four bytes.
  ASSERT_EQ(RegSetValue(k, u"short dword", kRegDword, &shortDword, 2), kErrorSuccess);

  // The file has exactly one line per key and value.
  const std::string text = ReadFile(hiveFile);
  // One header line, two keys (Software and the odd one), ten values from the list and the four
  // written after it: 17 lines. A raw line feed in a name or in data would raise the count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 2 + 10 + 4);

  const RegKey again = Create(kHkeyCurrentUser, u"Software\\Odd]\n\"%NAME");
  i = 0;
  for (const auto& n : names) {
    // 99 is none of the stored numbers, 0 to 9, so a query that leaves v untouched can't pass.
    std::uint32_t v = 99, size = 4;
    EXPECT_EQ(RegQueryValue(again, n, nullptr, &v, &size), kErrorSuccess) << i;
    EXPECT_EQ(v, static_cast<std::uint32_t>(i)) << i;
    ++i;
  }
  struct Case {
    const char16_t* name;
    std::uint32_t type;
    // Built with explicit lengths because the data holds zeros. 0xDFFF appears as FF DF, low byte
    // first.
    std::string bytes;
  } cases[] = {
      {u"odd sz", kRegSz, std::string("A\0\n", 3)},
      {u"sz units", kRegSz, std::string("a\0\0\0\n\0\xFF\xDF", 8)},
      {u"other type", 7, std::string("A\0\n", 3)},
      {u"short dword", kRegDword, std::string("\x05\0", 2)},
  };
  for (const auto& c : cases) {
    char buf[16];
    std::uint32_t type = 0, size = sizeof buf;
    ASSERT_EQ(RegQueryValue(again, c.name, &type, buf, &size), kErrorSuccess);
    EXPECT_EQ(type, c.type) << misc::tqstring(c.name);
    EXPECT_EQ(std::string(buf, size), c.bytes) << misc::tqstring(c.name);
  }
}

// Each text breaks one or more rules of the format. An existing but empty file counts as corrupt
// as well, unlike a missing one, which is simply a registry without keys.
TEST_F(Registry, CorruptFileIsReportedAndNeverRewritten) {
  const char* corrupt[] = {
      "",                                            // no header
      "TQREG 2\n",                                   // unknown version
      "TQREG 1\n\"v\"=hex:01\n",                     // value outside a key
      "TQREG 1\n[K]\n\"v\"=hex:01\n\"V\"=hex:02\n",  // one value twice
      "TQREG 1\n[K]\n\"v\"=hex:0\n",                 // half a byte
      "TQREG 1\n[K]\n\"v\"=hex:01;02\n",             // bad separator
      "TQREG 1\n[K]\n\"v\"=dword:123\n",             // short dword
      "TQREG 1\n[K]\n\"v\"=text\n",                  // unknown form
      "TQREG 1\n[K%00\n",                            // unclosed key, bad escape
      "TQREG 1\n[K\\\\L]\n",                         // empty key name
      "TQREG 1\n[K]\n\"v\xC3\"=hex:01\n",            // bad UTF-8
      "TQREG 1\n[K]\n\"v\"=sz:\"a\"b\"\n",           // raw quote
  };
  RegKey k;
  // Opened before any damage, so the calls below reach the file through a handle that was good.
  // Their kErrorBadDb shows that the file is read again on each of them.
  ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, u"K", kKeyAllAccess, &k), kErrorSuccess);
  for (const char* text : corrupt) {
    const std::string before = text;
    WriteFile(hiveFile, before);
    std::uint32_t size = 4, v;
    RegKey other = RegKey::Null;
    EXPECT_EQ(RegCreateKey(kHkeyCurrentUser, u"K\\New", kKeyAllAccess, &other), kErrorBadDb) << before;
    EXPECT_EQ(other, RegKey::Null);
    // Changes must fail too: writing a new file from a partly read one would lose whatever could
    // not be parsed.
    EXPECT_EQ(SetU32(k, u"v", 3), kErrorBadDb) << before;
    EXPECT_EQ(RegDeleteValue(k, u"v"), kErrorBadDb) << before;
    EXPECT_EQ(RegQueryValue(k, u"v", nullptr, &v, &size), kErrorBadDb) << before;
    EXPECT_EQ(ReadFile(hiveFile), before) << "byte-identical afterwards";
  }
  RegCloseKey(k);
  EXPECT_EQ(RegErrorText(kErrorBadDb), u"The configuration registry database is corrupt.\r\n");
}

// Cuts the file after each possible number of bytes, from 0 to one less than its size, and asks
// for one value through a handle opened earlier.
TEST_F(Registry, EveryTruncationOfAHiveFileIsSafe) {
  const RegKey k = Create(kHkeyCurrentUser, u"Software\\Trunc\\Deep");
  ASSERT_EQ(SetU32(k, u"a\n%", 1), kErrorSuccess);
  // Four units, since the character beyond 0xFFFF takes two, hence 8 bytes without the closing
  // zero. Cuts can also fall inside a character's UTF-8 bytes.
  const char16_t text[] = u"x\U0001F600y";
  ASSERT_EQ(RegSetValue(k, u"s", kRegSz, text, 8), kErrorSuccess);
  const std::uint64_t q = 1;
  ASSERT_EQ(RegSetValue(k, u"q", kRegQword, &q, 8), kErrorSuccess);
  const std::string full = ReadFile(hiveFile);
  for (std::size_t n = 0; n < full.size(); ++n) {
    WriteFile(hiveFile, full.substr(0, n));
    std::uint32_t size = 0;
    const std::int32_t rc = RegQueryValue(k, u"s", nullptr, nullptr, &size);
    // A cut at the end of a line can leave a shorter but well-formed file. Then the answer depends
    // on what is left: the value is there, the value is gone, or its key is gone. Other cuts may
    // answer kErrorBadDb, and any further code is a failure.
    EXPECT_TRUE(rc == kErrorBadDb || rc == kErrorSuccess || rc == kErrorFileNotFound ||
                rc == kErrorKeyDeleted)
        << n << ": " << rc;
  }
}

// Six processes and three threads add 20 values each to one key at the same time. Each change
// rewrites shared state, so without a lock that holds across processes and threads, one writer
// would drop another's values.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  constexpr int kProcesses = 6, kThreads = 3, kEach = 20;
  const RegKey k = Create(kHkeyCurrentUser, u"Software\\Shared");
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // The children are forked before the threads start. A child has only the thread that called
    // fork, so a lock held by another thread at that moment would stay locked in it for good.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int bad = 0;
      for (int i = 0; i < kEach; ++i) {
        const std::string n = "p" + std::to_string(p) + "_" + std::to_string(i);
        // Counts failed writes. The names are plain ASCII, so widening them char by char gives the
        // right UTF-16.
        bad += SetU32(k, std::u16string(n.begin(), n.end()), static_cast<std::uint32_t>(i)) != 0;
      }
      ::_exit(bad);
    }
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string n = "t" + std::to_string(t) + "_" + std::to_string(i);
        bad += SetU32(k, std::u16string(n.begin(), n.end()), static_cast<std::uint32_t>(i)) != 0;
      }
    });
  }
  for (auto& t : threads) t.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(bad.load(), 0);
  const auto values = Values(k);
  // (6 + 3) * 20 = 180 values. The set below then shows that no name is listed twice.
  EXPECT_EQ(values.size(), static_cast<std::size_t>((kProcesses + kThreads) * kEach));
  EXPECT_EQ(std::set<std::u16string>(values.begin(), values.end()).size(), values.size());
  // Once all writers are done, the folder holds the hive and its lock file and no temporary.
  for (const auto& e : fs::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "HKEY_CURRENT_USER.tqreg" || name == "HKEY_CURRENT_USER.lock") << name;
  }
}

TEST_F(Registry, SetValuesChangesSeveralValuesAtOnce) {
  const RegKey k = Create(kHkeyCurrentUser, u"Software\\Many");
  ASSERT_EQ(SetU32(k, u"kept", 1), kErrorSuccess);
  ASSERT_EQ(SetU32(k, u"Second", 2), kErrorSuccess);
  const std::uint32_t three = 3, four = 4;
  const char16_t ab[] = u"ab";
  const RegValueData values[] = {
      {u"New", kRegBinary, &three, 4},
      {u"SECOND", kRegSz, ab, 4},
      {u"new", kRegBinary, &four, 4},  // a name given twice keeps the later data
      {u"Empty", kRegBinary, nullptr, 0},
  };
  ASSERT_EQ(RegSetValues(k, values, 4), kErrorSuccess);
  // SECOND takes over the place and the spelling of the existing Second and changes its type and
  // data. The two spellings of New make one value, placed where the first of them stood, ahead of
  // Empty.
  EXPECT_EQ(Values(k), (std::vector<std::u16string>{u"kept", u"Second", u"New", u"Empty"}));
  EXPECT_EQ(ReadFile(hiveFile),
            "TQREG 1\n"
            "[Software]\n"
            "[Software\\Many]\n"
            "\"kept\"=hex:01,00,00,00\n"
            "\"Second\"=sz:\"ab\"\n"
            "\"New\"=hex:04,00,00,00\n"
            "\"Empty\"=hex:\n");

  // One bad value anywhere refuses the whole change before anything is written.
  const std::string before = ReadFile(hiveFile);
  // Again with its length, so that the zero is part of the name.
  const std::u16string withNul(u"a\0b", 3);
  const std::u16string tooLong(16384, u'n');
  const struct {
    const char* what;
    RegValueData bad;
    std::int32_t code;
  } refused[] = {
      {"embedded zero", {withNul, kRegBinary, &three, 4}, kErrorInvalidParameter},
      {"no data for a size", {u"x", kRegBinary, nullptr, 4}, kErrorInvalidParameter},
      {"name too long", {tooLong, kRegBinary, &three, 4}, kErrorInvalidParameter},
  };
  for (const auto& c : refused) {
    // The good value comes first: if values were written one by one, "kept" would already be 4 in
    // the file when the bad one is met.
    const RegValueData pair[] = {{u"kept", kRegBinary, &four, 4}, c.bad};
    EXPECT_EQ(RegSetValues(k, pair, 2), c.code) << c.what;
    EXPECT_EQ(ReadFile(hiveFile), before) << c.what;
  }
  EXPECT_EQ(RegSetValues(k, nullptr, 1), kErrorInvalidParameter);
  // An empty change succeeds even with a null pointer; a null pointer with a count of 1 is
  // refused.
  EXPECT_EQ(RegSetValues(k, nullptr, 0), kErrorSuccess);
  EXPECT_EQ(RegSetValues(Create(kHkeyCurrentUser, u"Software\\Many", kKeyRead), values, 1),
            kErrorAccessDenied);
  EXPECT_EQ(RegSetValues(RegKey::Null, values, 1), kErrorInvalidHandle);
  EXPECT_EQ(ReadFile(hiveFile), before);
}

// The call's own code tells whether the query as a whole ran; what became of each value is in that
// entry's result. A missing value or one over its capacity therefore doesn't stop the others.
TEST_F(Registry, QueryValuesReadsSeveralValuesAtOnce) {
  const RegKey k = Create(kHkeyCurrentUser, u"Software\\Many");
  const std::uint32_t four = 4;
  const char16_t ab[] = u"ab";
  const RegValueData set[] = {
      {u"Count", kRegBinary, &four, 4}, {u"Text", kRegSz, ab, 4}, {u"Empty", kRegBinary, nullptr, 0}};
  ASSERT_EQ(RegSetValues(k, set, 3), kErrorSuccess);

  // The largest capacity, in bytes, which accepts these values whatever their size.
  constexpr std::uint32_t kAll = 0xFFFFFFFFu;
  const struct {
    const char16_t* name;
    std::uint32_t capacity;
    std::int32_t result;
    std::uint32_t type, size;
    std::string data;
  } cases[] = {
      {u"count", 4, kErrorSuccess, kRegBinary, 4, std::string("\4\0\0\0", 4)},
      {u"Count", 3, kErrorMoreData, kRegBinary, 4, ""},  // the size, not the bytes
      {u"TEXT", kAll, kErrorSuccess, kRegSz, 4, std::string("a\0b\0", 4)},
      {u"Empty", 0, kErrorSuccess, kRegBinary, 0, ""},
      {u"Missing", kAll, kErrorFileNotFound, 0, 0, ""},
      {u"Count", kAll, kErrorSuccess, kRegBinary, 4, std::string("\4\0\0\0", 4)},  // asked twice
  };
  constexpr std::size_t kCases = sizeof cases / sizeof cases[0];
  // Fills the entries with marks that no expected answer contains, so that a field the call
  // skipped, or one it touched when it should not, shows up.
  const auto fresh = [&] {
    std::vector<RegValueQuery> q(kCases);
    for (std::size_t i = 0; i < kCases; ++i) {
      q[i].name = cases[i].name;
      q[i].capacity = cases[i].capacity;
      q[i].result = 12345;  // overwritten, or left by a call that fails
      q[i].type = 99;
      q[i].size = 99;
      q[i].data = "stale";
    }
    return q;
  };
  std::vector<RegValueQuery> q = fresh();
  ASSERT_EQ(RegQueryValues(k, q.data(), q.size()), kErrorSuccess);
  for (std::size_t i = 0; i < kCases; ++i) {
    const misc::tqstring what = misc::tqstring(cases[i].name) + u" capacity " +
                                misc::tqstring(std::to_string(cases[i].capacity).c_str());
    EXPECT_EQ(q[i].result, cases[i].result) << what;
    EXPECT_EQ(q[i].type, cases[i].type) << what;
    EXPECT_EQ(q[i].size, cases[i].size) << what;
    EXPECT_EQ(q[i].data, cases[i].data) << what;
  }

  // A failing call leaves every value as it was.
  const RegKey gone = Create(k, u"Gone");
  ASSERT_EQ(RegDeleteKey(k, u"Gone"), kErrorSuccess);
  const std::u16string withNul(u"a\0b", 3), tooLong(16384, u'n');
  const struct {
    const char* what;
    RegKey key;
    std::u16string_view name;
    std::int32_t code;
  } failing[] = {
      {"embedded zero", k, withNul, kErrorInvalidParameter},
      {"name too long", k, tooLong, kErrorInvalidParameter},
      {"no handle", RegKey::Null, u"Count", kErrorInvalidHandle},
      {"deleted key", gone, u"Count", kErrorKeyDeleted},
  };
  for (const auto& c : failing) {
    q = fresh();
    // The bad name goes last, after entries that could be answered. If the call filled entries as
    // it went along, the earlier ones would have lost their marks.
    q.back().name = c.name;
    EXPECT_EQ(RegQueryValues(c.key, q.data(), q.size()), c.code) << c.what;
    for (const RegValueQuery& v : q) {
      EXPECT_TRUE(v.result == 12345 && v.type == 99 && v.size == 99 && v.data == "stale") << c.what;
    }
  }
  EXPECT_EQ(RegQueryValues(k, nullptr, 1), kErrorInvalidParameter);
  EXPECT_EQ(RegQueryValues(k, nullptr, 0), kErrorSuccess);
  // Comes last because it destroys the hive that the checks above need.
  WriteFile(hiveFile, "garbage\n");
  q = fresh();
  EXPECT_EQ(RegQueryValues(k, q.data(), q.size()), kErrorBadDb);
}

// A FIFO, a folder or a link planted at the hive file or at its lock file
// answers the registry's I/O error and is never waited on. Reads take no
// lock, so a lock file planted that way stops changes only.
TEST_F(Registry, HiveAndLockMustBeRegularFiles) {
  enum class Plant { Fifo, Folder, LinkToDevice };
  const struct {
    const char* what;
    bool atLock;
    Plant plant;
  } cases[] = {
      {"FIFO at the hive", false, Plant::Fifo},
      {"FIFO at the lock file", true, Plant::Fifo},
      {"folder at the hive", false, Plant::Folder},
      {"folder at the lock file", true, Plant::Folder},
      {"link to a device at the hive", false, Plant::LinkToDevice},
      {"link to a device at the lock file", true, Plant::LinkToDevice},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a root of its own, as what is planted stays there and would spoil the next
    // case.
    const std::string folder = root + "/" + std::to_string(n++);
    ASSERT_TRUE(WriteNativeEnvironment("TQ_REGISTRY_ROOT", folder.c_str()));
    const RegKey k = Create(kHkeyCurrentUser, u"Software\\Planted");
    // Writing a value first makes both the hive and its lock file exist, so either can be unlinked
    // and replaced below.
    ASSERT_EQ(SetU32(k, u"v", 7), kErrorSuccess);
    const std::string path = folder + (c.atLock ? "/HKEY_CURRENT_USER.lock" : "/HKEY_CURRENT_USER.tqreg");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    switch (c.plant) {
      case Plant::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
      case Plant::Folder:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        break;
      case Plant::LinkToDevice:
        // Opening /dev/null through the link would succeed and read as empty, so the refusal has
        // to come from what the path is and not from a failed open.
        ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
        break;
    }
    struct stat before;
    // lstat looks at the link itself; stat would describe the device behind it.
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    // What the reading calls should answer: they work with a bad lock file, but not with a bad
    // hive. The changing calls fail in both cases.
    const std::int32_t read = c.atLock ? kErrorSuccess : kErrorRegistryIoFailed;
    const struct {
      const char* call;
      std::function<std::int32_t()> run;
      std::int32_t code;
    } calls[] = {
        {"RegCreateKey of the key",
         [] {
           RegKey r;
           // RegCreateKey on a key that exists changes nothing and counts as a read, so it needs
           // no lock.
           std::int32_t rc = RegCreateKey(kHkeyCurrentUser, u"Software\\Planted", kKeyRead, &r);
           RegCloseKey(r);
           return rc;
         },
         read},
        {"RegQueryValue",
         [k] {
           std::uint32_t v = 0, size = 4;
           std::int32_t rc = RegQueryValue(k, u"v", nullptr, &v, &size);
           // -1 matches none of the expected codes, so a successful read of wrong data fails the
           // comparison too.
           return rc == kErrorSuccess && v != 7 ? -1 : rc;
         },
         read},
        {"RegQueryValues",
         [k] {
           RegValueQuery q;
           q.name = u"v";
           std::int32_t rc = RegQueryValues(k, &q, 1);
           // The call's code comes first; the entry's own result has a meaning only once the call
           // succeeded.
           return rc == kErrorSuccess ? q.result : rc;
         },
         read},
        {"RegEnumValue",
         [k] {
           char16_t name[8];
           std::uint32_t len = 8;
           return RegEnumValue(k, 0, name, &len);
         },
         read},
        {"RegEnumKey",
         [k] {
           char16_t name[8];
           std::int32_t rc = RegEnumKey(k, 0, name, 8);
           // The key has no subkeys, so reaching the end at index 0 is the success here and is
           // mapped to it, to fit the shared expectation.
           return rc == kErrorNoMoreItems ? kErrorSuccess : rc;
         },
         read},
        {"RegCreateKey of a new key",
         [k] {
           RegKey r;
           std::int32_t rc = RegCreateKey(k, u"New", kKeyAllAccess, &r);
           RegCloseKey(r);
           return rc;
         },
         kErrorRegistryIoFailed},
        {"RegSetValue", [k] { return SetU32(k, u"v", 8); }, kErrorRegistryIoFailed},
        {"RegDeleteValue", [k] { return RegDeleteValue(k, u"v"); }, kErrorRegistryIoFailed},
        {"RegDeleteKey", [k] { return RegDeleteKey(k, u"Sub"); }, kErrorRegistryIoFailed},
    };
    for (const auto& call : calls) {
      // Differs from the expected codes and from the -1 above, so a call that gave no result can't
      // pass.
      std::int32_t rc = -2;
      tqtest::CallsWithoutWaitingOnFifo(std::string(c.what) + ", " + call.call, path,
                                        [&] { rc = call.run(); });
      EXPECT_EQ(rc, call.code) << call.call;
    }
    struct stat after;
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    // The same type and inode mean that the registry neither removed what was planted nor put a
    // new file in its place.
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "what was planted stays";
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

TEST_F(Registry, AChangeRemovesTemporariesOfDeadWritersOnly) {
  // A child that stays alive during the test, so its id belongs to a running process. The reaped
  // child's id below belongs to one that has ended.
  const tqtest::WaitingChild live;
  const std::string dead = std::to_string(tqtest::ReapedChildId());
  const std::string tmp = hiveFile + ".tmp.";
  // A temporary is named after the hive file, with ".tmp.", the writer's process id and a number.
  // Names that stray from this form stay: a missing or non-numeric part, a leading zero, a sign, a
  // suffix, or an id that is 0 or too large. 4294967295 is the largest 32-bit number and still
  // fits.
  const struct {
    std::string path;
    bool removed;
  } planted[] = {
      {tmp + dead + ".0", true},
      {tmp + dead + ".4294967295", true},
      {tmp + std::to_string(live.Id()) + ".0", false},
      {tmp + std::to_string(::getpid()) + ".7", false},
      {tmp + dead, false},
      {tmp + dead + ".", false},
      {tmp + dead + ".x", false},
      {tmp + dead + ".01", false},
      {tmp + "0" + dead + ".1", false},
      {tmp + dead + ".1.old", false},
      {tmp + "-" + dead + ".1", false},
      {tmp + "0.1", false},
      {tmp + "99999999999.1", false},
      {root + "/HKEY_LOCAL_MACHINE.tqreg.tmp." + dead + ".0", false},  // the other hive's lock
      {root + "/other.tqreg.tmp." + dead + ".0", false},
      {root + "/x" + "HKEY_CURRENT_USER.tqreg.tmp." + dead + ".0", false},
  };
  for (const auto& p : planted) WriteFile(p.path, "partial");
  // The folder and the link have names that fit a dead writer's temporary in full, so just their
  // file type can save them.
  const std::string folderLike = tmp + dead + ".1";
  const std::string linkLike = tmp + dead + ".2";
  ASSERT_EQ(::mkdir(folderLike.c_str(), 0700), 0);
  ASSERT_EQ(::symlink((root + "/target").c_str(), linkLike.c_str()), 0);
  WriteFile(root + "/target", "kept");

  const RegKey k = Create(kHkeyCurrentUser, u"Software\\Tmp");
  // The change that triggers the cleanup. The loop after it expects each path to exist exactly
  // when it is not marked as removed.
  ASSERT_EQ(SetU32(k, u"v", 1), kErrorSuccess);
  for (const auto& p : planted) EXPECT_EQ(fs::exists(p.path), !p.removed) << p.path;
  EXPECT_TRUE(fs::is_directory(folderLike)) << "only files are removed";
  EXPECT_TRUE(fs::is_symlink(linkLike)) << "only files are removed";
  EXPECT_EQ(ReadFile(root + "/target"), "kept");
}

// The texts are those of Windows, with the closing "\r\n" included. A code without a known text,
// such as 12345, gives an empty string and not an error.
TEST(RegistryErrorText, WindowsTexts) {
  const struct {
    std::int32_t code;
    const char16_t* text;
  } cases[] = {
      {kErrorSuccess, u"The operation completed successfully.\r\n"},
      {kErrorFileNotFound, u"The system cannot find the file specified.\r\n"},
      {kErrorPathNotFound, u"The system cannot find the path specified.\r\n"},
      {kErrorAccessDenied, u"Access is denied.\r\n"},
      {kErrorInvalidHandle, u"The handle is invalid.\r\n"},
      {kErrorInvalidParameter, u"The parameter is incorrect.\r\n"},
      {kErrorMoreData, u"More data is available.\r\n"},
      {kErrorNoMoreItems, u"No more data is available.\r\n"},
      {kErrorKeyDeleted,
       u"Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
      {12345, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(RegErrorText(c.code), c.text) << c.code;
  // Compares just the first 31 characters of this longer message.
  EXPECT_EQ(RegErrorText(kErrorRegistryIoFailed).substr(0, 31), u"An I/O operation initiated by t");
}

}  // namespace
