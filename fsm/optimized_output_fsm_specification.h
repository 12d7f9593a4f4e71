// misc::tqOptimizedOutputFSMSpecification: the read-only, chunked form of an
// output state-machine table, the form the running machines look up.
//
// Each state's 256 cells split into 256/N runs of N bytes. A run whose cells
// agree in target and output list is one row entry; any other run points to
// a chunk of N cells. Output lists become 8-bit indexes into one list of
// distinct sequences, index 0 being the empty one. A lookup is one row-entry
// read and at most one cell read, through cached pointers, untested: callers
// pass states of the table (or their GetRowOffset) only.
//
// Build refuses (misc::tqException, code 0) a source whose tables do not
// match its state count, a target or header state outside the table, and
// more than 256 distinct output sequences; a refused Build or a failed load
// leaves the table empty. Instances: N = 2, 4, ..., 256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "fsm/output_fsm_specification.h"
#include "runtime/tqstring.h"

namespace misc {

namespace detail {
// Hides how a pointer was formed, so that the compiler keeps a base that
// depends on the input byte alone apart from the index that depends on the
// state (it would otherwise add the two indexes first, on the state's chain).
template <class T>
inline const T* OffChain(const T* p) {
  asm("" : "+r"(p));
  return p;
}
}  // namespace detail

template <class TInput, class TOutput, class TState, class TOutputIndex, unsigned N>
class tqOptimizedOutputFSMSpecification : public tqOutputFSMSpecification<TInput, TOutput, TState> {
  static_assert(N >= 1 && N <= 256 && (256 % N) == 0 && (N & (N - 1)) == 0, "N must divide 256");

 public:
  using Source = tqOutputFSMSpecification<TInput, TOutput, TState>;
  using OutputSequence = std::vector<TOutput>;
  static constexpr std::uint32_t kRunsPerState = 256 / N;
  static constexpr std::uint32_t kUniform = 0xFFFFFFFFu;

  struct RowEntry {
    std::uint32_t chunkIndex;  // kUniform: the run has no chunk
    TState target;
    TOutputIndex outputIndex;
    bool operator==(const RowEntry& o) const {
      return chunkIndex == o.chunkIndex && target == o.target && outputIndex == o.outputIndex;
    }
    bool operator!=(const RowEntry& o) const { return !(*this == o); }
  };
  struct Cell {
    TState target;
    TOutputIndex outputIndex;
    bool operator==(const Cell& o) const { return target == o.target && outputIndex == o.outputIndex; }
    bool operator!=(const Cell& o) const { return !(*this == o); }
  };
  struct Chunk {
    Cell cells[N];
    bool operator==(const Chunk& o) const {
      for (unsigned i = 0; i < N; ++i) {
        if (cells[i] != o.cells[i]) return false;
      }
      return true;
    }
    bool operator!=(const Chunk& o) const { return !(*this == o); }
  };

  tqOptimizedOutputFSMSpecification();
  tqOptimizedOutputFSMSpecification(const tqOptimizedOutputFSMSpecification& other);
  explicit tqOptimizedOutputFSMSpecification(const Source& source);
  void operator=(const tqOptimizedOutputFSMSpecification& other);
  ~tqOptimizedOutputFSMSpecification();

  void Build(const Source& source);

  TState NextState(TState state, TInput symbol) const {
    std::uint32_t ignored;
    return NextState(GetRowOffset(state), symbol, ignored);
  }
  TState NextState(TState state, TInput symbol, std::uint32_t& outputIndex) const {
    return NextState(GetRowOffset(state), symbol, outputIndex);
  }
  static std::uint32_t GetRowOffset(TState state) {
    return static_cast<std::uint32_t>(state) * kRunsPerState;
  }
  TState NextState(std::uint32_t rowOffset, TInput symbol) const {
    std::uint32_t ignored;
    return NextState(rowOffset, symbol, ignored);
  }
  TState NextState(std::uint32_t rowOffset, TInput symbol, std::uint32_t& outputIndex) const {
    // The byte's run and cell are added to the base pointers apart, off the
    // chain of loads that leads from one state to the next.
    const RowEntry& e = detail::OffChain(rowData + symbol / N)[rowOffset];
    if (e.chunkIndex == kUniform) {
      outputIndex = e.outputIndex;
      return e.target;
    }
    const Cell& c = detail::OffChain(cellData + symbol % N)[static_cast<std::size_t>(e.chunkIndex) * N];
    outputIndex = c.outputIndex;
    return c.target;
  }
  const OutputSequence& GetOutputSequence(std::uint32_t index) const { return sequenceData[index]; }

  // The object itself, its row entries and its chunks.
  std::uint64_t GetMemorySize() const;
  void UpdateDataPointers();
  // The full table again; this table is not changed.
  void ToOutputSpecification(Source& out) const;
  // Plain output format of the expanded table; narrow (ANSI) name.
  void Save(const std::string& fileName) const;
  void Load(const tqstring& fileName);
  void Load(std::istream& in);
  void LoadCompressed(const tqstring& fileName);
  void LoadCompressed(std::istream& in);

  bool operator==(const tqOptimizedOutputFSMSpecification& other) const;
  bool operator!=(const tqOptimizedOutputFSMSpecification& other) const { return !(*this == other); }

  const std::vector<RowEntry>& GetRows() const { return rows; }
  const std::vector<Chunk>& GetChunks() const { return chunks; }
  const std::vector<OutputSequence>& GetOutputSequences() const { return outputSequences; }
  bool IsEmpty() const { return rows.empty(); }

 protected:
  // Back to the default-constructed state.
  void ClearTable();
  // Builds from the full table that read fills; a failed read empties this one.
  template <class Read>
  void LoadAndBuild(Read read);

  std::vector<RowEntry> rows;
  std::vector<Chunk> chunks;
  std::vector<OutputSequence> outputSequences;
  const RowEntry* rowData = nullptr;
  const Cell* cellData = nullptr;
  const OutputSequence* sequenceData = nullptr;
};

#define TQ_FSM_OPTIMIZED_EXTERN(n)                                                                      \
  extern template class tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, \
                                                          unsigned char, n>;
TQ_FSM_OPTIMIZED_EXTERN(2)
TQ_FSM_OPTIMIZED_EXTERN(4)
TQ_FSM_OPTIMIZED_EXTERN(8)
TQ_FSM_OPTIMIZED_EXTERN(16)
TQ_FSM_OPTIMIZED_EXTERN(32)
TQ_FSM_OPTIMIZED_EXTERN(64)
TQ_FSM_OPTIMIZED_EXTERN(128)
TQ_FSM_OPTIMIZED_EXTERN(256)
#undef TQ_FSM_OPTIMIZED_EXTERN

}  // namespace misc
