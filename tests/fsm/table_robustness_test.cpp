// The table files carry no signature or checksum: every loader must turn any
// damaged or cut-off input into its one exception, leaving the object empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <sstream>

#include "fsm/fsm_specification.h"
#include "fsm/optimized_output_fsm_specification.h"
#include "fsm/output_fsm_specification.h"
#include "runtime/exception.h"
#include "tests/fsm/fsm_fixtures.h"
#include "tests/support/tq_test.h"

using namespace fsmtest;

namespace {

using Table16 =
    misc::tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char, 16>;

// Common ending of the loaders' messages. CheckDamaged and the names check compare only this part;
// the other tests put the function name in front through Message.
const char kMalformed[] = ": malformed or truncated table";

std::string Message(const char* function) { return std::string(function) + kMalformed; }

// Feeds bytes through a C file.
template <class F>
void WithFile(const std::string& bytes, F&& f) {
  // ASSERT_NE needs a function returning void, which is why results leave through what f captures.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Written by length, because the images contain zero bytes.
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Switching a stream from writing to reading needs a reposition in between, and the loader has
  // to start at the first byte.
  std::rewind(file);
  f(file);
  std::fclose(file);
}

struct Loader {
  const char* what;
  // The function named in the expected message, which need not be the one called: the chunked
  // entries expect the name of the full table's loader.
  const char* function;
  // The complete, valid input for this loader. It must end exactly where the loader stops reading,
  // or cutting its last bytes would go unnoticed and the truncation test would fail.
  std::function<std::string()> image;
  // Loads bytes into a fresh object; answers whether it was left empty on a throw.
  std::function<void(const std::string&, bool& emptyAfter)> load;
};

template <class T>
bool IsEmptySpec(const T& s) {
  return s == T();
}

// Except for the last, each entry fills its object from the word table first, so content surviving
// a failed load shows up. The check sits in a catch block that rethrows: the object is destroyed
// when the exception leaves the lambda, so this is the last moment to look at it. The flag is
// written only on a throw.
std::vector<Loader> Loaders() {
  std::vector<Loader> v;
  v.push_back({"plain, stream", "misc::tqOutputFSMSpecification::Load", [] { return PlainWordTable(); },
               [](const std::string& b, bool& empty) {
                 OutSpec s = ExpectedWordTable();
                 std::istringstream in(b);
                 try {
                   s.Load(in);
                 } catch (...) {
                   empty = IsEmptySpec(s);
                   throw;
                 }
               }});
  v.push_back({"plain, C file", "misc::tqOutputFSMSpecification::Load", [] { return PlainWordTable(); },
               [](const std::string& b, bool& empty) {
                 OutSpec s = ExpectedWordTable();
                 WithFile(b, [&](std::FILE* f) {
                   try {
                     s.Load(f);
                   } catch (...) {
                     empty = IsEmptySpec(s);
                     throw;
                   }
                 });
               }});
  v.push_back({"plain base, stream", "misc::tqFSMSpecification::Load", [] { return PlainWordTable(false); },
               [](const std::string& b, bool& empty) {
                 // Assigning the output table to the base type keeps only the base part, which is
                 // what this loader fills.
                 Spec s = ExpectedWordTable();
                 std::istringstream in(b);
                 try {
                   s.Load(in);
                 } catch (...) {
                   empty = IsEmptySpec(s);
                   throw;
                 }
               }});
  v.push_back({"compressed, stream", "misc::tqOutputFSMSpecification::LoadCompressed",
               [] { return CompressedWordTable(); },
               [](const std::string& b, bool& empty) {
                 OutSpec s = ExpectedWordTable();
                 std::istringstream in(b);
                 try {
                   s.LoadCompressed(in);
                 } catch (...) {
                   empty = IsEmptySpec(s);
                   throw;
                 }
               }});
  v.push_back({"compressed, C file", "misc::tqOutputFSMSpecification::LoadCompressed",
               [] { return CompressedWordTable(); },
               [](const std::string& b, bool& empty) {
                 OutSpec s = ExpectedWordTable();
                 WithFile(b, [&](std::FILE* f) {
                   try {
                     s.LoadCompressed(f);
                   } catch (...) {
                     empty = IsEmptySpec(s);
                     throw;
                   }
                 });
               }});
  // The base reads the 77 bytes of the table part only.
  v.push_back({"compressed base, C file", "misc::tqFSMSpecification::LoadCompressed",
               [] { return CompressedWordTable().substr(0, 77); },
               [](const std::string& b, bool& empty) {
                 Spec s = ExpectedWordTable();
                 // The class list is a second result of this loader, so it has to be empty after a
                 // failure too.
                 Spec::ClassList classes;
                 WithFile(b, [&](std::FILE* f) {
                   try {
                     s.LoadCompressed(f, classes);
                   } catch (...) {
                     empty = IsEmptySpec(s) && classes.empty();
                     throw;
                   }
                 });
               }});
  v.push_back({"chunked, plain", "misc::tqOutputFSMSpecification::Load", [] { return PlainWordTable(); },
               [](const std::string& b, bool& empty) {
                 Table16 t{ExpectedWordTable()};
                 std::istringstream in(b);
                 try {
                   t.Load(in);
                 } catch (...) {
                   // Compared with a default table, which still holds the reserved empty sequence.
                   empty = t == Table16();
                   throw;
                 }
               }});
  v.push_back({"chunked, compressed", "misc::tqOutputFSMSpecification::LoadCompressed",
               [] { return CompressedWordTable(); },
               [](const std::string& b, bool& empty) {
                 Table16 t{ExpectedWordTable()};
                 std::istringstream in(b);
                 try {
                   t.LoadCompressed(in);
                 } catch (...) {
                   empty = t == Table16();
                   throw;
                 }
               }});
  v.push_back({"names, stream", "misc::tqFSMSpecification::LoadNames", [] { return WordNamesFile(); },
               [](const std::string& b, bool& empty) {
                 OutSpec s = ExpectedWordTable();
                 std::istringstream in(b);
                 try {
                   s.LoadNames(in);
                 } catch (...) {
                   // Only the names go; the tables stay usable.
                   OutSpec expected = ExpectedWordTable();
                   // Here "empty" means the word table without its names: cells and outputs must
                   // be unchanged after a failed names load.
                   expected.stateNames.clear();
                   expected.inputNames.clear();
                   empty = s == expected;
                   throw;
                 }
               }});
  v.push_back({"names, C file", "misc::tqFSMSpecification::LoadNames", [] { return WordNamesFile(); },
               [](const std::string& b, bool& empty) {
                 // This entry starts from an empty object, so it shows only that names read before
                 // the cut do not stay behind.
                 Spec s;
                 WithFile(b, [&](std::FILE* f) {
                   try {
                     s.LoadNames(f);
                   } catch (...) {
                     empty = s.stateNames.empty() && s.inputNames.empty();
                     throw;
                   }
                 });
               }});
  return v;
}

}  // namespace

