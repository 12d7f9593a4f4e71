// misc::tqOutputFSMSpecification: a state machine table whose every cell
// also carries a list of output symbols (action numbers, run in order when
// the machine takes that transition), with the names of the outputs.
//
// Exists for <unsigned char, unsigned char, unsigned short> only. Loads check
// as the base's do (an output symbol must name an output; at most 256 output
// names, as a symbol is one byte) and leave the whole object empty on
// failure. Save refuses a list longer than 255 symbols before writing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "fsm/fsm_specification.h"
#include "runtime/tqstring.h"

namespace misc {

template <class TInput, class TOutput, class TState>
class tqOutputFSMSpecification : public tqFSMSpecification<TInput, TState> {
  using Base = tqFSMSpecification<TInput, TState>;

 public:
  using OutputList = std::vector<TOutput>;

  std::uint32_t outputNameCount = 0;
  std::uint32_t outputCellCount = 0;
  std::vector<OutputList> outputs;       // indexed like cells
  std::vector<std::string> outputNames;  // with braces, as "{SetX}"

  tqOutputFSMSpecification();
  tqOutputFSMSpecification(const tqOutputFSMSpecification& other);
  tqOutputFSMSpecification& operator=(const tqOutputFSMSpecification& other);
  // Narrow (ANSI) name; plain format with its output part.
  explicit tqOutputFSMSpecification(const std::string& fileName);
  ~tqOutputFSMSpecification();

  // Plain format followed by its output part.
  void Load(std::FILE* file);
  std::istream& Load(std::istream& in);
  void Load(const tqstring& fileName);

  // Class-compressed format followed by its output part.
  void LoadCompressed(std::FILE* file);
  void LoadCompressed(std::istream& in);
  void LoadCompressed(const tqstring& fileName);

  // Plain format and output part, one record per non-empty list.
  void Save(std::FILE* file) const;
  void Save(const std::string& fileName) const;

  bool operator==(const tqOutputFSMSpecification& other) const;
  bool operator!=(const tqOutputFSMSpecification& other) const { return !(*this == other); }

  const std::string& GetOutputName(TOutput output) const { return outputNames[output]; }
  const OutputList& GetOutputs(TState state, TInput input) const {
    return outputs[Base::GetRowIndex(state) + input];
  }
  OutputList& GetOutputs(TState state, TInput input) { return outputs[Base::GetRowIndex(state) + input]; }
  const OutputList* GetOutputRow(TState state) const { return outputs.data() + Base::GetRowIndex(state); }
  OutputList* GetOutputRow(TState state) { return outputs.data() + Base::GetRowIndex(state); }

 protected:
  void Clear();
  // The loads over either kind of source; a failure empties the object.
  void LoadFrom(detail::TableSource& source);
  void LoadCompressedFrom(detail::TableSource& source);
  // The output records are checked and kept as the cell records are.
  void ReadPlainOutputs(detail::TableReader& in, detail::TableRecords& records);
  void ReadCompressedOutputs(detail::TableReader& in, const typename Base::ClassList& classes,
                             detail::TableRecords& records);
  // Sizes the output lists to the state count and applies the records in order.
  void ApplyOutputs(const detail::TableRecords& records);
  void CheckSavable() const;
};

extern template class tqOutputFSMSpecification<unsigned char, unsigned char, unsigned short>;

}  // namespace misc
