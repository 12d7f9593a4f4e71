#include "services/params/winreg_param_storage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "runtime/encoding.h"
#include "services/params/param_storage_exception.h"
#include "tests/services/registry_env.h"
#include "tests/support/child_process.h"
#include "tests/support/tq_test.h"
#include "tests/support/watchdog.h"

namespace {

using misc::tqLong;
using misc::tqParamStorageException;
using misc::tqstring;
using misc::tqULong;
using misc::tqWinRegParamStorage;
using tqtest::U;
namespace reg = tq::platform;

// The system's messages end in CR LF, which stays in place when the store puts them between
// brackets, so the expected texts carry it too.
const char* const kNotFound = "The system cannot find the file specified.\r\n";
const char* const kSuccess = "The operation completed successfully.\r\n";
const char* const kMoreData = "More data is available.\r\n";

std::string ReadError(const std::string& detail) { return "Couldn't read parameter value: (" + detail + ")"; }

class WinRegStore : public tqtest::FreshRegistry {
 protected:
  // Hive 0 is the current user's, 1 the local machine's. Constructing a store creates its key,
  // which stays when the store is gone; some tests build one just for that.
  std::unique_ptr<tqWinRegParamStorage> Store(const char* section = "OpenmpParams", int hive = 0,
                                              bool readOnly = false) {
    return std::make_unique<tqWinRegParamStorage>(U("TQ"), U("Plimbar"), U(section), hive, readOnly);
  }
  // The raw value as the registry holds it.
  static std::vector<unsigned char> Raw(const char16_t* path, const char16_t* name,
                                        std::uint32_t* type = nullptr,
                                        reg::RegKey hive = reg::kHkeyCurrentUser) {
    reg::RegKey k;
    // Creates the key when it does not exist, so a path without a key gives an empty result like a
    // missing value does.
    EXPECT_EQ(reg::RegCreateKey(hive, path, reg::kKeyRead, &k), 0);
    std::uint32_t size = 0, t = 0;
    std::vector<unsigned char> out;
    // The first query passes no buffer and gets type and size, the second fetches the bytes. For a
    // missing value the result stays empty and the type 0.
    if (reg::RegQueryValue(k, name, &t, nullptr, &size) == 0) {
      out.resize(size);
      reg::RegQueryValue(k, name, &t, out.data(), &size);
    }
    reg::RegCloseKey(k);
    if (type) *type = t;
    return out;
  }
  // Goes past the store to plant values that it would not write itself, such as a wrong type or a
  // count that does not fit. It writes below kPath, the key of a Store() with default arguments.
  static void SetRaw(const char16_t* name, std::uint32_t type, const void* data, std::uint32_t size) {
    reg::RegKey k;
    ASSERT_EQ(reg::RegCreateKey(reg::kHkeyCurrentUser, kPath, reg::kKeyAllAccess, &k), 0);
    ASSERT_EQ(reg::RegSetValue(k, name, type, data, size), 0);
    reg::RegCloseKey(k);
  }
  static constexpr const char16_t* kPath = u"Software\\TQ\\Plimbar\\OpenmpParams";
};

TEST_F(WinRegStore, ThreadCountIsFourLittleEndianBytes) {
  auto s = Store();
  s->WriteParam(U("ThreadCount"), tqULong{8});
  std::uint32_t type = 0;
  EXPECT_EQ(Raw(kPath, u"ThreadCount", &type), (std::vector<unsigned char>{8, 0, 0, 0}));
  EXPECT_EQ(type, reg::kRegBinary);
  EXPECT_EQ(s->ReadULongParam(U("ThreadCount")), tqULong{8});
}

// Each type stores exactly its width and reads back through both reads.
TEST_F(WinRegStore, EveryTypeStoresItsWidth) {
  auto s = Store();
  std::size_t count = 0;
  // Reads the value back twice, by the throwing read and by the one with a default. The default
  // T{} is zero or false and differs from the values passed in below, so a read that fell back to
  // it would be noticed.
  auto check = [&](const char* name, auto value, std::size_t width) {
    using T = decltype(value);
    const tqstring n = U(name);
    s->WriteParam(n, value);
    EXPECT_EQ(Raw(kPath, n.c_str()).size(), width) << name;
    EXPECT_EQ(misc::detail::tqParamRead<T>::Call(*s, n), value) << name;
    EXPECT_EQ(s->ReadParam(n, T{}), value) << name;
    ++count;
  };
  check("bool", true, 1);
  check("float", 0.1f, 4);
  check("double", -1e300, 8);
  check("int", -5, 4);
  check("uint", 4000000000u, 4);
  // -(2^40) needs more than 32 bits, so a value cut to four bytes would not come back the same.
  check("int64", -(std::int64_t{1} << 40), 8);
  check("uint64", ~std::uint64_t{0}, 8);
  // Four bytes, as a long has on Windows, even where the platform's own long takes eight.
  check("long", tqLong{-7}, 4);
  check("ulong", tqULong{0xFFFFFFFFu}, 4);
  check("short", short{-300}, 2);
  check("ushort", static_cast<unsigned short>(65535), 2);
  check("char", char{-100}, 1);
  check("uchar", static_cast<unsigned char>(200), 1);
  EXPECT_EQ(count, 13u);  // and the text below

  s->WriteParam(U("Path"), U("abc"));
  // The count is in units, not bytes: "abc" has 3, and its units take 6 bytes with no zero at the
  // end.
  EXPECT_EQ(Raw(kPath, u"Pathwrps_string_length"), (std::vector<unsigned char>{3, 0, 0, 0}));
  EXPECT_EQ(Raw(kPath, u"Path"), (std::vector<unsigned char>{0x61, 0, 0x62, 0, 0x63, 0}));
  EXPECT_EQ(s->ReadStringParam(U("Path")), U("abc"));
  s->WriteParam(U("Empty"), tqstring());
  EXPECT_EQ(Raw(kPath, u"Emptywrps_string_length"), (std::vector<unsigned char>{0, 0, 0, 0}));
  EXPECT_EQ(s->ReadStringParam(U("Empty")), tqstring());
  // An empty text is a stored value and not a missing one, so the default is not used.
  EXPECT_EQ(s->ReadParam(U("Empty"), U("dflt")), tqstring());
  // A pointer converts to bool more readily than to a string class, so without an overload for
  // literals this would store the single byte of a bool.
  s->WriteParam(U("Literal"), u"not a bool");
  EXPECT_EQ(s->ReadParam(U("Literal"), u"x"), U("not a bool"));
}

TEST_F(WinRegStore, MissingAndMismatchedValues) {
  auto s = Store();
  EXPECT_TQ_THROW(s->ReadBoolParam(U("Missing")), tqParamStorageException, 0,
                  ReadError(std::string("Couldn't read registry value:Missing [") + kNotFound + "]."));
  EXPECT_EQ(s->ReadParam(U("Missing"), true), true);

  s->WriteParam(U("Four"), 4);
  // Four stored bytes fit into the eight asked for, so the registry call succeeds and the store's
  // own length check refuses the value. That is why the text names a successful operation.
  EXPECT_TQ_THROW(s->ReadInt64Param(U("Four")), tqParamStorageException, 0,
                  ReadError(std::string("Parameter type/length mismatch:Four [") + kSuccess + "]."));
  EXPECT_EQ(s->ReadParam(U("Four"), std::int64_t{9}), 9);

  s->WriteParam(U("Eight"), std::int64_t{4});
  // The other way round, eight bytes do not fit into four, so the registry call itself fails.
  EXPECT_TQ_THROW(s->ReadIntParam(U("Eight")), tqParamStorageException, 0,
                  ReadError(std::string("Couldn't read registry value:Eight [") + kMoreData + "]."));

  const std::uint32_t dw = 1;
  // The length is right for an int and the type is wrong, so the type has to be checked as well.
  // Read as a bool, the same value fails earlier, on its size.
  SetRaw(u"Dword", reg::kRegDword, &dw, 4);
  EXPECT_TQ_THROW(s->ReadIntParam(U("Dword")), tqParamStorageException, 0,
                  ReadError(std::string("Parameter type/length mismatch:Dword [") + kSuccess + "]."));
  EXPECT_TQ_THROW(s->ReadBoolParam(U("Dword")), tqParamStorageException, 0,
                  ReadError(std::string("Couldn't read registry value:Dword [") + kMoreData + "]."));
  EXPECT_EQ(s->ReadParam(U("Dword"), 5), 5);

  // The checks above compare code and text; the error type has to be taken from the exception
  // itself.
  try {
    s->ReadIntParam(U("Missing"));
  } catch (const tqParamStorageException& e) {
    EXPECT_EQ(e.GetErrorType(), tqParamStorageException::ReadError);
  }
}

TEST_F(WinRegStore, BoolReadsAnyNonZeroByteAsTrue) {
  auto s = Store();
  // A bool must hold 0 or 1, so the stored 2 has to be converted and not copied into one.
  const unsigned char two = 2;
  SetRaw(u"Flag", reg::kRegBinary, &two, 1);
  EXPECT_TRUE(s->ReadBoolParam(U("Flag")));
  EXPECT_TRUE(s->ReadParam(U("Flag"), false));
}

TEST_F(WinRegStore, TextReadsCheckTheStoredForm) {
  auto s = Store();
  // Four units in 8 bytes agree with the count of 4, so the read succeeds, but the text ends at
  // the zero and gives "ab".
  const char16_t units[] = {u'a', u'b', 0, u'c'};
  const std::uint32_t four = 4;
  SetRaw(u"Zerowrps_string_length", reg::kRegBinary, &four, 4);
  SetRaw(u"Zero", reg::kRegBinary, units, 8);
  EXPECT_EQ(s->ReadStringParam(U("Zero")), U("ab"));

  const auto stringError = [](const char* name, const char* text) {
    return ReadError(std::string("Couldn't read string parameter:") + name + " [" + text + "].");
  };
  // A count that promises gigabytes is checked against the stored bytes
  // before anything is allocated.
  const std::uint32_t huge = 0x7FFFFFFFu;
  SetRaw(u"Hugewrps_string_length", reg::kRegBinary, &huge, 4);
  SetRaw(u"Huge", reg::kRegBinary, units, 8);
  EXPECT_TQ_THROW(s->ReadStringParam(U("Huge")), tqParamStorageException, 0, stringError("Huge", kSuccess));
  EXPECT_EQ(s->ReadParam(U("Huge"), U("d")), U("d"));
  // Twice 0x80000000 is 2^32, which wraps to 0 in 32 bits and would then agree with the empty
  // value stored below. The count has to be refused before it is doubled.
  const std::uint32_t beyond = 0x80000000u;
  SetRaw(u"Beyondwrps_string_length", reg::kRegBinary, &beyond, 4);
  SetRaw(u"Beyond", reg::kRegBinary, nullptr, 0);
  EXPECT_TQ_THROW(s->ReadStringParam(U("Beyond")), tqParamStorageException, 0,
                  stringError("Beyond", kSuccess));

  // A count without units. The message is the same as for a text with neither part, tested next.
  SetRaw(u"Lonewrps_string_length", reg::kRegBinary, &four, 4);
  EXPECT_TQ_THROW(s->ReadStringParam(U("Lone")), tqParamStorageException, 0, stringError("Lone", kNotFound));
  EXPECT_EQ(s->ReadParam(U("Lone"), U("d")), U("d"));
  EXPECT_TQ_THROW(s->ReadStringParam(U("None")), tqParamStorageException, 0, stringError("None", kNotFound));

  // The units have the right length here, but their type is that of a registry string and not
  // binary.
  SetRaw(u"Sz", reg::kRegSz, units, 8);
  SetRaw(u"Szwrps_string_length", reg::kRegBinary, &four, 4);
  EXPECT_TQ_THROW(s->ReadStringParam(U("Sz")), tqParamStorageException, 0, stringError("Sz", kSuccess));

  // The largest count that fits: 2 * 0x7FFFFFFF = 4294967294, one less than the 32-bit maximum.
  EXPECT_TRUE(misc::detail::TextFitsRegistry(0x7FFFFFFFu));
  EXPECT_FALSE(misc::detail::TextFitsRegistry(0x80000000u)) << "2n would not fit the 32-bit size";
}

TEST_F(WinRegStore, BinaryValues) {
  auto s = Store();
  // The zero in the middle shows that the length comes from the registry and not from a
  // terminator.
  const unsigned char bytes[] = {1, 2, 3, 0, 255};
  s->WriteBinaryParam(U("Blob"), bytes, 5);
  unsigned char* buffer = nullptr;
  ASSERT_EQ(s->ReadBinaryParam(U("Blob"), buffer), 5u);
  EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 5), std::vector<unsigned char>(bytes, bytes + 5));
  // The read allocates the buffer and the caller owns it, so it is freed here with delete[].
  delete[] buffer;

  // Cleared because it still points to freed memory, and the checks below need to see that a
  // failed read leaves it null.
  buffer = nullptr;
  EXPECT_TQ_THROW(s->ReadBinaryParam(U("Nope"), buffer), tqParamStorageException, 0,
                  ReadError(std::string("Couldn't read binary parameter:Nope [") + kNotFound + "]."));
  EXPECT_EQ(buffer, nullptr) << "no buffer is handed over on failure";
  const std::uint32_t dw = 1;
  SetRaw(u"Dword", reg::kRegDword, &dw, 4);
  EXPECT_TQ_THROW(s->ReadBinaryParam(U("Dword"), buffer), tqParamStorageException, 0,
                  ReadError(std::string("Parameter type/length mismatch:Dword [") + kSuccess + "]."));
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(WinRegStore, EnumerateAndDelete) {
  auto s = Store("Enum");
  EXPECT_TRUE(s->EnumerateSections().empty());
  Store("Enum\\A");
  // Creates B on the way to Deep. The list holds direct children, so B is in it and Deep is not.
  Store("Enum\\B\\Deep");
  const misc::tqParamList sections = s->EnumerateSections();
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections.front(), std::make_pair(U("A"), tqstring()));
  EXPECT_EQ(sections.back(), std::make_pair(U("B"), tqstring()));

  s->WriteParam(U("Text"), U("t"));
  s->WriteParam(U("Count"), 1);
  std::vector<tqstring> params;
  for (const auto& p : s->EnumerateParams()) params.push_back(p.first);
  // Sorted first, so the test does not depend on the order in which the registry lists values.
  std::sort(params.begin(), params.end());
  // Three names for two parameters, because the count that belongs to the text is listed as a
  // value of its own.
  EXPECT_EQ(params, (std::vector<tqstring>{U("Count"), U("Text"), U("Textwrps_string_length")}));

  // B still has Deep below it and cannot be deleted; A has no sections and can.
  EXPECT_TQ_THROW(s->DeleteSection(U("B")), tqParamStorageException, 0,
                  "Couldn't delete parameter/section from the parameter storage: (Access is denied.\r\n)");
  s->DeleteSection(U("A"));
  EXPECT_EQ(s->EnumerateSections().size(), 1u);
  s->DeleteParam(U("Count"));
  // Deleting a parameter that is already gone is an error and does not pass silently.
  EXPECT_TQ_THROW(
      s->DeleteParam(U("Count")), tqParamStorageException, 0,
      std::string("Couldn't delete parameter/section from the parameter storage: (") + kNotFound + ")");
}

