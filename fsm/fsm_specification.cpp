/*
 * Loads, holds and saves the transition table of a state machine. The public loads wrap a file or
 * stream in a source and pass it to one of three guarded loaders, which read through a TableReader
 * and empty what they were filling when anything throws. A table load has two steps: the reader
 * stores the header and collects checked cell records, then ApplyCells allocates the cells and
 * replays the records. Both table formats end in the same full cell array, so saving needs only
 * the plain format.
 */
#include "fsm/fsm_specification.h"

#include <algorithm>
#include <istream>
#include <limits>

#include "fsm/table_file.h"
#include "fsm/table_io.h"
#include "fsm/table_records.h"

namespace misc {

namespace {

// With no states the header fields can only be 0.
bool ValidHeaderState(std::uint32_t state, std::uint32_t stateCount) {
  return state < std::max<std::uint32_t>(stateCount, 1);
}

// Name lists can be shorter than the table, since a compressed load brings no names. The static
// string lets a missing name be returned by reference.
const std::string& NameOrEmpty(const std::vector<std::string>& names, std::size_t i) {
  static const std::string empty;
  return i < names.size() ? names[i] : empty;
}

// The header both table formats begin with: the state count and the three
// header states, all checked before any is stored.
template <class TInput, class TState>
void ReadHeader(detail::TableReader& in, tqFSMSpecification<TInput, TState>& spec) {
  const std::uint32_t count = in.U32();
  // Checked before the header states, whose valid range depends on this count.
  if (count > detail::kMaxStates) in.Fail();
  const TState start = in.U16();
  const TState second = in.U16();
  const TState fallback = in.U16();
  if (!ValidHeaderState(start, count) || !ValidHeaderState(second, count) ||
      !ValidHeaderState(fallback, count)) {
    in.Fail();
  }
  spec.stateCount = count;
  spec.startState = start;
  spec.secondState = second;
  spec.defaultState = fallback;
}

// Stored class j gets number 256 + j, so with 65,280 stored classes the last one is 256 + 65,279 =
// 65,535, the largest 16-bit value.
constexpr std::uint32_t kMaxStoredClasses = 65536 - 256;  // class numbers are 16 bits

}  // namespace

template <class TInput, class TState>
tqFSMSpecification<TInput, TState>::tqFSMSpecification() = default;

template <class TInput, class TState>
tqFSMSpecification<TInput, TState>::tqFSMSpecification(const tqFSMSpecification& other) = default;

template <class TInput, class TState>
tqFSMSpecification<TInput, TState>& tqFSMSpecification<TInput, TState>::operator=(
    const tqFSMSpecification& other) = default;

template <class TInput, class TState>
tqFSMSpecification<TInput, TState>::tqFSMSpecification(std::istream& in) {
  Load(in);
}

template <class TInput, class TState>
tqFSMSpecification<TInput, TState>::tqFSMSpecification(const tqstring& fileName) {
  Load(fileName);
}

template <class TInput, class TState>
tqFSMSpecification<TInput, TState>::~tqFSMSpecification() = default;

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::Clear() {
  stateCount = 0;
  startState = secondState = defaultState = 0;
  nonDefaultCellCount = 0;
  // Swapping with a temporary releases the memory, which clear() would keep as capacity.
  std::vector<TState>().swap(cells);
  std::vector<std::string>().swap(stateNames);
  std::vector<std::string>().swap(inputNames);
}

// Reads the header, the cell records, the state names and the 256 input names, in the order
// WritePlain writes them.
template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::ReadPlain(detail::TableReader& in, detail::TableRecords& records) {
  ReadHeader(in, *this);
  const std::uint32_t count = stateCount;
  const std::uint64_t cellTotal = std::uint64_t{count} * kInputCount;

  nonDefaultCellCount = in.U32();
  records.cells.clear();
  // The count comes from the input and nothing backs it yet, so only a bounded amount is reserved;
  // beyond that, memory grows as records really arrive.
  records.cells.reserve(std::min<std::size_t>(nonDefaultCellCount, detail::kReserveAhead));
  // A record is a 32-bit flat cell index and a 16-bit target. Index 515 splits into state 2 and
  // byte 3 (2 * 256 + 3). The byte is kept as a class number below 256, so ApplyCells handles
  // records of both formats alike. The range check comes first, which makes the narrowing of the
  // state to 16 bits lossless.
  in.FixedRecords(nonDefaultCellCount, 6, [&](const unsigned char* p) {
    const std::uint32_t index = detail::Little32(p);
    const TState target = detail::Little16(p + 4);
    if (index >= cellTotal || target >= count) in.Fail();
    records.cells.push_back({static_cast<std::uint16_t>(index / kInputCount),
                             static_cast<std::uint16_t>(index % kInputCount), target});
  });

  stateNames.clear();
  stateNames.reserve(std::min<std::size_t>(count, detail::kReserveAhead));
  for (std::uint32_t s = 0; s < count; ++s) stateNames.push_back(in.LengthPrefixedName());
  inputNames.clear();
  inputNames.resize(kInputCount);
  for (auto& name : inputNames) name = in.LengthPrefixedName();
}

// Reads the header, the stored byte classes and the (state, class, target) records. This format
// carries no names, and those already held are left as they are.
template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::ReadCompressed(detail::TableReader& in, ClassList& classes,
                                                        detail::TableRecords& records) {
  ReadHeader(in, *this);
  const std::uint32_t count = stateCount;

  const std::uint32_t stored = in.U32();
  if (stored > kMaxStoredClasses) in.Fail();
  classes.clear();
  classes.reserve(kInputCount + std::min<std::size_t>(stored, detail::kReserveAhead));
  // The 256 single-byte classes go in first so that a class number indexes the list directly:
  // number 97 is byte 97, and the first stored class lands at 256.
  for (std::uint32_t c = 0; c < kInputCount; ++c) classes.emplace_back(1, static_cast<TInput>(c));
  records.distinct.clear();
  records.distinct.reserve(std::min<std::size_t>(stored, detail::kReserveAhead));
  for (std::uint32_t j = 0; j < stored; ++j) {
    classes.emplace_back();
    in.LengthPrefixedBytes(classes.back());
    // Entry j here belongs to classes[256 + j]; ApplyCells subtracts 256 to find it.
    records.distinct.push_back(detail::DistinctBytes(classes.back()));
  }
  const std::uint64_t classCount = classes.size();

  const TState fallback = defaultState;
  const std::uint32_t tripleCount = in.U32();
  // Adds the size of the class for each record whose target is not the default: a three-byte class
  // adds 3. Bytes shared by several records count once for each record. The sum is 64 bits wide
  // because many records may name a large class; it must fit 32 bits before it is stored.
  std::uint64_t nonDefault = 0;
  records.cells.clear();
  records.cells.reserve(std::min<std::size_t>(tripleCount, detail::kReserveAhead));
  in.FixedRecords(tripleCount, 6, [&](const unsigned char* p) {
    const detail::CellRecord t{detail::Little16(p), detail::Little16(p + 2), detail::Little16(p + 4)};
    if (t.from >= count || t.cls >= classCount || t.target >= count) in.Fail();
    if (t.target != fallback) nonDefault += classes[t.cls].size();
    records.cells.push_back(t);
  });
  if (nonDefault > std::numeric_limits<std::uint32_t>::max()) in.Fail();
  nonDefaultCellCount = static_cast<std::uint32_t>(nonDefault);
}

// Replays the records in input order, so the last one to name a cell wins. Running this after the
// whole input has been read means a truncated table fails before up to 65,536 * 256 cells are
// allocated.
template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::ApplyCells(const detail::TableRecords& records) {
  cells.clear();
  // Cells that no record names keep the default state, which is why Save can leave them out.
  cells.assign(std::uint64_t{stateCount} * kInputCount, defaultState);
  for (const detail::CellRecord& r : records.cells) {
    TState* row = cells.data() + std::uint64_t{r.from} * kInputCount;
    if (r.cls < kInputCount) {
      row[r.cls] = r.target;
    } else {
      // One record fills a cell for each byte of the class. From state 2, a class of bytes 97 and
      // 98 sets cells 609 and 610.
      for (unsigned char b : records.distinct[r.cls - kInputCount]) row[b] = r.target;
    }
  }
}

// Here the input names come first and names end at a NUL, unlike the plain table, which puts state
// names first and prefixes lengths. Everything is read into locals, so a failure leaves stateCount
// unchanged.
template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::ReadNames(detail::TableReader& in) {
  std::vector<std::string> inputs(kInputCount);
  for (auto& name : inputs) name = in.NulTerminatedName();
  const std::uint32_t count = in.U32();
  if (count > detail::kMaxStates) in.Fail();
  std::vector<std::string> states;
  states.reserve(std::min<std::size_t>(count, detail::kReserveAhead));
  for (std::uint32_t s = 0; s < count; ++s) states.push_back(in.NulTerminatedName());
  inputNames = std::move(inputs);
  stateCount = count;
  stateNames = std::move(states);
}

// Counts from the cells instead of using nonDefaultCellCount, because callers can change cells
// through GetRow and GetTransition without updating that field.
template <class TInput, class TState>
std::uint32_t tqFSMSpecification<TInput, TState>::CountNonDefaultCells() const {
  return static_cast<std::uint32_t>(
      std::count_if(cells.begin(), cells.end(), [this](TState t) { return t != defaultState; }));
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::WritePlain(detail::TableWriter& out) const {
  out.U32(stateCount);
  out.U16(startState);
  out.U16(secondState);
  out.U16(defaultState);
  out.U32(CountNonDefaultCells());
  // Uses the same test as CountNonDefaultCells; the count already written must equal the number of
  // records that follow, or a reader would take names for cells. The flat index i is what
  // ReadPlain splits back into state and byte.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] != defaultState) {
      out.U32(static_cast<std::uint32_t>(i));
      out.U16(cells[i]);
    }
  }
  // A reader expects exactly stateCount + 256 names, so missing ones are still written, as empty
  // strings.
  for (std::uint32_t s = 0; s < stateCount; ++s) out.LengthPrefixedName(NameOrEmpty(stateNames, s));
  for (std::uint32_t c = 0; c < kInputCount; ++c) out.LengthPrefixedName(NameOrEmpty(inputNames, c));
}

