/*
 * Exercises the compact table, which cuts each 256-cell row into runs of N cells. A run of equal
 * cells is held in its row entry, another run gets a chunk of its own, and output lists become
 * indexes into a list of distinct sequences. The typed tests repeat their checks for widths from 2
 * to 256, while the others fix N at 16 for limits, refused sources, copying and loading. Sources
 * are the word machine or a blank table with a few cells changed, and results are judged by
 * lookup, by expansion back to the full table or by the stored rows and chunks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "fsm/optimized_output_fsm_specification.h"
#include "runtime/exception.h"
#include "tests/fsm/fsm_fixtures.h"
#include "tests/support/tq_test.h"

using namespace fsmtest;

namespace {

template <unsigned N>
using Table =
    misc::tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char, N>;

// Exposes the cached pointers.
template <unsigned N>
struct Peek : Table<N> {
  using Table<N>::Table;
  // The base class depends on N, so its members are found only through this->. Untyped pointers
  // are enough, as the tests compare addresses and do not read through them.
  const void* Rows() const { return this->rowData; }
  const void* Cells() const { return this->cellData; }
  const void* Sequences() const { return this->sequenceData; }
};

// An empty full table of n states, every cell to state 0.
OutSpec Blank(unsigned n) {
  // Start and default state stay 0, so with n of at least 1 each target lies inside the table and
  // Build accepts the result until a test changes it.
  OutSpec s;
  s.stateCount = n;
  s.cells.assign(n * 256, 0);
  s.outputs.resize(n * 256);
  s.inputNames.resize(256);
  s.stateNames.resize(n);
  return s;
}

template <class T>
class ChunkedTable : public ::testing::Test {};
// Typed tests vary over types, not numbers, so each chunk width is wrapped in a type and read back
// as TypeParam::value.
template <unsigned N>
struct Width {
  static constexpr unsigned value = N;
};
using Widths =
    ::testing::Types<Width<2>, Width<4>, Width<8>, Width<16>, Width<32>, Width<64>, Width<128>, Width<256>>;
TYPED_TEST_SUITE(ChunkedTable, Widths);

}  // namespace

TYPED_TEST(ChunkedTable, LookupsAgreeWithTheFullTableAndExpandBack) {
  constexpr unsigned N = TypeParam::value;
  const OutSpec source = ExpectedWordTable();
  const Table<N> t(source);
  EXPECT_EQ(t.GetRows().size(), 3u * 256 / N);
  for (unsigned s = 0; s < 3; ++s) {
    for (unsigned c = 0; c < 256; ++c) {
      // The exact types choose the NextState overload: an unsigned short is taken as a state, the
      // result of GetRowOffset as a position in the row entries.
      const auto state = static_cast<unsigned short>(s);
      const auto symbol = static_cast<unsigned char>(c);
      // The word machine has three sequences (empty, {0} and {1, 2}), so 99 cannot be mistaken for
      // a valid index if a lookup fails to set it.
      std::uint32_t a = 99, b = 99;
      const unsigned short viaState = t.NextState(state, symbol, a);
      const unsigned short viaOffset = t.NextState(Table<N>::GetRowOffset(state), symbol, b);
      ASSERT_EQ(viaState, source.cells[s * 256 + c]) << "state " << s << " byte " << c;
      ASSERT_EQ(viaOffset, viaState);
      ASSERT_EQ(t.NextState(state, symbol), viaState);
      ASSERT_EQ(t.NextState(Table<N>::GetRowOffset(state), symbol), viaState);
      ASSERT_EQ(a, b);
      ASSERT_EQ(t.GetOutputSequence(a), source.outputs[s * 256 + c]);
    }
  }
  // A state has 256 / N row entries; for N = 16, state 2 starts at entry 32.
  EXPECT_EQ(Table<N>::GetRowOffset(2), 2u * 256 / N);
  // The full tables are not kept beside the compact form, but names and counts are carried over so
  // that expanding and saving can restore them.
  EXPECT_TRUE(t.cells.empty());
  EXPECT_TRUE(t.outputs.empty());
  EXPECT_EQ(t.outputNames, source.outputNames);
  EXPECT_EQ(t.nonDefaultCellCount, source.nonDefaultCellCount);

  OutSpec back;
  t.ToOutputSpecification(back);
  EXPECT_EQ(back, source);
  // Checked apart because equality leaves this count out; it stays 55, as held by the source.
  EXPECT_EQ(back.nonDefaultCellCount, source.nonDefaultCellCount);

  // Save writes what the full table's own Save writes.
  const std::string dir = tqtest::MakeTempDir("chunked");
  t.Save(dir + "/chunked.bin");
  source.Save(dir + "/full.bin");
  EXPECT_EQ(ReadFile(dir + "/chunked.bin"), ReadFile(dir + "/full.bin"));
  // The sum covers the object, its row entries and its chunks; heap storage of names and output
  // sequences is not part of it.
  EXPECT_EQ(t.GetMemorySize(), sizeof(t) + t.GetRows().size() * sizeof(typename Table<N>::RowEntry) +
                                   t.GetChunks().size() * sizeof(typename Table<N>::Chunk));
}

// Index 0 belongs to the empty list. Cells are scanned in ascending order, so cell 5 brings index
// 1, cell 10 index 2, and cell 263 finds index 1 again.
TYPED_TEST(ChunkedTable, SequenceIndexesFollowFirstOccurrence) {
  constexpr unsigned N = TypeParam::value;
  OutSpec s = Blank(2);
  s.outputs[5] = {1, 2};
  s.outputs[10] = {3};
  s.outputs[256 + 7] = {1, 2};  // the same list in another state shares its index
  const Table<N> t(s);
  ASSERT_EQ(t.GetOutputSequences().size(), 3u);
  EXPECT_TRUE(t.GetOutputSequence(0).empty());
  EXPECT_EQ(t.GetOutputSequence(1), (std::vector<unsigned char>{1, 2}));
  EXPECT_EQ(t.GetOutputSequence(2), std::vector<unsigned char>{3});
  std::uint32_t index = 0;
  t.NextState(static_cast<unsigned short>(1), static_cast<unsigned char>(7), index);
  EXPECT_EQ(index, 1u);
}

TYPED_TEST(ChunkedTable, UniformRunsNeedNoChunkAndEachOtherRunOwnsOne) {
  constexpr unsigned N = TypeParam::value;
  OutSpec s = Blank(3);
  // State 0 uniform. States 1 and 2: the same target change in the first run
  // (identical chunks, not shared). State 2 also a list change in its last run.
  s.cells[256 + 1] = 2;
  s.cells[512 + 1] = 2;
  s.outputs[512 + 255] = {0};
  const Table<N> t(s);
  const auto& rows = t.GetRows();
  for (unsigned j = 0; j < 256 / N; ++j) EXPECT_EQ(rows[j].chunkIndex, Table<N>::kUniform);
  // At N = 256 a row is a single run, so both changes in state 2 share one chunk. At smaller
  // widths they lie in its first and last run and need two, besides the one for state 1.
  const std::size_t expectedChunks = (N == 256) ? 2 : 3;
  ASSERT_EQ(t.GetChunks().size(), expectedChunks);
  EXPECT_EQ(rows[256 / N].chunkIndex, 0u);
  EXPECT_EQ(rows[2 * 256 / N].chunkIndex, 1u);
  if (N != 256) {
    EXPECT_TRUE(t.GetChunks()[0] == t.GetChunks()[1]);
    // The last row entry of state 2, for example 47 at N = 16.
    EXPECT_EQ(rows[3 * 256 / N - 1].chunkIndex, 2u);
  }
}

TEST(ChunkedTableBuild, EmptyListIsIndexZeroEvenWhenNoCellHasIt) {
  OutSpec s = Blank(1);
  for (auto& list : s.outputs) list = {4};
  const Table<16> t(s);
  ASSERT_EQ(t.GetOutputSequences().size(), 2u);
  EXPECT_TRUE(t.GetOutputSequence(0).empty());
  // All cells agree, so the list {4} is reached through the row entry alone, and no chunk is
  // built.
  EXPECT_EQ(t.GetRows()[0].outputIndex, 1);
  EXPECT_TRUE(t.GetChunks().empty());
}

TEST(ChunkedTableBuild, AStatelessSourceGivesAnEmptyTableWithTheEmptySequence) {
  // Braces are needed: with parentheses this line would declare a function.
  const Peek<16> t{OutSpec()};
  EXPECT_TRUE(t.GetRows().empty());
  EXPECT_TRUE(t.GetChunks().empty());
  EXPECT_EQ(t.GetOutputSequences().size(), 1u);
  EXPECT_EQ(t.Rows(), nullptr);
  EXPECT_EQ(t.Cells(), nullptr);
  // The sequence list still holds the empty list, so its cached pointer has something to point at,
  // unlike those for rows and chunks.
  EXPECT_NE(t.Sequences(), nullptr);
}

TEST(ChunkedTableBuild, RefusesWhatItCannotRepresentAndIsLeftEmpty) {
  const char* prefix = "misc::tqOptimizedOutputFSMSpecification::Build: ";
  struct Case {
    const char* what;
    OutSpec source;
    std::string why;
  };
  std::vector<Case> cases;
  {
    OutSpec s = Blank(1);
    // 256 one-symbol lists plus the empty one, which takes an index even if no cell uses it, make
    // 257.
    for (unsigned c = 0; c < 256; ++c) s.outputs[c] = {static_cast<unsigned char>(c)};
    cases.push_back({"257 sequences", s, "more than 256 distinct output sequences"});
  }
  {
    OutSpec s = Blank(2);
    // Cell 300 belongs to state 1; with two states the valid targets are 0 and 1.
    s.cells[300] = 2;
    cases.push_back({"target outside", s, "target state outside the table"});
  }
  {
    OutSpec s = Blank(2);
    s.startState = 2;
    cases.push_back({"start state outside", s, "target state outside the table"});
  }
  {
    OutSpec s = Blank(2);
    s.stateCount = 3;  // as a names file may leave it
    cases.push_back({"tables smaller than the state count", s, "cell table does not match the state count"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Begins with a filled table, so the comparison below shows that a refused Build drops the
    // earlier content too.
    Table<16> t{ExpectedWordTable()};
    EXPECT_TQ_THROW(t.Build(c.source), misc::tqException, 0, (prefix + c.why).c_str());
    EXPECT_TRUE(t == Table<16>()) << c.what;
  }
  // 256 sequences, the empty one included, still fit.
  OutSpec s = Blank(1);
  // Cell 0 keeps the empty list, and list {c} gets index c, which makes 255 the last one.
  for (unsigned c = 1; c < 256; ++c) s.outputs[c] = {static_cast<unsigned char>(c)};
  const Table<16> t(s);
  EXPECT_EQ(t.GetOutputSequences().size(), 256u);
  EXPECT_EQ(t.GetOutputSequence(255), std::vector<unsigned char>{255});
}

TEST(ChunkedTableBuild, EqualityCopiesAndAssignment) {
  const OutSpec source = ExpectedWordTable();
  OutSpec changed = source;
  // {1, 1} takes the same index as {1, 2} did, so rows and chunks are identical and equality has
  // to look at the sequences themselves.
  changed.outputs[256 + ' '] = {1, 1};
  const Table<16> a(source);
  EXPECT_TRUE(a == Table<16>(source));
  EXPECT_FALSE(a == Table<16>(changed));
  EXPECT_TRUE(a != Table<16>(changed));

  // Held by pointer so that it can be destroyed before the copies are used. Each copy must aim its
  // cached pointers at its own storage, or the lookups below would read freed memory.
  auto original = std::make_unique<Peek<16>>(source);
  const Peek<16> copy(*original);
  Peek<16> assigned;
  assigned = *original;
  EXPECT_NE(copy.Rows(), original->Rows());
  EXPECT_NE(assigned.Cells(), original->Cells());
  original.reset();
  for (unsigned c = 0; c < 256; ++c) {
    const auto symbol = static_cast<unsigned char>(c);
    EXPECT_EQ(copy.NextState(static_cast<unsigned short>(kWord), symbol), source.cells[256 + c]);
    EXPECT_EQ(assigned.NextState(static_cast<unsigned short>(kStart), symbol), source.cells[c]);
  }
  Table<16> self(source);
  const Table<16>& same = self;
  self = same;
  EXPECT_TRUE(self == a);
}

TEST(ChunkedTableBuild, LoadsReplaceTheContentAndAMissingFileGivesAnEmptyTable) {
  Table<16> t;
  std::istringstream plain(PlainWordTable());
  t.Load(plain);
  EXPECT_TRUE(t == Table<16>(ExpectedWordTable()));
  std::istringstream compressed(CompressedWordTable());
  t.LoadCompressed(compressed);
  // The names from the plain load must not survive, as the compressed format has none.
  EXPECT_TRUE(t.stateNames.empty());
  EXPECT_EQ(t.nonDefaultCellCount, 54u);

  const std::string file = WriteTempFile(PlainWordTable(), "plain.bin");
  Table<16> fromFile;
  fromFile.Load(misc::tqstring(file));
  EXPECT_TRUE(fromFile == Table<16>(ExpectedWordTable()));
  const std::string cfile = WriteTempFile(CompressedWordTable(), "compressed.bin");
  fromFile.LoadCompressed(misc::tqstring(cfile));
  EXPECT_TRUE(fromFile == t);

  // Unlike the full table, which stays as it was when the file is missing, this one loses its
  // earlier content and keeps just the empty sequence.
  fromFile.Load(misc::tqstring(tqtest::MakeTempDir("fsm") + "/missing.bin"));
  EXPECT_TRUE(fromFile.GetRows().empty());
  EXPECT_EQ(fromFile.GetOutputSequences().size(), 1u);
  EXPECT_EQ(fromFile.stateCount, 0u);
}