TEST_F(WinRegStore, EnumerationOfAFailedKeyThrows) {
  auto s = Store("Gone");
  reg::RegKey plimbar;
  ASSERT_EQ(reg::RegCreateKey(reg::kHkeyCurrentUser, u"Software\\TQ\\Plimbar", reg::kKeyAllAccess, &plimbar),
            0);
  // Deletes the key through another handle while the store still holds its own. The store's handle
  // stays open but is dead, and both enumerations must report that instead of giving an empty
  // list.
  ASSERT_EQ(reg::RegDeleteKey(plimbar, u"Gone"), 0);
  reg::RegCloseKey(plimbar);
  const std::string deleted =
      "Illegal operation attempted on a registry key that has been marked for deletion.\r\n";
  EXPECT_TQ_THROW(
      s->EnumerateSections(), tqParamStorageException, 0,
      ReadError("Couldn't enumerate registry key:Software\\TQ\\Plimbar\\Gone [" + deleted + "]."));
  EXPECT_TQ_THROW(
      s->EnumerateParams(), tqParamStorageException, 0,
      ReadError("Couldn't enumerate registry key:Software\\TQ\\Plimbar\\Gone [" + deleted + "]."));
}

TEST_F(WinRegStore, RenamingMovesTheStoreAndAFailureLeavesNoKey) {
  auto s = Store("First");
  s->SetSectionName(U("Second"));
  s->WriteParam(U("v"), 1);
  EXPECT_EQ(Raw(u"Software\\TQ\\Plimbar\\Second", u"v").size(), 4u);
  EXPECT_TRUE(Raw(u"Software\\TQ\\Plimbar\\First", u"v").empty());

  // Built with an explicit length of 8, since the zero inside the name would otherwise end it
  // after "Bad". The expected message below needs the same care.
  const tqstring cut(std::u16string(u"Bad\0Name", 8));
  const std::string invalid = "The parameter is incorrect.\r\n";
  EXPECT_TQ_THROW(s->SetSectionName(cut), tqParamStorageException, 0,
                  "Couldn't open parameter storage: (Couldn't open registry for the key: HKEY_CURRENT_USER\\"
                  "Software\\TQ\\Plimbar\\" +
                      std::string("Bad\0Name", 8) + " [" + invalid + "].)");
  // After the failed move the store has the new name but no open key: it does not fall back to
  // Second. Reads with a default return that default, and the others report an invalid handle.
  EXPECT_EQ(s->GetSectionName(), cut);
  EXPECT_EQ(s->ReadParam(U("v"), 7), 7);
  EXPECT_EQ(s->ReadParam(U("t"), U("d")), U("d"));
  EXPECT_TQ_THROW(s->ReadStringParam(U("t")), tqParamStorageException, 0,
                  ReadError("Couldn't read string parameter:t [The handle is invalid.\r\n]."));
  EXPECT_THROW(s->EnumerateSections(), tqParamStorageException);
}

