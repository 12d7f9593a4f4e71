// misc::tqFSMSpecification: the transition table of a state machine over a
// byte alphabet (every state has one cell per input byte), with its header
// states and names, loaded from and saved to the library's table files.
//
// Exists for <unsigned char, unsigned short> only. Loaders check every count,
// index, state and class against the file's own header (a state is 16 bits,
// so at most 65,536 states) and throw misc::tqException (code 0,
// "<function>: malformed or truncated table") on any violation or short
// read, leaving the object empty. File-name forms do nothing when the file
// does not open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "runtime/tqstring.h"

namespace misc {

namespace detail {
class TableReader;
class TableSource;
class TableWriter;
struct TableRecords;
}  // namespace detail

template <class TInput, class TState>
class tqFSMSpecification {
 public:
  // Class c < 256 is the single byte c; class 256 + j the j-th stored class.
  using ClassList = std::vector<std::vector<TInput>>;
  static constexpr std::uint32_t kInputCount = 256;

  std::uint32_t stateCount = 0;
  TState startState = 0;
  TState secondState = 0;
  TState defaultState = 0;
  std::uint32_t nonDefaultCellCount = 0;
  std::vector<TState> cells;  // stateCount x 256, cell of (s, c) at s * 256 + c
  std::vector<std::string> stateNames;
  std::vector<std::string> inputNames;

  tqFSMSpecification();
  tqFSMSpecification(const tqFSMSpecification& other);
  tqFSMSpecification& operator=(const tqFSMSpecification& other);
  explicit tqFSMSpecification(std::istream& in);
  explicit tqFSMSpecification(const tqstring& fileName);
  ~tqFSMSpecification();

  // Plain table format.
  void Load(std::FILE* file);
  std::istream& Load(std::istream& in);
  void Load(const tqstring& fileName);

  // Class-compressed format; the class list comes back filled.
  void LoadCompressed(std::FILE* file, ClassList& classes);
  void LoadCompressed(std::istream& in, ClassList& classes);
  void LoadCompressed(std::istream& in);
  void LoadCompressed(const tqstring& fileName);

  // Names file: 256 input names, a state count and the state names. Tables
  // are not resized. A failed names load empties the names only.
  void LoadNames(std::FILE* file);
  void LoadNames(std::istream& in);
  void LoadNames(const tqstring& fileName);

  // Plain table format, one record per non-default cell; a missing name is
  // written empty. The file-name form takes narrow (ANSI) text.
  void Save(std::FILE* file) const;
  void Save(const std::string& fileName) const;

  // nonDefaultCellCount is not compared.
  bool operator==(const tqFSMSpecification& other) const;
  bool operator!=(const tqFSMSpecification& other) const { return !(*this == other); }

  const std::string& GetStateName(TState state) const { return stateNames[state]; }
  const std::string& GetInputName(TInput input) const { return inputNames[input]; }
  static std::uint32_t GetRowIndex(TState state) { return static_cast<std::uint32_t>(state) * kInputCount; }
  const TState* GetRow(TState state) const { return cells.data() + GetRowIndex(state); }
  TState* GetRow(TState state) { return cells.data() + GetRowIndex(state); }
  TState GetTransition(TState state, TInput input) const { return cells[GetRowIndex(state) + input]; }
  TState& GetTransition(TState state, TInput input) { return cells[GetRowIndex(state) + input]; }

 protected:
  // Back to the default-constructed state.
  void Clear();
  // The loads over either kind of source; a failure empties what it read.
  void LoadFrom(detail::TableSource& source);
  void LoadCompressedFrom(detail::TableSource& source, ClassList& classes);
  void LoadNamesFrom(detail::TableSource& source);
  // Header, names and classes are stored as read; the cell records are
  // checked and kept, for ApplyCells once the whole input has been read.
  void ReadPlain(detail::TableReader& in, detail::TableRecords& records);
  void ReadCompressed(detail::TableReader& in, ClassList& classes, detail::TableRecords& records);
  // Sizes the cell table to the state count and applies the records in order.
  void ApplyCells(const detail::TableRecords& records);
  void ReadNames(detail::TableReader& in);
  void WritePlain(detail::TableWriter& out) const;
  // The number of cell records Save writes.
  std::uint32_t CountNonDefaultCells() const;
};

extern template class tqFSMSpecification<unsigned char, unsigned short>;

}  // namespace misc