// Loads: read in place and empty the object on any failure.

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadFrom(detail::TableSource& source) {
  detail::TableReader in(source, "misc::tqFSMSpecification::Load");
  try {
    detail::TableRecords records;
    ReadPlain(in, records);
    ApplyCells(records);
  } catch (...) {
    // The header is stored as it is read, so a later failure would leave a new header over old
    // cells; the whole object is emptied instead.
    Clear();
    throw;
  }
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadCompressedFrom(detail::TableSource& source, ClassList& classes) {
  detail::TableReader in(source, "misc::tqFSMSpecification::LoadCompressed");
  try {
    detail::TableRecords records;
    ReadCompressed(in, classes, records);
    ApplyCells(records);
  } catch (...) {
    Clear();
    // The list belongs to the caller and may be partly filled by now.
    classes.clear();
    throw;
  }
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadNamesFrom(detail::TableSource& source) {
  detail::TableReader in(source, "misc::tqFSMSpecification::LoadNames");
  try {
    ReadNames(in);
  } catch (...) {
    // Only the names are dropped; header and cells stay usable.
    std::vector<std::string>().swap(stateNames);
    std::vector<std::string>().swap(inputNames);
    throw;
  }
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::Load(std::FILE* file) {
  detail::FileTableSource source(file);
  LoadFrom(source);
}

template <class TInput, class TState>
std::istream& tqFSMSpecification<TInput, TState>::Load(std::istream& stream) {
  detail::StreamTableSource source(stream);
  LoadFrom(source);
  return stream;
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::Load(const tqstring& fileName) {
  if (detail::FileHandle file = detail::OpenTableFile(fileName, "rb")) Load(file.get());
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadCompressed(std::FILE* file, ClassList& classes) {
  detail::FileTableSource source(file);
  LoadCompressedFrom(source, classes);
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadCompressed(std::istream& stream, ClassList& classes) {
  detail::StreamTableSource source(stream);
  LoadCompressedFrom(source, classes);
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadCompressed(std::istream& stream) {
  // The classes are needed only while the records are applied, so this form discards them.
  ClassList classes;
  LoadCompressed(stream, classes);
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadCompressed(const tqstring& fileName) {
  if (detail::FileHandle file = detail::OpenTableFile(fileName, "rb")) {
    ClassList classes;
    LoadCompressed(file.get(), classes);
  }
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadNames(std::FILE* file) {
  detail::FileTableSource source(file);
  LoadNamesFrom(source);
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadNames(std::istream& stream) {
  detail::StreamTableSource source(stream);
  LoadNamesFrom(source);
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadNames(const tqstring& fileName) {
  if (detail::FileHandle file = detail::OpenTableFile(fileName, "rb")) LoadNames(file.get());
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::Save(std::FILE* file) const {
  detail::TableWriter out(file);
  WritePlain(out);
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::Save(const std::string& fileName) const {
  if (detail::FileHandle file = detail::OpenTableFile(fileName, "wb")) Save(file.get());
}

// Compares expanded cells, so the format a table was loaded from does not matter, though differing
// names do.
template <class TInput, class TState>
bool tqFSMSpecification<TInput, TState>::operator==(const tqFSMSpecification& other) const {
  return stateCount == other.stateCount && startState == other.startState &&
         secondState == other.secondState && defaultState == other.defaultState &&
         inputNames == other.inputNames && stateNames == other.stateNames && cells == other.cells;
}

// The member definitions live in this file, so another type pair needs its own instantiation here
// and a matching extern declaration in the header.
template class tqFSMSpecification<unsigned char, unsigned short>;

}  // namespace misc