TEST(TableRobustness, EveryTruncationThrowsAndLeavesTheObjectEmpty) {
  for (const Loader& l : Loaders()) {
    const std::string full = l.image();
    bool empty = false;
    // An exception here ends the test, which proves the image valid before any cut is tried.
    l.load(full, empty);  // the whole file loads
    for (std::size_t len = 0; len < full.size(); ++len) {
      // Reset for each length, since the previous round left it true.
      empty = false;
      bool thrown = false;
      try {
        l.load(full.substr(0, len), empty);
      } catch (const misc::tqException& e) {
        thrown = true;
        ASSERT_EQ(e.GetErrorCode(), 0) << l.what << " at length " << len;
        ASSERT_EQ(e.GetErrorMessage(), tqtest::U(Message(l.function).c_str()))
            << l.what << " at length " << len;
      }
      ASSERT_TRUE(thrown) << l.what << ": length " << len << " of " << full.size() << " loaded";
      ASSERT_TRUE(empty) << l.what << ": length " << len << " left content behind";
    }
  }
}

namespace {

// Loads damaged bytes; a table that loads must answer every lookup within
// itself (the sanitizers watch the reads).
void CheckDamaged(const std::string& bytes, bool compressed, std::mt19937& rng, int& loaded) {
  // Either outcome is accepted: a refusal must carry the common message and leave the table empty,
  // and a successful load must give a table that stays within its own bounds. The asserts return
  // from this helper only, so the caller checks for fatal failures.
  Table16 t;
  std::istringstream in(bytes);
  try {
    if (compressed) {
      t.LoadCompressed(in);
    } else {
      t.Load(in);
    }
  } catch (const misc::tqException& e) {
    ASSERT_EQ(e.GetErrorCode(), 0);
    ASSERT_TRUE(misc::tqstring(e.GetErrorMessage()).EndsWith(tqtest::U(kMalformed))) << e.GetErrorMessage();
    ASSERT_TRUE(t.IsEmpty());
    return;
  }
  ++loaded;
  // A damaged count can give a valid table with no states, which has no row to look up.
  if (t.stateCount == 0) return;
  unsigned short state = t.startState;
  // A random walk: each returned state is the start of the next lookup, so one bad target would
  // lead outside the rows. The start state counts as checked by the loader.
  for (int i = 0; i < 512; ++i) {
    std::uint32_t out = 0;
    state = t.NextState(Table16::GetRowOffset(state), static_cast<unsigned char>(rng()), out);
    ASSERT_LT(state, t.stateCount);
    ASSERT_LT(out, t.GetOutputSequences().size());
    // Action numbers index the output names, so each must be below their count.
    for (unsigned char action : t.GetOutputSequence(out)) ASSERT_LT(action, t.outputNameCount);
  }
}

// Overwrites up to four bytes at random places and, one time in eight, also cuts the result to a
// shorter length. The original must not be empty, as the position is taken modulo its size.
std::string Mutate(const std::string& original, std::mt19937& rng, bool keepStateCountSmall) {
  std::string b = original;
  const int changes = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < changes; ++i) {
    std::size_t at = rng() % b.size();
    // Bytes 1..3 of the state count would make a legitimately huge table
    // (costly, not a fault): the limit has its own test.
    if (keepStateCountSmall && at >= 1 && at <= 3) continue;
    b[at] = static_cast<char>(rng());
  }
  if (rng() % 8 == 0) b.resize(rng() % b.size());
  return b;
}

}  // namespace

