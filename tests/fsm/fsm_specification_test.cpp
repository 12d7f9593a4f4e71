/*
 * Exercises the full-table state machine: reading both table formats and the names format, writing
 * the plain format, and comparing specifications. Byte images from the fixtures pass through
 * string streams or temporary files into a specification, which is set against a hand-filled
 * expected table. Saving is checked mainly by loading the result again, so those tests depend on
 * the plain loader. Equality skips the non-default cell count, which is why that count gets its
 * own checks beside the whole-object comparisons.
 */
#include "fsm/fsm_specification.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "fsm/output_fsm_specification.h"
#include "runtime/exception.h"
#include "tests/fsm/fsm_fixtures.h"
#include "tests/support/tq_test.h"

using namespace fsmtest;

namespace {

OutSpec LoadPlain(const std::string& bytes) {
  OutSpec s;
  std::istringstream in(bytes);
  s.Load(in);
  return s;
}

OutSpec LoadCompressed(const std::string& bytes) {
  OutSpec s;
  std::istringstream in(bytes);
  s.LoadCompressed(in);
  return s;
}

// Writes an empty file first just to obtain a path, lets Save fill it and reads the bytes back. If
// Save wrote nothing, the result would be an empty string.
std::string SaveToString(const OutSpec& s) {
  const std::string path = WriteTempFile("", "saved.bin");
  s.Save(path);
  return ReadFile(path);
}

}  // namespace

TEST(FSMSpecification, DefaultConstructedIsEmptyWithZeroedHeader) {
  const OutSpec s;
  EXPECT_EQ(s.stateCount, 0u);
  EXPECT_EQ(s.startState, 0);
  EXPECT_EQ(s.secondState, 0);
  EXPECT_EQ(s.defaultState, 0);
  EXPECT_EQ(s.nonDefaultCellCount, 0u);
  EXPECT_EQ(s.outputNameCount, 0u);
  EXPECT_EQ(s.outputCellCount, 0u);
  EXPECT_TRUE(s.cells.empty() && s.outputs.empty() && s.stateNames.empty() && s.inputNames.empty());
}

// The 55 records are one early (Start, 'x') record to Error plus 2 * (1 + 26) real ones. Getting
// kWord for 'x' shows that a repeated cell keeps its last record.
TEST(FSMSpecification, PlainLoadFillsEveryFieldAndLaterRecordsWin) {
  const OutSpec s = LoadPlain(PlainWordTable());
  EXPECT_EQ(s, ExpectedWordTable());
  EXPECT_EQ(s.nonDefaultCellCount, 55u);  // as read, the repeated cell included
  EXPECT_EQ(s.GetTransition(kStart, 'x'), kWord);
  EXPECT_EQ(s.GetTransition(kWord, '!'), kError);
  EXPECT_EQ(s.GetStateName(kWord), "Word");
  EXPECT_EQ(s.GetInputName('a'), "a");
  EXPECT_EQ(s.GetOutputName(1), "{End}");
  EXPECT_EQ(s.GetOutputs(kWord, ' '), (std::vector<unsigned char>{1, 2}));
  EXPECT_EQ(s.GetRow(kWord)[static_cast<unsigned char>(' ')], kStart);
  EXPECT_EQ(s.GetOutputRow(kStart)[static_cast<unsigned char>('q')], std::vector<unsigned char>{0});
  EXPECT_EQ(Spec::GetRowIndex(7), 7u * 256);
}