TEST_F(WinRegStore, HivesAndReadOnlyStores) {
  auto rw = Store("Machine", 1, false);
  rw->WriteParam(U("v"), 3);
  // Opened while the writing store is still there. Reading works, and the refusal comes with the
  // write and not with the opening.
  auto ro = Store("Machine", 1, true);
  EXPECT_EQ(ro->ReadIntParam(U("v")), 3);
  EXPECT_TQ_THROW(
      ro->WriteParam(U("v"), 4), tqParamStorageException, 0,
      "Couldn't write parameter value: (Couldn't write registry value:v [Access is denied.\r\n].)");
  EXPECT_TQ_THROW(
      ro->WriteParam(U("t"), U("x")), tqParamStorageException, 0,
      "Couldn't write parameter value: (Couldn't write string parameter:t [Access is denied.\r\n].)");
  EXPECT_EQ(Raw(u"Software\\TQ\\Plimbar\\Machine", u"v", nullptr, reg::kHkeyLocalMachine).size(), 4u);
  EXPECT_TRUE(Raw(u"Software\\TQ\\Plimbar\\Machine", u"v").empty()) << "not in HKEY_CURRENT_USER";

  // A hive number other than 0 and 1, here 7, ends up under the current user.
  auto seven = Store("Seven", 7, false);
  seven->WriteParam(U("v"), 1);
  EXPECT_EQ(Raw(u"Software\\TQ\\Plimbar\\Seven", u"v").size(), 4u);
  EXPECT_FALSE(seven->GetStorageFlag());
}