TEST(TableRobustness, RandomMutationsNeverEscapeTheLoaders) {
  // A fixed seed gives the same inputs in each run, so a reported mutation number can be replayed.
  // Mutations and lookups draw from this one generator, so an added or removed draw shifts what
  // follows.
  std::mt19937 rng(20261226);
  const std::string plain = PlainWordTable();
  const std::string compressed = CompressedWordTable();
  const std::string names = WordNamesFile();
  // Count the damaged tables that loaded, out of 3,000 tries each. If nearly all were refused, the
  // lookups in CheckDamaged would hardly be exercised, hence the lower bounds at the end.
  int plainLoaded = 0, compressedLoaded = 0;
  for (int i = 0; i < 3000; ++i) {
    // A fatal assert in the helper leaves only the helper; this wrapper stops the loop as well.
    ASSERT_NO_FATAL_FAILURE(CheckDamaged(Mutate(plain, rng, false), false, rng, plainLoaded))
        << "plain mutation " << i;
    ASSERT_NO_FATAL_FAILURE(CheckDamaged(Mutate(compressed, rng, true), true, rng, compressedLoaded))
        << "compressed mutation " << i;
    OutSpec s = ExpectedWordTable();
    std::istringstream in(Mutate(names, rng, false));
    // A changed letter in a name is still a valid file, so loading without a throw is fine here.
    try {
      s.LoadNames(in);
    } catch (const misc::tqException& e) {
      ASSERT_TRUE(misc::tqstring(e.GetErrorMessage()).EndsWith(tqtest::U(kMalformed)))
          << "names mutation " << i;
    }
  }
  // Many damaged tables still load (a changed target or name): their lookups ran.
  EXPECT_GT(plainLoaded, 100);
  EXPECT_GT(compressedLoaded, 100);
}