TEST(FSMSpecification, PlainLoadWithoutRecordsLeavesEveryCellAtTheDefault) {
  Image im;
  // With default state 1 and a record count of 0, the cells must come from the default alone: 2 *
  // 256 = 512 cells of 1. Zero-length input names still take a place in the list, which keeps
  // "zed" at the index of 'z'.
  im.U32(2).U16(0).U16(1).U16(1).U32(0).LenName("A").LenName("B");
  for (int c = 0; c < 256; ++c) im.LenName(c == 'z' ? "zed" : "");
  Spec s;
  std::istringstream in(im.str());
  // Load answers the very stream it was given, hence the comparison of addresses.
  EXPECT_EQ(&s.Load(in), &in);
  EXPECT_EQ(s.cells, std::vector<unsigned short>(512, 1));
  EXPECT_EQ(s.stateNames, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(s.GetInputName('z'), "zed");
}

TEST(FSMSpecification, CompressedLoadAppliesClassesInOrder) {
  const OutSpec s = LoadCompressed(CompressedWordTable());
  OutSpec expected = ExpectedWordTable();
  EXPECT_EQ(s.cells, expected.cells);
  EXPECT_EQ(s.outputs, expected.outputs);
  // Start and Word each have 26 letters and a space, 2 * 27 = 54; no cell is named twice here.
  EXPECT_EQ(s.nonDefaultCellCount, 54u);
  EXPECT_EQ(s.outputCellCount, 27u);
  EXPECT_EQ(s.outputNames, OutputNames());
  EXPECT_TRUE(s.stateNames.empty());
  EXPECT_TRUE(s.inputNames.empty());

  Spec base;
  Spec::ClassList classes;
  std::istringstream in(CompressedWordTable());
  base.LoadCompressed(in, classes);
  // The list starts with 256 classes of one byte each, so class number and byte value agree below
  // 256. The two classes from the image follow as 256 and 257.
  ASSERT_EQ(classes.size(), 258u);
  EXPECT_EQ(classes[65], std::vector<unsigned char>{65});
  EXPECT_EQ(classes[257], std::vector<unsigned char>{' '});
  EXPECT_EQ(classes[256].size(), 26u);
}

TEST(FSMSpecification, CompressedOverlapsCountTwiceAndEmptyListsStillCount) {
  // Class 256 = {a, b}; byte 'a' (65 is 'A') alone as class 97. The later
  // triple for 'a' wins; the later empty list clears 'b' as well.
  Image im;
  im.U32(2).U16(0).U16(1).U16(1);
  im.U32(1).U32(2).U8('a').U8('b');
  im.U32(3).U16(0).U16(256).U16(0).U16(0).U16('a').U16(1).U16(0).U16('A').U16(0);
  im.U32(2).U16(0).U16(256).U8(1).U8(0).U16(0).U16(256).U8(0);
  im.U32(1).NulName("{Only}");
  const OutSpec s = LoadCompressed(im.str());
  EXPECT_EQ(s.GetTransition(0, 'a'), 1);
  EXPECT_EQ(s.GetTransition(0, 'b'), 0);
  EXPECT_EQ(s.GetTransition(0, 'A'), 0);
  // No triple names 'B', so it keeps the default state 1.
  EXPECT_EQ(s.GetTransition(0, 'B'), 1);
  // Class 256 counts 2 and 'A' counts 1; the 'a' triple leads to the default.
  EXPECT_EQ(s.nonDefaultCellCount, 3u);
  EXPECT_TRUE(s.GetOutputs(0, 'a').empty());
  EXPECT_TRUE(s.GetOutputs(0, 'b').empty());
  // Both entries for class 256 add its two bytes, 2 + 2 = 4, although the second one leaves no
  // cell with a list.
  EXPECT_EQ(s.outputCellCount, 4u);
}

TEST(FSMSpecification, NamesFileReplacesNamesAndStateCountOnly) {
  OutSpec s = LoadCompressed(CompressedWordTable());
  std::istringstream names(WordNamesFile());
  s.LoadNames(names);
  EXPECT_EQ(s.stateNames, (std::vector<std::string>{"Start", "Word", "Error"}));
  EXPECT_EQ(s.inputNames, ExpectedWordTable().inputNames);

  Image other;
  for (int c = 0; c < 256; ++c) other.NulName("");
  // Five names against tables built for three states: afterwards stateCount follows the names and
  // no longer gives the number of rows in cells.
  other.U32(5);
  for (int i = 0; i < 5; ++i) other.NulName("S" + std::to_string(i));
  std::istringstream in(other.str());
  s.LoadNames(in);
  EXPECT_EQ(s.stateCount, 5u);
  EXPECT_EQ(s.stateNames.size(), 5u);
  EXPECT_EQ(s.cells.size(), 3u * 256);  // tables keep their size
}

TEST(FSMSpecification, SaveWritesRecordsInCellOrderAndRoundTrips) {
  const OutSpec loaded = LoadPlain(PlainWordTable());
  const std::string saved = SaveToString(loaded);
  const OutSpec again = LoadPlain(saved);
  EXPECT_EQ(again, loaded);
  EXPECT_EQ(again.outputNames, OutputNames());
  // The real number of non-default cells, not the 55 records read.
  EXPECT_EQ(again.nonDefaultCellCount, 54u);

  // Records come out in ascending cell order: the first is (Start, ' ').
  Image head;
  // Cell numbers are state * 256 + byte, so (Start, ' ') is plain 32 and (Start, 'a') is 97. The
  // repeated 'x' record is gone, because records are made from the cells and not from what was
  // read.
  head.U32(3).U16(kStart).U16(kError).U16(kError).U32(54).U32(' ').U16(kStart).U32('a').U16(kWord);
  EXPECT_EQ(saved.substr(0, head.str().size()), head.str());

  // Saving through a C file gives the same bytes.
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  loaded.Save(f);
  // A C stream opened for update needs a repositioning call between writing and reading, and Load
  // has to begin at the first byte.
  std::rewind(f);
  OutSpec fromFile;
  fromFile.Load(f);
  std::fclose(f);
  EXPECT_EQ(fromFile, loaded);
}

TEST(FSMSpecification, SaveAfterCompressedLoadWritesRealCountsAndEmptyNames) {
  // The cell 'a' gets a list twice, so the held output count (4) is higher
  // than the number of cells that carry a list (3).
  Image im;
  // One state that is also the default, so both triples lead to the default and the count of
  // non-default cells is 0. Class 256 gives lists to three cells and 'a' gets one again, 3 + 1 =
  // 4.
  im.U32(1).U16(0).U16(0).U16(0);
  im.U32(1).U32(3).U8('a').U8('b').U8('c');
  im.U32(2).U16(0).U16(256).U16(0).U16(0).U16('a').U16(0);
  im.U32(2).U16(0).U16(256).U8(1).U8(0).U16(0).U16('a').U8(1).U8(0);
  im.U32(1).NulName("{X}");
  OutSpec s = LoadCompressed(im.str());
  EXPECT_EQ(s.outputCellCount, 4u);
  const OutSpec again = LoadPlain(SaveToString(s));
  EXPECT_EQ(again.nonDefaultCellCount, 0u);
  EXPECT_EQ(again.outputCellCount, 3u);
  EXPECT_EQ(again.cells, s.cells);
  EXPECT_EQ(again.outputs, s.outputs);
  // The compressed format brought no names, yet the plain format has a name for each state and
  // input; the writer fills those places with empty strings, here 1 and 256 of them.
  EXPECT_EQ(again.stateNames, std::vector<std::string>{""});
  EXPECT_EQ(again.inputNames, std::vector<std::string>(256));
  EXPECT_EQ(again.outputNames, std::vector<std::string>{"{X}"});
}

TEST(FSMSpecification, SaveRefusesAnOutputListLongerThan255) {
  OutSpec s = ExpectedWordTable();
  // The list length is stored in one byte, where 256 would turn into 0.
  s.outputs[5].assign(256, 0);
  const std::string path = WriteTempFile("untouched", "long.bin");
  EXPECT_TQ_THROW(s.Save(path), misc::tqException, 0,
                  "misc::tqOutputFSMSpecification::Save: output list longer than 255 symbols");
  // The old content is still there, so the length check comes before the target file is opened for
  // writing.
  EXPECT_EQ(ReadFile(path), "untouched");
  // The longest list that fits. Cell 5 had no list before, so 28 cells now carry one while
  // outputCellCount still says 27; the file loads back because Save counts the lists itself.
  s.outputs[5].assign(255, 0);
  s.Save(path);
  EXPECT_EQ(LoadPlain(ReadFile(path)).outputs[5].size(), 255u);
}

TEST(FSMSpecification, EqualityIgnoresOnlyTheNonDefaultCellCount) {
  const OutSpec a = ExpectedWordTable();
  OutSpec b = a;
  b.nonDefaultCellCount = 1;
  EXPECT_TRUE(a == b);
  b.stateNames[1] = "word";
  EXPECT_FALSE(a == b);
  b = a;
  b.outputCellCount = 1;
  EXPECT_FALSE(a == b);
  b = a;
  b.outputs[0] = {2};
  EXPECT_TRUE(a != b);
  b = a;
  b.inputNames.pop_back();
  // The casts select the base class comparison, showing that input names matter there as well,
  // without the output part.
  EXPECT_FALSE(static_cast<const Spec&>(a) == static_cast<const Spec&>(b));
  b = a;
  const OutSpec& same = b;
  b = same;  // self-assignment copies nothing
  EXPECT_EQ(b, a);
}

TEST(FSMSpecification, FileNameFormsLoadAndMissingFilesAreSilent) {
  const std::string plain = WriteTempFile(PlainWordTable(), "plain.bin");
  const std::string compressed = WriteTempFile(CompressedWordTable(), "compressed.bin");
  const std::string names = WriteTempFile(WordNamesFile(), "names.bin");

  EXPECT_EQ(OutSpec(plain), ExpectedWordTable());  // narrow-name constructor
  OutSpec s;
  s.Load(misc::tqstring(plain));
  EXPECT_EQ(s, ExpectedWordTable());
  OutSpec c;
  c.LoadCompressed(misc::tqstring(compressed));
  EXPECT_EQ(c.cells, ExpectedWordTable().cells);
  c.LoadNames(misc::tqstring(names));
  EXPECT_EQ(c.stateNames.size(), 3u);

  Spec base{misc::tqstring(plain)};
  EXPECT_EQ(base.cells, ExpectedWordTable().cells);
  Spec fromCompressed;
  fromCompressed.LoadCompressed(misc::tqstring(compressed));
  EXPECT_EQ(fromCompressed.cells, ExpectedWordTable().cells);

  const std::string missing = tqtest::MakeTempDir("fsm") + "/missing.bin";
  // Starts from a filled table, since an empty one could not show whether a failed open had
  // cleared something.
  OutSpec untouched = ExpectedWordTable();
  untouched.Load(misc::tqstring(missing));
  untouched.LoadCompressed(misc::tqstring(missing));
  untouched.LoadNames(misc::tqstring(missing));
  EXPECT_EQ(untouched, ExpectedWordTable());
  // A constructor given a missing file does not throw either; the object equals a default one, so
  // a caller has to look at the content to notice.
  EXPECT_EQ(OutSpec(missing), OutSpec());
  EXPECT_EQ(Spec(misc::tqstring(missing)), Spec());
  untouched.Save(tqtest::MakeTempDir("fsm") + "/no/such/folder.bin");  // nothing, no error
}

TEST(FSMSpecification, StreamConstructorLoadsThePlainFormat) {
  // An image without the output part is complete for the base class, which holds no outputs.
  std::istringstream in(PlainWordTable(false));
  const Spec s(in);
  EXPECT_EQ(s.cells, ExpectedWordTable().cells);
  EXPECT_EQ(s.stateNames.size(), 3u);
}