TEST_F(WinRegStore, CorruptHiveFailsTheConstructor) {
  { std::ofstream(registryRoot + "/HKEY_CURRENT_USER.tqreg") << "garbage\n"; }
  // The damaged hive file was written before a store existed in this test, so the first opening
  // meets it, and the error has to come from the constructor.
  EXPECT_TQ_THROW(Store("Caching"), tqParamStorageException, 0,
                  "Couldn't open parameter storage: (Couldn't open registry for the key: HKEY_CURRENT_USER\\"
                  "Software\\TQ\\Plimbar\\Caching [The configuration registry database is corrupt.\r\n].)");
}

// Another process rewrites a value again and again, between two stored forms
// of different sizes; every read here finds one of the two, whole.
TEST_F(WinRegStore, ReadsWhileAnotherProcessRewritesFindAWholeValue) {
  const tqstring shortText = U("short"), longText = U("a text of another length, and longer");
  const std::vector<unsigned char> shortBlob(3, 1), longBlob(50, 2);
  const tqstring dflt = U("default");
  const auto text = [&](unsigned long i) { return i % 2 ? longText : shortText; };
  const auto blob = [&](unsigned long i) { return i % 2 ? longBlob : shortBlob; };
  const auto which = [&](const auto& got, const auto& first, const auto& second) {
    return got == first ? 1 : got == second ? 2 : 0;
  };
  const struct {
    const char* what;
    std::function<void(tqWinRegParamStorage&, unsigned long)> write;
    // 1 or 2 for the form found, 0 for anything else (described in what).
    std::function<int(tqWinRegParamStorage&, std::string&)> read;
  } cases[] = {
      {"ReadParam of a text",
       [&](tqWinRegParamStorage& s, unsigned long i) { s.WriteParam(U("T"), text(i)); },
       [&](tqWinRegParamStorage& s, std::string& what) {
         const tqstring got = s.ReadParam(U("T"), dflt);
         what = misc::to_utf8(got);
         return which(got, shortText, longText);
       }},
      {"ReadStringParam", [&](tqWinRegParamStorage& s, unsigned long i) { s.WriteParam(U("T"), text(i)); },
       [&](tqWinRegParamStorage& s, std::string& what) {
         try {
           const tqstring got = s.ReadStringParam(U("T"));
           what = misc::to_utf8(got);
           return which(got, shortText, longText);
         } catch (const tqParamStorageException& e) {
           what = misc::to_utf8(tqstring(e.GetErrorMessage()));
           return 0;
         }
       }},
      {"ReadBinaryParam",
       [&](tqWinRegParamStorage& s, unsigned long i) {
         const std::vector<unsigned char> b = blob(i);
         s.WriteBinaryParam(U("B"), b.data(), static_cast<std::uint32_t>(b.size()));
       },
       [&](tqWinRegParamStorage& s, std::string& what) {
         unsigned char* buffer = nullptr;
         try {
           const std::uint32_t n = s.ReadBinaryParam(U("B"), buffer);
           const std::vector<unsigned char> got(buffer, buffer + n);
           delete[] buffer;
           what = std::to_string(n) + " bytes";
           return which(got, shortBlob, longBlob);
         } catch (const tqParamStorageException& e) {
           delete[] buffer;
           what = misc::to_utf8(tqstring(e.GetErrorMessage()));
           return 0;
         }
       }},
  };
  // A hive of some size takes a while to load, which widens any gap between
  // two loads of one read.
  auto s = Store("Race");
  for (int i = 0; i < 600; ++i) s->WriteParam(U(("pad" + std::to_string(i)).c_str()), i);

  constexpr int kReads = 150, kAtMost = 20 * kReads;
  for (const auto& c : cases) {
    c.write(*s, 0);
    tqtest::RepeatingChild writer([&](unsigned long i) { c.write(*s, i + 1); });
    int reads = 0, bad = 0, seen[3] = {};
    std::string first;
    // Until both forms were seen, so that the writer was at work meanwhile.
    while (reads < kAtMost && (reads < kReads || seen[1] == 0 || seen[2] == 0)) {
      std::string what;
      const int form = c.read(*s, what);
      ++reads;
      ++seen[form];
      if (form == 0 && bad++ == 0) first = what;
    }
    const unsigned long writes = writer.Stop();
    EXPECT_EQ(bad, 0) << c.what << ": " << bad << " of " << reads << " reads found neither form, the first \""
                      << first << "\"";
    EXPECT_TRUE(seen[1] > 0 && seen[2] > 0)
        << c.what << ": " << writes << " writes, yet " << reads << " reads saw one form only";
  }
}