namespace {

struct Malformed {
  const char* what;
  std::string bytes;
};

// The start of a plain image: the state count, then the start, second and default states. The cell
// count comes next and is left to the caller.
Image PlainHeader(unsigned states, unsigned start, unsigned second, unsigned def) {
  Image im;
  im.U32(states).U16(start).U16(second).U16(def);
  return im;
}

// One empty name per state, then one per input byte. In a plain image these stand between the
// cells and the output lists, so cases about outputs need them to get that far. Returns the same
// image for further chaining.
Image& PlainNames(Image& im, unsigned states) {
  for (unsigned s = 0; s < states; ++s) im.LenName("");
  for (int c = 0; c < 256; ++c) im.LenName("");
  return im;
}

std::vector<Malformed> PlainCases() {
  std::vector<Malformed> v;
  {
    // State numbers have 16 bits, so 65,536 states is the limit and this is one more.
    Image im = PlainHeader(65537, 0, 0, 0);
    v.push_back({"more than 65,536 states", im.U32(0).str()});
  }
  {
    Image im = PlainHeader(2, 2, 0, 0);
    v.push_back({"start state outside", im.U32(0).str()});
  }
  {
    Image im = PlainHeader(2, 0, 5, 0);
    v.push_back({"second state outside", im.U32(0).str()});
  }
  {
    Image im = PlainHeader(2, 0, 0, 2);
    v.push_back({"default state outside", im.U32(0).str()});
  }
  {
    // With no states even number 1 in the header points nowhere.
    Image im = PlainHeader(0, 1, 0, 0);
    v.push_back({"header state without states", im.U32(0).str()});
  }
  {
    // Two states have 512 cells, so 511 is the last valid index.
    Image im = PlainHeader(2, 0, 0, 0);
    v.push_back({"cell index outside", im.U32(1).U32(512).U16(0).str()});
  }
  {
    // Cell 3 is valid, but its target 2 is not: the states are 0 and 1.
    Image im = PlainHeader(2, 0, 0, 0);
    v.push_back({"target outside", im.U32(1).U32(3).U16(2).str()});
  }
  {
    // One state has cells 0 to 255; the entry for cell 256 has an empty list, so only its position
    // is wrong.
    Image im = PlainHeader(1, 0, 0, 0);
    im.U32(0);
    PlainNames(im, 1).U32(1).U32(256).U8(0);
    v.push_back({"output cell outside", im.str()});
  }
  {
    // Cell 7 lists the single action 1, while the one name that follows belongs to action 0. The
    // names come after the lists, so the numbers can be checked only once the name count is known.
    Image im = PlainHeader(1, 0, 0, 0);
    im.U32(0);
    PlainNames(im, 1).U32(1).U32(7).U8(1).U8(1).U32(1).LenName("{A}");
    v.push_back({"symbol without a name", im.str()});
  }
  {
    // Actions are single bytes, so a 257th name could never be referred to.
    Image im = PlainHeader(1, 0, 0, 0);
    im.U32(0);
    PlainNames(im, 1).U32(0).U32(257);
    for (int i = 0; i < 257; ++i) im.LenName("");
    v.push_back({"more than 256 output names", im.str()});
  }
  {
    // The name claims 4,294,967,280 bytes and five follow, so the length has to be held against
    // the remaining input.
    Image im = PlainHeader(1, 0, 0, 0);
    im.U32(0).U32(0xFFFFFFF0u).Raw("short");
    v.push_back({"name longer than the input", im.str()});
  }
  return v;
}

std::vector<Malformed> CompressedCases() {
  std::vector<Malformed> v;
  // Two states, with start 0, second 1 and default 1, then the classes, each a member count of 1
  // and the byte 'a'. Numbers below 256 mean the byte itself, and listed classes count from 256.
  auto head = [](unsigned classes) {
    Image im;
    im.U32(2).U16(0).U16(1).U16(1).U32(classes);
    for (unsigned i = 0; i < classes; ++i) im.U32(1).U8('a');
    return im;
  };
  {
    Image im;
    v.push_back({"more than 65,536 states", im.U32(65537).U16(0).U16(0).U16(0).U32(0).U32(0).str()});
  }
  {
    // Class numbers run from 256 to 65535, which leaves room for 65,280 classes; this asks for one
    // more.
    Image im;
    v.push_back({"more classes than class numbers", im.U32(1).U16(0).U16(0).U16(0).U32(65281).str()});
  }
  {
    Image im = head(1);
    v.push_back({"from-state outside", im.U32(1).U16(2).U16(0).U16(0).str()});
  }
  {
    // The one class is number 256, so 257 does not exist.
    Image im = head(1);
    v.push_back({"class outside", im.U32(1).U16(0).U16(257).U16(0).str()});
  }
  {
    // State 0 and class 256 are valid here; only target 2 is outside.
    Image im = head(1);
    v.push_back({"target outside", im.U32(1).U16(0).U16(256).U16(2).str()});
  }
  {
    // The 0 is the transition count, so the entry that follows belongs to the output part.
    Image im = head(0);
    v.push_back({"output from-state outside", im.U32(0).U32(1).U16(2).U16(0).U8(0).str()});
  }
  {
    // Without classes 256 is already outside.
    Image im = head(0);
    v.push_back({"output class outside", im.U32(0).U32(1).U16(0).U16(256).U8(0).str()});
  }
  {
    Image im = head(0);
    v.push_back(
        {"symbol without a name", im.U32(0).U32(1).U16(0).U16(1).U8(1).U8(1).U32(1).NulName("{A}").str()});
  }
  {
    // Names end with a NUL in this format, and the input stops before one comes.
    Image im = head(0);
    v.push_back({"name without its NUL", im.U32(0).U32(0).U32(1).Raw("{A}").str()});
  }
  return v;
}

}  // namespace

