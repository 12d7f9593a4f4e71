// The table loaders of the state-machine library, plain and class-compressed,
// for the specification, the output specification and the chunked table,
// and the names file. A table that loads must save and load back equal; a
// load that fails leaves the object empty.
//
// Input: one byte of choices, then the table file. Bits 0-2: what is loaded
// (0 specification, 1 output specification, 2-4 chunked table of 2, 16 or
// 256 cells a chunk, 5 names file, 6-7 a byte-driven machine, stepped over
// the bytes after its table); bit 3: the class-compressed format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "fsm/ascii_fsm.h"
#include "fsm/fsm_specification.h"
#include "fsm/optimized_output_fsm_specification.h"
#include "fsm/output_fsm_specification.h"
#include "fuzz/fuzz_support.h"
#include "runtime/exception.h"

namespace {

using Spec = misc::tqFSMSpecification<unsigned char, unsigned short>;
using OutputSpec = misc::tqOutputFSMSpecification<unsigned char, unsigned char, unsigned short>;
template <unsigned N>
using Chunked = misc::tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char, N>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void CheckTables(const Spec& spec, const char* what) {
  tqfuzz::Check(spec.cells.size() == static_cast<std::size_t>(spec.stateCount) * 256, what, "cell table size");
}

void CheckTables(const OutputSpec& spec, const char* what) {
  CheckTables(static_cast<const Spec&>(spec), what);
  tqfuzz::Check(spec.outputs.size() == spec.cells.size(), what, "output table size");
  tqfuzz::Check(spec.outputNames.size() == spec.outputNameCount, what, "output name count");
  for (const auto& list : spec.outputs)
    for (unsigned char symbol : list) tqfuzz::Check(symbol < spec.outputNames.size(), what, "output symbol");
}

bool IsEmpty(const Spec& spec) { return spec.stateCount == 0 && spec.cells.empty(); }
bool IsEmpty(const OutputSpec& spec) { return IsEmpty(static_cast<const Spec&>(spec)) && spec.outputs.empty(); }

// What Save can reproduce: a name for every state and input byte, and the
// held counts of the saved records.
void Normalise(Spec& spec) {
  spec.stateNames.resize(spec.stateCount);
  spec.inputNames.resize(256);
}
std::uint32_t CountLists(const OutputSpec& spec) {
  std::uint32_t lists = 0;
  for (const auto& list : spec.outputs) lists += list.empty() ? 0 : 1;
  return lists;
}
void Normalise(OutputSpec& spec) {
  Normalise(static_cast<Spec&>(spec));
  spec.outputCellCount = CountLists(spec);
}

template <class S>
void CheckSavesBack(S spec, const char* what) {
  Normalise(spec);
  File file(std::tmpfile());
  tqfuzz::Check(file != nullptr, "no temporary file");
  spec.Save(file.get());
  std::rewind(file.get());
  S back;
  try {
    back.Load(file.get());
  } catch (const misc::tqException&) {
    tqfuzz::Fail(what, "a saved table does not load back");
  }
  tqfuzz::Check(back == spec, what, "a saved table loads back different");
}

template <class S>
void LoadSpec(const std::string& bytes, bool compressed, const char* what) {
  std::istringstream in(bytes);
  S spec;
  try {
    if (compressed)
      spec.LoadCompressed(in);
    else
      spec.Load(in);
  } catch (const misc::tqException&) {
    tqfuzz::Check(IsEmpty(spec), what, "a failed load left content");
    return;
  }
  CheckTables(spec, what);
  CheckSavesBack(spec, what);
}

template <unsigned N>
void LoadChunked(const std::string& bytes, bool compressed) {
  OutputSpec full;
  Chunked<N> table;
  try {
    std::istringstream in(bytes);
    if (compressed)
      full.LoadCompressed(in);
    else
      full.Load(in);
  } catch (const misc::tqException&) {
    return;
  }
  try {
    table.Build(full);
  } catch (const misc::tqException&) {
    tqfuzz::Check(table.IsEmpty(), "chunked table", "a refused build left content");
    return;
  }
  OutputSpec expanded;
  table.ToOutputSpecification(expanded);
  // The chunked table saves as the expanded plain table and loads back equal.
  const std::string path = tqfuzz::ScratchDir() + "/chunked.tab";
  table.Save(path);
  Chunked<N> back;
  try {
    back.Load(tqfuzz::Units(path, false));
  } catch (const misc::tqException&) {
    tqfuzz::Fail("chunked table", "a saved table does not load back");
  }
  if (full.stateNames.size() == full.stateCount && full.inputNames.size() == 256 &&
      full.outputCellCount == CountLists(full))
    tqfuzz::Check(back == table, "chunked table", "a saved table loads back different");
  tqfuzz::Check(expanded.cells == full.cells, "chunked table", "expanded cells differ from the source");
  tqfuzz::Check(expanded.outputs == full.outputs, "chunked table", "expanded outputs differ from the source");
  for (std::uint32_t s = 0; s < full.stateCount && s < 64; ++s) {
    for (unsigned c = 0; c < 256; ++c) {
      std::uint32_t index = 0;
      const unsigned short next = table.NextState(static_cast<unsigned short>(s), static_cast<unsigned char>(c), index);
      const std::size_t cell = static_cast<std::size_t>(s) * 256 + c;
      tqfuzz::Check(next == full.cells[cell], "chunked table", "lookup differs from the source");
      tqfuzz::Check(table.GetOutputSequence(index) == full.outputs[cell], "chunked table",
                    "lookup output differs from the source");
    }
  }
}

// A machine that loads stays inside its table whatever it is fed.
void RunMachine(const std::string& bytes, bool compressed) {
  std::istringstream in(bytes);
  std::unique_ptr<misc::tqAsciiFSM> machine;
  try {
    machine = std::make_unique<misc::tqAsciiFSM>(in, compressed);
  } catch (const misc::tqException&) {
    return;
  }
  if (machine->IsEmpty()) return;
  in.clear();
  const std::streamoff at = in.tellg();
  if (at < 0) return;
  const std::uint32_t states = machine->stateCount;
  tqfuzz::Check(machine->GetCurrentState() < states, "machine", "start state outside the table");
  for (std::size_t i = static_cast<std::size_t>(at); i < bytes.size(); ++i) {
    const unsigned short next = machine->ProcessSymbol(static_cast<unsigned char>(bytes[i]));
    tqfuzz::Check(next < states, "machine", "a step left the table");
    tqfuzz::Check(machine->GetCurrentOutput() < machine->GetOutputSequences().size(), "machine",
                  "an output outside the table");
  }
}

void LoadNames(const std::string& bytes) {
  std::istringstream in(bytes);
  Spec spec;
  try {
    spec.LoadNames(in);
  } catch (const misc::tqException&) {
    tqfuzz::Check(spec.inputNames.empty() && spec.stateNames.empty(), "names file", "a failed load left names");
    return;
  }
  tqfuzz::Check(spec.inputNames.size() == 256, "names file", "input name count");
  tqfuzz::Check(spec.stateNames.size() == spec.stateCount, "names file", "state name count");
}

// A sound table of many states needs all its cells and per-cell lists (a
// few bytes can claim 65,536 states), which makes a run take seconds; such
// tables are skipped.
constexpr std::uint32_t kMaxStates = 1024;

std::uint32_t ClaimedStates(const std::string& bytes) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
    n |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tqfuzz::Input in(data, size);
  const std::uint8_t choice = in.Byte();
  const std::string bytes = in.Rest();
  if ((choice & 7u) != 5 && ClaimedStates(bytes) > kMaxStates) return 0;
  const bool compressed = (choice & 8) != 0;
  switch (choice & 7u) {
    case 0:
      LoadSpec<Spec>(bytes, compressed, "specification");
      break;
    case 1:
      LoadSpec<OutputSpec>(bytes, compressed, "output specification");
      break;
    case 2:
      LoadChunked<2>(bytes, compressed);
      break;
    case 3:
      LoadChunked<16>(bytes, compressed);
      break;
    case 4:
      LoadChunked<256>(bytes, compressed);
      break;
    case 5:
      LoadNames(bytes);
      break;
    default:
      RunMachine(bytes, compressed);
      break;
  }
  return 0;
}