// A FIFO planted at the hive file or at its lock file is refused with the
// registry's I/O error, and no operation waits on it; reads take no lock, so a
// planted lock file stops changes only.
TEST_F(WinRegStore, PlantedFifoFailsOperationsWithoutWaiting) {
  const std::string io = misc::to_utf8(tqstring(reg::RegErrorText(reg::kErrorRegistryIoFailed)));
  const auto openError = [&](const char* section) {
    return "Couldn't open parameter storage: (Couldn't open registry for the key: HKEY_CURRENT_USER\\"
           "Software\\TQ\\Plimbar\\" +
           std::string(section) + " [" + io + "].)";
  };
  const auto writeError = [&](const char* prefix, const char* name) {
    return "Couldn't write parameter value: (" + std::string(prefix) + name + " [" + io + "].)";
  };
  for (const bool atLock : {false, true}) {
    SCOPED_TRACE(atLock ? "FIFO at the lock file" : "FIFO at the hive");
    const std::string folder = registryRoot + (atLock ? "/lock" : "/hive");
    ASSERT_TRUE(tq::platform::WriteNativeEnvironment("TQ_REGISTRY_ROOT", folder.c_str()));
    auto s = Store("Planted");
    s->WriteParam(U("v"), 7);
    s->WriteParam(U("t"), U("text"));
    const std::string fifo = folder + (atLock ? "/HKEY_CURRENT_USER.lock" : "/HKEY_CURRENT_USER.tqreg");
    ASSERT_EQ(::unlink(fifo.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto noWait = [&](const char* what, const std::function<void()>& call) {
      tqtest::CallsWithoutWaitingOnFifo(what, fifo, call);
    };

    noWait("constructor, new key",
           [&] { EXPECT_TQ_THROW(Store("New"), tqParamStorageException, 0, openError("New")); });
    if (atLock) {
      noWait("constructor", [&] { EXPECT_NE(Store("Planted"), nullptr); });
      noWait("ReadParam", [&] { EXPECT_EQ(s->ReadParam(U("v"), 5), 7); });
      noWait("ReadIntParam", [&] { EXPECT_EQ(s->ReadIntParam(U("v")), 7); });
      noWait("ReadParam, text", [&] { EXPECT_EQ(s->ReadParam(U("t"), U("d")), U("text")); });
      noWait("ReadStringParam", [&] { EXPECT_EQ(s->ReadStringParam(U("t")), U("text")); });
      noWait("WriteParam", [&] {
        EXPECT_TQ_THROW(s->WriteParam(U("v"), 8), tqParamStorageException, 0,
                        writeError("Couldn't write registry value:", "v"));
      });
      noWait("WriteParam, text", [&] {
        EXPECT_TQ_THROW(s->WriteParam(U("t"), U("x")), tqParamStorageException, 0,
                        writeError("Couldn't write string parameter:", "t"));
      });
    } else {
      noWait("constructor",
             [&] { EXPECT_TQ_THROW(Store("Planted"), tqParamStorageException, 0, openError("Planted")); });
      // The text reads first: they use the key as last opened, and a failed
      // reopening leaves none.
      noWait("ReadParam, text", [&] { EXPECT_EQ(s->ReadParam(U("t"), U("d")), U("d")); });
      noWait("ReadStringParam", [&] {
        EXPECT_TQ_THROW(s->ReadStringParam(U("t")), tqParamStorageException, 0,
                        ReadError("Couldn't read string parameter:t [" + io + "]."));
      });
      noWait("ReadParam", [&] { EXPECT_EQ(s->ReadParam(U("v"), 5), 5); });
      noWait("ReadIntParam", [&] {
        EXPECT_TQ_THROW(s->ReadIntParam(U("v")), tqParamStorageException, 0, openError("Planted"));
      });
      noWait("WriteParam", [&] {
        EXPECT_TQ_THROW(s->WriteParam(U("v"), 8), tqParamStorageException, 0, openError("Planted"));
      });
      noWait("WriteParam, text", [&] {
        EXPECT_TQ_THROW(s->WriteParam(U("t"), U("x")), tqParamStorageException, 0, openError("Planted"));
      });
    }
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays as it was";
  }
}

// Temporary hive files in the registry folder.
int CountTemporaries(const std::string& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    n += e.path().filename().string().find(".tmp.") != std::string::npos;
  }
  return n;
}

// A writer killed at any point of rewriting a text leaves the earlier text or
// a new one, never a count that disagrees with the units; the next change
// clears the temporary files of the writers that died.
TEST_F(WinRegStore, KilledTextWriterLeavesAWholeText) {
  auto s = Store("Killed");
  const tqstring name = U("Text");
  // The last text known to be whole. A later round may find it again if the writer was killed
  // before it finished a change.
  tqstring earlier = U("start");
  s->WriteParam(name, earlier);

  // Kill points spread over a few rewrites, measured on this machine.
  const auto t0 = std::chrono::steady_clock::now();
  // Ten rewrites give an average time for one, so the kill delays fit both slow and fast machines.
  for (int i = 0; i < 10; ++i) s->WriteParam(name, earlier);
  const auto perWrite =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0) / 10;
  // A new seed for each run tries other moments; the trace prints it so that a failed run can be
  // repeated with the same delays.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // From 0 to about three rewrites. At 200 microseconds for one write the range is 0 to 601.
  std::uniform_int_distribution<long> delay(0, 3 * perWrite.count() + 1);

  constexpr int kRounds = 120;
  int leftBehind = 0;
  for (int round = 0; round < kRounds; ++round) {
    int started[2];
    // The child sends a byte through the pipe just before it starts to write, so the delay is
    // counted from there and not from the fork.
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Texts of changing length, so a count from one write and units from
      // another never agree.
      try {
        ::close(started[0]);
        const char go = 1;
        // The child leaves through _exit, so it does not run the parent's exit handlers or go on
        // with the test as a second copy.
        if (::write(started[1], &go, 1) != 1) ::_exit(2);
        for (unsigned i = 0;; ++i) {
          // In round 3 the texts run r3.0, r3.1x, r3.2xx and so on, with up to six x before the
          // length drops again.
          const std::string text =
              "r" + std::to_string(round) + "." + std::to_string(i) + std::string(i % 7, 'x');
          s->WriteParam(name, U(text.c_str()));
        }
      } catch (...) {
        ::_exit(1);
      }
    }
    ::close(started[1]);
    char go = 0;
    // Waits for the child's byte. The parent has closed its own writing end, so if the child dies
    // first the read returns 0 instead of blocking forever.
    const bool ran = ::read(started[0], &go, 1) == 1;
    ::close(started[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Reaped before the store is read, so no write is still under way. The result of the pipe is
    // checked after this, because a return before the kill would leave the writer running.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(ran);
    // A child that stopped by itself, with code 1 or 2, was not ended by a signal, so a failing
    // writer is told apart from a killed one.
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer failed, status " << status;

    // "default" is neither the earlier text nor one with this round's prefix, so a lost or
    // inconsistent text fails the check below.
    const tqstring now = s->ReadParam(name, U("default"));
    const std::string prefix = "r" + std::to_string(round) + ".";
    ASSERT_TRUE(now == earlier || now.find(U(prefix.c_str())) == 0)
        << "round " << round << ": read \"" << now << "\", earlier \"" << earlier << "\"";
    // The strict read has no default to hide behind and throws if count and units disagree.
    EXPECT_EQ(s->ReadStringParam(name), now) << "round " << round;
    earlier = now;
    // Kept for the message at the end; how many files remain depends on where the kills fell, so
    // the number itself is not checked.
    leftBehind = std::max(leftBehind, CountTemporaries(registryRoot));
  }
  // One undisturbed write after the kills has to succeed and to clear what the dead writers left.
  s->WriteParam(name, U("last"));
  EXPECT_EQ(s->ReadStringParam(name), U("last"));
  EXPECT_EQ(CountTemporaries(registryRoot), 0) << "at most " << leftBehind << " were left between rounds";
}

}  // namespace
