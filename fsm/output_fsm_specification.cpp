/*
 * Loads, saves and compares a transition table whose cells also carry output lists. Each load ends
 * in LoadFrom or LoadCompressedFrom, which gather the input into a temporary TableRecords and fill
 * the cells and lists only afterwards. The base part is read first, because the output records are
 * checked against its state count. The output names come last, so the highest symbol seen is
 * carried along and tested once their count is known.
 */
#include "fsm/output_fsm_specification.h"

#include <algorithm>
#include <istream>
#include <limits>

#include "fsm/table_file.h"
#include "fsm/table_io.h"
#include "fsm/table_records.h"
#include "runtime/exception.h"

namespace misc {

namespace {
// A symbol is one byte, so no more names can be addressed.
constexpr std::uint32_t kMaxOutputNames = 256;
constexpr std::size_t kMaxListLength = 255;  // the record's length byte

// The names after the output cells; their count must cover the highest
// symbol the cells use (-1 for none).
void ReadOutputNames(detail::TableReader& in, int highest, std::string (detail::TableReader::*readName)(),
                     std::uint32_t& count, std::vector<std::string>& names) {
  // The highest symbol is -1 when there is none, so a table without symbols passes even with no
  // names, while a highest symbol of 4 needs a count of at least 5. The count is tested before the
  // resize, so a damaged file cannot ask for a huge vector.
  count = in.U32();
  if (count > kMaxOutputNames || highest >= static_cast<std::int64_t>(count)) in.Fail();
  names.clear();
  names.resize(count);
  for (auto& name : names) name = (in.*readName)();
}

// One output record's list: length byte, then the symbols, kept after those
// of the records before it; answers the highest symbol so far.
int ReadOutputList(detail::TableReader& in, std::uint16_t from, std::uint16_t cls, int highest,
                   detail::TableRecords& records) {
  // The lists lie end to end in one buffer and a record keeps only its length, so the records must
  // later be applied in the order read. A length of zero still leaves a record, which empties its
  // cells in ApplyOutputs.
  const std::uint8_t length = in.U8();
  std::vector<unsigned char>& symbols = records.symbols;
  const std::size_t at = symbols.size();
  symbols.resize(at + length);
  in.Bytes(symbols.data() + at, length);
  for (std::size_t i = at; i < symbols.size(); ++i) highest = std::max(highest, static_cast<int>(symbols[i]));
  records.outputs.push_back({from, cls, length});
  return highest;
}
}  // namespace

template <class TInput, class TOutput, class TState>
tqOutputFSMSpecification<TInput, TOutput, TState>::tqOutputFSMSpecification() = default;

template <class TInput, class TOutput, class TState>
tqOutputFSMSpecification<TInput, TOutput, TState>::tqOutputFSMSpecification(
    const tqOutputFSMSpecification& other) = default;

template <class TInput, class TOutput, class TState>
tqOutputFSMSpecification<TInput, TOutput, TState>&
tqOutputFSMSpecification<TInput, TOutput, TState>::operator=(const tqOutputFSMSpecification& other) {
  // A field added to this class has to be copied here, reset in Clear and compared in operator==
  // too, since all three are written by hand.
  if (this != &other) {
    Base::operator=(other);
    outputNameCount = other.outputNameCount;
    outputCellCount = other.outputCellCount;
    outputs = other.outputs;
    outputNames = other.outputNames;
  }
  return *this;
}

template <class TInput, class TOutput, class TState>
tqOutputFSMSpecification<TInput, TOutput, TState>::tqOutputFSMSpecification(const std::string& fileName) {
  if (detail::FileHandle file = detail::OpenTableFile(fileName, "rb")) Load(file.get());
}

template <class TInput, class TOutput, class TState>
tqOutputFSMSpecification<TInput, TOutput, TState>::~tqOutputFSMSpecification() = default;

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::Clear() {
  Base::Clear();
  outputNameCount = 0;
  outputCellCount = 0;
  std::vector<OutputList>().swap(outputs);
  std::vector<std::string>().swap(outputNames);
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::ReadPlainOutputs(detail::TableReader& in,
                                                                         detail::TableRecords& records) {
  const std::uint64_t cellTotal = std::uint64_t{this->stateCount} * Base::kInputCount;
  outputCellCount = in.U32();
  records.outputs.clear();
  // The count comes straight from the file, so the reservation is capped and the vector grows past
  // it only as records are really read.
  records.outputs.reserve(std::min<std::size_t>(outputCellCount, detail::kReserveAhead));
  records.symbols.clear();
  int highest = -1;  // highest symbol seen, checked once the name count is known
  for (std::uint32_t i = 0; i < outputCellCount; ++i) {
    const std::uint32_t index = in.U32();
    // The index numbers the cells row by row: with 256 inputs, 515 is state 2, byte 3. The bound
    // also keeps the state below stateCount, which ApplyOutputs relies on when it writes without a
    // test.
    if (index >= cellTotal) in.Fail();
    highest = ReadOutputList(in, static_cast<std::uint16_t>(index / Base::kInputCount),
                             static_cast<std::uint16_t>(index % Base::kInputCount), highest, records);
  }
  ReadOutputNames(in, highest, &detail::TableReader::LengthPrefixedName, outputNameCount, outputNames);
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::ReadCompressedOutputs(
    detail::TableReader& in, const typename Base::ClassList& classes, detail::TableRecords& records) {
  const std::uint32_t count = this->stateCount;
  const std::uint32_t recordCount = in.U32();
  records.outputs.clear();
  records.outputs.reserve(std::min<std::size_t>(recordCount, detail::kReserveAhead));
  records.symbols.clear();
  std::uint64_t covered = 0;
  int highest = -1;
  for (std::uint32_t i = 0; i < recordCount; ++i) {
    const TState from = in.U16();
    const std::uint16_t cls = in.U16();
    if (from >= count || cls >= classes.size()) in.Fail();
    highest = ReadOutputList(in, from, cls, highest, records);
    // The cell count is the sum of the class sizes over the records: classes of 3 and 10 bytes
    // make 13, and a class named twice for a state counts twice. The sum has 64 bits so that it
    // can be tested before it is narrowed.
    covered += classes[cls].size();
  }
  if (covered > std::numeric_limits<std::uint32_t>::max()) in.Fail();
  outputCellCount = static_cast<std::uint32_t>(covered);

  ReadOutputNames(in, highest, &detail::TableReader::NulTerminatedName, outputNameCount, outputNames);
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::ApplyOutputs(const detail::TableRecords& records) {
  outputs.clear();
  outputs.resize(std::uint64_t{this->stateCount} * Base::kInputCount);
  const unsigned char* symbols = records.symbols.data();
  for (const detail::OutputRecord& r : records.outputs) {
    OutputList* row = outputs.data() + std::uint64_t{r.from} * Base::kInputCount;
    // An id below kInputCount is the byte itself; a larger one picks a set of bytes, so with 256
    // inputs id 258 selects distinct[2]. assign replaces the list, so the last record for a cell
    // wins.
    if (r.cls < Base::kInputCount) {
      row[r.cls].assign(symbols, symbols + r.length);
    } else {
      for (unsigned char b : records.distinct[r.cls - Base::kInputCount])
        row[b].assign(symbols, symbols + r.length);
    }
    // The pointer moves on by the record's length whichever branch ran: with lengths 2, 0 and 3,
    // the third list starts at offset 2.
    symbols += r.length;
  }
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::LoadFrom(detail::TableSource& source) {
  detail::TableReader in(source, "misc::tqOutputFSMSpecification::Load");
  // The output lists are sized only after the whole input has been read, so one that breaks off
  // early fails before they are allocated. An exception from any step empties the object and goes
  // on to the caller.
  try {
    detail::TableRecords records;
    Base::ReadPlain(in, records);
    ReadPlainOutputs(in, records);
    Base::ApplyCells(records);
    ApplyOutputs(records);
  } catch (...) {
    Clear();
    throw;
  }
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::LoadCompressedFrom(detail::TableSource& source) {
  detail::TableReader in(source, "misc::tqOutputFSMSpecification::LoadCompressed");
  try {
    typename Base::ClassList classes;
    detail::TableRecords records;
    Base::ReadCompressed(in, classes, records);
    ReadCompressedOutputs(in, classes, records);
    Base::ApplyCells(records);
    ApplyOutputs(records);
  } catch (...) {
    Clear();
    throw;
  }
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::Load(std::FILE* file) {
  detail::FileTableSource source(file);
  LoadFrom(source);
}

template <class TInput, class TOutput, class TState>
std::istream& tqOutputFSMSpecification<TInput, TOutput, TState>::Load(std::istream& stream) {
  detail::StreamTableSource source(stream);
  LoadFrom(source);
  return stream;
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::Load(const tqstring& fileName) {
  // An empty handle skips the load without an exception here, and the object keeps what it held.
  if (detail::FileHandle file = detail::OpenTableFile(fileName, "rb")) Load(file.get());
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::LoadCompressed(std::FILE* file) {
  detail::FileTableSource source(file);
  LoadCompressedFrom(source);
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::LoadCompressed(std::istream& stream) {
  detail::StreamTableSource source(stream);
  LoadCompressedFrom(source);
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::LoadCompressed(const tqstring& fileName) {
  if (detail::FileHandle file = detail::OpenTableFile(fileName, "rb")) LoadCompressed(file.get());
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::CheckSavable() const {
  for (const OutputList& list : outputs) {
    // The length is stored in one byte: a list of 256 would be written as length 0 followed by 256
    // symbols, and a reader would take those symbols for the next records.
    if (list.size() > kMaxListLength) {
      throw tqException(0, u"misc::tqOutputFSMSpecification::Save: output list longer than 255 symbols",
                        nullptr);
    }
  }
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::Save(std::FILE* file) const {
  CheckSavable();
  detail::TableWriter out(file);
  Base::WritePlain(out);
  // Counted afresh because outputCellCount may include empty or repeated records from a load,
  // while the number written must match the records that follow.
  const auto records =
      std::count_if(outputs.begin(), outputs.end(), [](const OutputList& l) { return !l.empty(); });
  out.U32(static_cast<std::uint32_t>(records));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputList& list = outputs[i];
    if (list.empty()) continue;
    out.U32(static_cast<std::uint32_t>(i));
    out.U8(static_cast<std::uint8_t>(list.size()));
    out.Bytes(list.data(), list.size());
  }
  out.U32(outputNameCount);
  static const std::string empty;
  // outputNameCount decides how many names are written: missing ones go out empty and those past
  // the count are left out, so a reader finds as many as announced.
  for (std::uint32_t k = 0; k < outputNameCount; ++k)
    out.LengthPrefixedName(k < outputNames.size() ? outputNames[k] : empty);
}

template <class TInput, class TOutput, class TState>
void tqOutputFSMSpecification<TInput, TOutput, TState>::Save(const std::string& fileName) const {
  // Checked before the file is opened, since mode wb truncates an existing file and a refused
  // table would otherwise cost the caller the old one.
  CheckSavable();
  if (detail::FileHandle file = detail::OpenTableFile(fileName, "wb")) Save(file.get());
}

template <class TInput, class TOutput, class TState>
bool tqOutputFSMSpecification<TInput, TOutput, TState>::operator==(
    const tqOutputFSMSpecification& other) const {
  return Base::operator==(other) && outputNameCount == other.outputNameCount &&
         outputCellCount == other.outputCellCount && outputs == other.outputs &&
         outputNames == other.outputNames;
}

// The member definitions are in this source only, so another type combination needs an
// instantiation here and an extern declaration in the header.
template class tqOutputFSMSpecification<unsigned char, unsigned char, unsigned short>;

}  // namespace misc
