/*
 * Packs a full table of targets and output sequences into runs of N bytes, and expands it again
 * for saving. Build gives each run a row entry; a run whose cells all agree lives in that entry
 * alone, and any other run gets a chunk of N cells. Output sequences are stored once and referred
 * to by index. Loads read a full Source first and then build from it. The raw data pointers refer
 * to this object's own vectors, so every change to those must end with UpdateDataPointers.
 */
#include "fsm/optimized_output_fsm_specification.h"

#include <istream>
#include <map>

#include "runtime/exception.h"

namespace misc {

namespace {
[[noreturn]] void RefuseBuild(const char16_t* why) {
  throw tqException(0, tqstring(u"misc::tqOptimizedOutputFSMSpecification::Build: ") + why, nullptr);
}
}  // namespace

#define TQ_OPT_TEMPLATE template <class TInput, class TOutput, class TState, class TOutputIndex, unsigned N>
#define TQ_OPT tqOptimizedOutputFSMSpecification<TInput, TOutput, TState, TOutputIndex, N>

TQ_OPT_TEMPLATE
TQ_OPT::tqOptimizedOutputFSMSpecification() = default;

TQ_OPT_TEMPLATE
TQ_OPT::tqOptimizedOutputFSMSpecification(const tqOptimizedOutputFSMSpecification& other)
    : Source(other), rows(other.rows), chunks(other.chunks), outputSequences(other.outputSequences) {
  // Copied pointers would refer to the other object's vectors, so they are set afresh from the new
  // ones.
  UpdateDataPointers();
}

TQ_OPT_TEMPLATE
TQ_OPT::tqOptimizedOutputFSMSpecification(const Source& source) { Build(source); }

TQ_OPT_TEMPLATE
void TQ_OPT::operator=(const tqOptimizedOutputFSMSpecification& other) {
  if (this == &other) return;
  Source::operator=(other);
  rows = other.rows;
  chunks = other.chunks;
  outputSequences = other.outputSequences;
  UpdateDataPointers();
}

TQ_OPT_TEMPLATE
TQ_OPT::~tqOptimizedOutputFSMSpecification() = default;

// A null rowData marks an empty table, which ProcessSymbol tests before stepping. cellData can be
// null in a non-empty table, when every run is uniform.
TQ_OPT_TEMPLATE
void TQ_OPT::UpdateDataPointers() {
  rowData = rows.empty() ? nullptr : rows.data();
  cellData = chunks.empty() ? nullptr : chunks.front().cells;
  sequenceData = outputSequences.empty() ? nullptr : outputSequences.data();
}

TQ_OPT_TEMPLATE
void TQ_OPT::ClearTable() {
  Source::Clear();
  std::vector<RowEntry>().swap(rows);
  std::vector<Chunk>().swap(chunks);
  std::vector<OutputSequence>().swap(outputSequences);
  UpdateDataPointers();
}

// Builds into locals and swaps them in at the end. A failure at any point empties this object,
// previous table included. The source may be this object's own base part.
TQ_OPT_TEMPLATE
void TQ_OPT::Build(const Source& source) {
  try {
    const std::uint32_t n = source.stateCount;
    const std::uint64_t cellTotal = std::uint64_t{n} * 256;
    if (source.cells.size() != cellTotal || source.outputs.size() != cellTotal) {
      RefuseBuild(u"cell table does not match the state count");
    }
    if (n != 0 && (source.startState >= n || source.defaultState >= n))
      RefuseBuild(u"target state outside the table");
    // ProcessSymbol moves to a target without comparing it with the state count, so a target
    // outside the table has to be refused here.
    for (TState t : source.cells) {
      if (t >= n) RefuseBuild(u"target state outside the table");
    }

    std::vector<RowEntry> newRows;
    std::vector<Chunk> newChunks;
    std::vector<OutputSequence> sequences;
    newRows.reserve(std::size_t{n} * kRunsPerState);
    std::map<OutputSequence, TOutputIndex> known;
    // Index 0 is reserved for the empty sequence, because the step skips running actions when the
    // output index is 0.
    known.emplace(OutputSequence(), TOutputIndex(0));
    sequences.emplace_back();
    // Numbers sequences in order of first appearance: {5}, {}, {5, 7} get 1, 0, 2. The index type
    // is one byte wide, so besides the empty sequence there is room for 255 others.
    auto indexOf = [&](const OutputSequence& list) -> TOutputIndex {
      auto it = known.find(list);
      if (it != known.end()) return it->second;
      if (sequences.size() >= 256) RefuseBuild(u"more than 256 distinct output sequences");
      sequences.push_back(list);
      const TOutputIndex index = static_cast<TOutputIndex>(sequences.size() - 1);
      known.emplace(list, index);
      return index;
    };

    // N divides 256, so a run never crosses from one state into the next. With N = 16, state 2 and
    // byte 35 fall in the run at f = 544, which is row entry 34, at cell 3.
    for (std::uint64_t f = 0; f < cellTotal; f += N) {
      // Starts out as a uniform run described by its first cell; chunkIndex is replaced below if
      // another cell differs.
      RowEntry entry{kUniform, source.cells[f], indexOf(source.outputs[f])};
      Chunk chunk;
      chunk.cells[0] = Cell{entry.target, entry.outputIndex};
      bool uniform = true;
      for (unsigned k = 1; k < N; ++k) {
        const OutputSequence& list = source.outputs[f + k];
        const Cell cell{source.cells[f + k], list.empty() ? TOutputIndex(0) : indexOf(list)};
        chunk.cells[k] = cell;
        // Equal sequences share one index, so comparing target and index is enough to compare the
        // cells in full.
        if (cell != chunk.cells[0]) uniform = false;
      }
      if (!uniform) {
        newChunks.push_back(chunk);
        entry.chunkIndex = static_cast<std::uint32_t>(newChunks.size() - 1);
      }
      newRows.push_back(entry);
    }

    // When the source is this object's own base, the header and names are already in place.
    if (&source != static_cast<const Source*>(this)) {
      this->stateCount = source.stateCount;
      this->startState = source.startState;
      this->secondState = source.secondState;
      this->defaultState = source.defaultState;
      this->nonDefaultCellCount = source.nonDefaultCellCount;
      this->stateNames = source.stateNames;
      this->inputNames = source.inputNames;
      this->outputNameCount = source.outputNameCount;
      this->outputCellCount = source.outputCellCount;
      this->outputNames = source.outputNames;
    }
    // The packed form replaces the full arrays. They may be the source's own, so they are freed
    // only after the last read from them.
    std::vector<TState>().swap(this->cells);
    std::vector<OutputSequence>().swap(this->outputs);
    rows.swap(newRows);
    chunks.swap(newChunks);
    outputSequences.swap(sequences);
    UpdateDataPointers();
  } catch (...) {
    ClearTable();
    throw;
  }
}

// Counts the object, the row entries and the chunks; output sequences and names are not included.
TQ_OPT_TEMPLATE
std::uint64_t TQ_OPT::GetMemorySize() const {
  return sizeof(*this) + rows.size() * sizeof(RowEntry) + chunks.size() * sizeof(Chunk);
}

TQ_OPT_TEMPLATE
void TQ_OPT::ToOutputSpecification(Source& out) const {
  // Brings over the header and names; the full arrays are empty after Build and are refilled
  // below.
  out = static_cast<const Source&>(*this);
  out.cells.clear();
  out.outputs.clear();
  out.cells.reserve(rows.size() * N);
  out.outputs.reserve(rows.size() * N);
  for (const RowEntry& e : rows) {
    if (e.chunkIndex == kUniform) {
      // A uniform entry stands for N equal cells. Rows times N gives stateCount * 256 cells, the
      // shape Build accepts.
      out.cells.insert(out.cells.end(), N, e.target);
      out.outputs.insert(out.outputs.end(), N, outputSequences[e.outputIndex]);
    } else {
      for (const Cell& c : chunks[e.chunkIndex].cells) {
        out.cells.push_back(c.target);
        out.outputs.push_back(outputSequences[c.outputIndex]);
      }
    }
  }
}

TQ_OPT_TEMPLATE
void TQ_OPT::Save(const std::string& fileName) const {
  Source full;
  ToOutputSpecification(full);
  full.Save(fileName);
}

// Reads into a separate Source, and empties this object if reading fails, as Build does for its
// own failures. A file that does not open leaves the Source without states, from which Build makes
// an empty table.
TQ_OPT_TEMPLATE
template <class Read>
void TQ_OPT::LoadAndBuild(Read read) {
  Source full;
  try {
    read(full);
  } catch (...) {
    ClearTable();
    throw;
  }
  Build(full);
}

TQ_OPT_TEMPLATE
void TQ_OPT::Load(const tqstring& fileName) {
  LoadAndBuild([&](Source& full) { full.Load(fileName); });
}

TQ_OPT_TEMPLATE
void TQ_OPT::Load(std::istream& in) {
  LoadAndBuild([&](Source& full) { full.Load(in); });
}

TQ_OPT_TEMPLATE
void TQ_OPT::LoadCompressed(const tqstring& fileName) {
  LoadAndBuild([&](Source& full) { full.LoadCompressed(fileName); });
}

TQ_OPT_TEMPLATE
void TQ_OPT::LoadCompressed(std::istream& in) {
  LoadAndBuild([&](Source& full) { full.LoadCompressed(in); });
}

// Build numbers chunks and sequences in table order, so equal full tables pack identically and can
// be compared member by member.
TQ_OPT_TEMPLATE
bool TQ_OPT::operator==(const tqOptimizedOutputFSMSpecification& other) const {
  return Source::operator==(other) && rows == other.rows && chunks == other.chunks &&
         outputSequences == other.outputSequences;
}

#undef TQ_OPT
#undef TQ_OPT_TEMPLATE

// Each run length here divides 256, as the loop in Build requires. Another length needs its own
// line, since the definitions are in this file.
template class tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char,
                                                 2>;
template class tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char,
                                                 4>;
template class tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char,
                                                 8>;
template class tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char,
                                                 16>;
template class tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char,
                                                 32>;
template class tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char,
                                                 64>;
template class tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char,
                                                 128>;
template class tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char,
                                                 256>;

}  // namespace misc