TEST(TableRobustness, ViolationsThrowAndLeaveTheObjectEmpty) {
  for (const Malformed& m : PlainCases()) {
    SCOPED_TRACE(m.what);
    // Filled first, so that the comparison below proves the old content was dropped.
    OutSpec s = ExpectedWordTable();
    std::istringstream in(m.bytes);
    EXPECT_TQ_THROW(s.Load(in), misc::tqException, 0,
                    Message("misc::tqOutputFSMSpecification::Load").c_str());
    EXPECT_EQ(s, OutSpec()) << m.what;
  }
  for (const Malformed& m : CompressedCases()) {
    SCOPED_TRACE(m.what);
    OutSpec s = ExpectedWordTable();
    std::istringstream in(m.bytes);
    EXPECT_TQ_THROW(s.LoadCompressed(in), misc::tqException, 0,
                    Message("misc::tqOutputFSMSpecification::LoadCompressed").c_str());
    EXPECT_EQ(s, OutSpec()) << m.what;
  }
  // A names file starts with the 256 input names, so the state count that is too large comes after
  // names have already been read.
  Image names;
  for (int c = 0; c < 256; ++c) names.NulName("");
  names.U32(65537);
  Spec s;
  std::istringstream in(names.str());
  EXPECT_TQ_THROW(s.LoadNames(in), misc::tqException, 0,
                  Message("misc::tqFSMSpecification::LoadNames").c_str());
  Spec::ClassList classes;
  // Index 2 is the from-state case, so the order in CompressedCases matters. Its class is read
  // before the bad transition, which makes the check for an empty class list meaningful.
  std::istringstream bad(CompressedCases()[2].bytes);
  EXPECT_TQ_THROW(s.LoadCompressed(bad, classes), misc::tqException, 0,
                  Message("misc::tqFSMSpecification::LoadCompressed").c_str());
  EXPECT_TRUE(classes.empty());
}

TEST(TableRobustness, ATableOf65536StatesLoads) {
  Image im;
  // The largest allowed count: 65,536 itself does not fit in 16 bits, but the last state, 65535,
  // does. No classes and one transition, from 65535 on 'z' to 65534; other cells go to the default
  // state 1.
  im.U32(65536).U16(65535).U16(0).U16(1).U32(0).U32(1).U16(65535).U16('z').U16(65534);
  Spec s;
  std::istringstream in(im.str());
  s.LoadCompressed(in);
  // 16,777,216 cells, one row of 256 for each state.
  EXPECT_EQ(s.cells.size(), 65536u * 256);
  EXPECT_EQ(s.GetTransition(65535, 'z'), 65534);
  EXPECT_EQ(s.nonDefaultCellCount, 1u);
}
