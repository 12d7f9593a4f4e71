#include "fsm/fsm_specification.h"

#include <algorithm>
#include <istream>
#include <limits>

#include "fsm/table_file.h"
#include "fsm/table_io.h"

namespace misc {

namespace {

// With no states the header fields can only be 0.
bool ValidHeaderState(std::uint32_t state, std::uint32_t stateCount) {
  return state < std::max<std::uint32_t>(stateCount, 1);
}

const std::string& NameOrEmpty(const std::vector<std::string>& names, std::size_t i) {
  static const std::string empty;
  return i < names.size() ? names[i] : empty;
}

// The header both table formats begin with: the state count and the three
// header states, all checked before any is stored.
template <class TInput, class TState>
void ReadHeader(detail::TableReader& in, tqFSMSpecification<TInput, TState>& spec) {
  const std::uint32_t count = in.U32();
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
  std::vector<TState>().swap(cells);
  std::vector<std::string>().swap(stateNames);
  std::vector<std::string>().swap(inputNames);
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::ReadPlain(detail::TableReader& in) {
  ReadHeader(in, *this);
  const std::uint32_t count = stateCount;
  const TState fallback = defaultState;

  const std::uint64_t cellTotal = std::uint64_t{count} * kInputCount;
  cells.clear();
  cells.assign(cellTotal, fallback);

  nonDefaultCellCount = in.U32();
  for (std::uint32_t i = 0; i < nonDefaultCellCount; ++i) {
    const std::uint32_t index = in.U32();
    const TState target = in.U16();
    if (index >= cellTotal || target >= count) in.Fail();
    cells[index] = target;
  }

  stateNames.clear();
  stateNames.resize(count);
  for (auto& name : stateNames) name = in.LengthPrefixedName();
  inputNames.clear();
  inputNames.resize(kInputCount);
  for (auto& name : inputNames) name = in.LengthPrefixedName();
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::ReadCompressed(detail::TableReader& in, ClassList& classes) {
  ReadHeader(in, *this);
  const std::uint32_t count = stateCount;
  const TState fallback = defaultState;

  const std::uint32_t stored = in.U32();
  if (stored > kMaxStoredClasses) in.Fail();
  classes.clear();
  classes.resize(std::size_t{kInputCount} + stored);
  for (std::uint32_t c = 0; c < kInputCount; ++c) classes[c].assign(1, static_cast<TInput>(c));
  std::vector<std::vector<unsigned char>> distinct(stored);
  for (std::uint32_t j = 0; j < stored; ++j) {
    std::vector<TInput>& members = classes[kInputCount + j];
    in.LengthPrefixedBytes(members);
    distinct[j] = detail::DistinctBytes(members);
  }
  const std::uint64_t classCount = classes.size();

  struct Triple {
    TState from;
    std::uint16_t cls;
    TState target;
  };
  const std::uint32_t tripleCount = in.U32();
  std::vector<Triple> triples;
  constexpr std::uint32_t kBlock = 4096;
  unsigned char block[kBlock * 6];
  for (std::uint32_t done = 0; done < tripleCount;) {
    const std::uint32_t n = std::min(tripleCount - done, kBlock);
    in.Bytes(block, std::size_t{n} * 6);
    for (std::uint32_t i = 0; i < n; ++i) {
      const unsigned char* p = block + std::size_t{i} * 6;
      const Triple t{static_cast<TState>(p[0] | (p[1] << 8)), static_cast<std::uint16_t>(p[2] | (p[3] << 8)),
                     static_cast<TState>(p[4] | (p[5] << 8))};
      if (t.from >= count || t.cls >= classCount || t.target >= count) in.Fail();
      triples.push_back(t);
    }
    done += n;
  }

  cells.clear();
  cells.assign(std::uint64_t{count} * kInputCount, fallback);
  std::uint64_t nonDefault = 0;
  for (const Triple& t : triples) {
    TState* row = cells.data() + std::uint64_t{t.from} * kInputCount;
    if (t.cls < kInputCount) {
      row[t.cls] = t.target;
    } else {
      for (unsigned char b : distinct[t.cls - kInputCount]) row[b] = t.target;
    }
    if (t.target != fallback) nonDefault += classes[t.cls].size();
  }
  if (nonDefault > std::numeric_limits<std::uint32_t>::max()) in.Fail();
  nonDefaultCellCount = static_cast<std::uint32_t>(nonDefault);
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::ReadNames(detail::TableReader& in) {
  std::vector<std::string> inputs(kInputCount);
  for (auto& name : inputs) name = in.NulTerminatedName();
  const std::uint32_t count = in.U32();
  if (count > detail::kMaxStates) in.Fail();
  std::vector<std::string> states(count);
  for (auto& name : states) name = in.NulTerminatedName();
  inputNames = std::move(inputs);
  stateCount = count;
  stateNames = std::move(states);
}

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
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] != defaultState) {
      out.U32(static_cast<std::uint32_t>(i));
      out.U16(cells[i]);
    }
  }
  for (std::uint32_t s = 0; s < stateCount; ++s) out.LengthPrefixedName(NameOrEmpty(stateNames, s));
  for (std::uint32_t c = 0; c < kInputCount; ++c) out.LengthPrefixedName(NameOrEmpty(inputNames, c));
}

// Loads: read in place and empty the object on any failure.

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadFrom(detail::TableSource& source) {
  detail::TableReader in(source, "misc::tqFSMSpecification::Load");
  try {
    ReadPlain(in);
  } catch (...) {
    Clear();
    throw;
  }
}

template <class TInput, class TState>
void tqFSMSpecification<TInput, TState>::LoadCompressedFrom(detail::TableSource& source, ClassList& classes) {
  detail::TableReader in(source, "misc::tqFSMSpecification::LoadCompressed");
  try {
    ReadCompressed(in, classes);
  } catch (...) {
    Clear();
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

template <class TInput, class TState>
bool tqFSMSpecification<TInput, TState>::operator==(const tqFSMSpecification& other) const {
  return stateCount == other.stateCount && startState == other.startState &&
         secondState == other.secondState && defaultState == other.defaultState &&
         inputNames == other.inputNames && stateNames == other.stateNames && cells == other.cells;
}

template class tqFSMSpecification<unsigned char, unsigned short>;

}  // namespace misc
