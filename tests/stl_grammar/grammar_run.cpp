#include "tests/stl_grammar/grammar_run.h"

#include <locale>
#include <sstream>
#include <stdexcept>

#include "stl/astl_grammar.h"

namespace tqtest {

namespace {

class Reader {
 public:
  Reader(const unsigned char* data, std::size_t size) : p(data), end(data + size) {}
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | (static_cast<std::uint32_t>(U16()) << 16);
  }
  unsigned short U16() {
    const unsigned low = U8();
    return static_cast<unsigned short>(low | (U8() << 8u));
  }
  unsigned char U8() {
    if (p == end) throw std::runtime_error("table ends early");
    return *p++;
  }
  std::size_t Offset(const unsigned char* base) const { return static_cast<std::size_t>(p - base); }

 private:
  const unsigned char* p;
  const unsigned char* end;
};

LoadedGrammar Load() {
  const unsigned char* data = cadcam::GetASTLGrammarData();
  Reader r(data, cadcam::GetASTLGrammarSize());
  LoadedGrammar g;
  g.stateCount = r.U32();
  g.startState = r.U16();
  g.secondState = r.U16();
  g.defaultState = r.U16();
  g.storedClasses = r.U32();
  std::vector<std::vector<unsigned char>> classes(256 + g.storedClasses);
  for (int c = 0; c < 256; ++c) classes[c] = {static_cast<unsigned char>(c)};
  for (std::uint32_t j = 0; j < g.storedClasses; ++j) {
    std::uint32_t n = r.U32();
    while (n--) classes[256 + j].push_back(r.U8());
  }
  g.cells.assign(static_cast<std::size_t>(g.stateCount) * 256, g.defaultState);
  g.triples = r.U32();
  for (std::uint32_t i = 0; i < g.triples; ++i) {
    const unsigned short from = r.U16(), cls = r.U16(), to = r.U16();
    for (unsigned char b : classes.at(cls)) g.cells.at(from * 256u + b) = to;
    if (to != g.defaultState) g.nonDefaultCellCount += static_cast<std::uint32_t>(classes[cls].size());
  }
  g.outputs.assign(g.cells.size(), {});
  g.records = r.U32();
  for (std::uint32_t i = 0; i < g.records; ++i) {
    const unsigned short from = r.U16(), cls = r.U16();
    std::vector<unsigned char> list(r.U8());
    for (auto& a : list) a = r.U8();
    for (unsigned char b : classes.at(cls)) g.outputs.at(from * 256u + b) = list;
    g.outputCellCount += static_cast<std::uint32_t>(classes[cls].size());
  }
  const std::uint32_t names = r.U32();
  for (std::uint32_t i = 0; i < names; ++i) {
    std::string name;
    for (unsigned char c = r.U8(); c != 0; c = r.U8()) name += static_cast<char>(c);
    g.outputNames.push_back(name);
  }
  g.bytesRead = r.Offset(data);
  return g;
}

}  // namespace

const LoadedGrammar& EmbeddedGrammar() {
  static const LoadedGrammar g = Load();
  return g;
}

GrammarRun RunGrammar(const std::string& input) {
  const LoadedGrammar& g = EmbeddedGrammar();
  GrammarRun run;
  std::string number, line, previousLine;
  std::array<double, 3> current{};
  double value = 0;
  std::array<double, 12> facet{};
  std::istringstream numberStream;
  numberStream.imbue(std::locale::classic());
  unsigned short state = g.startState;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(input[i]);
    const std::size_t cell = state * 256u + byte;
    state = g.cells[cell];
    if (byte == '\n') {
      previousLine.swap(line);
      line.clear();
    } else {
      line += static_cast<char>(byte);
    }
    std::string trace;
    for (unsigned char action : g.outputs[cell]) {
      const std::string& name = g.outputNames.at(action);
      if (name != "{PushCurrentSymbol}")
        trace += (trace.empty() ? "" : ",") + name.substr(1, name.size() - 2);
      if (name == "{PushCurrentSymbol}") {
        number += static_cast<char>(byte);
      } else if (name == "{GetFloat}") {
        numberStream.clear();
        numberStream.str(number);
        value = 0;
        numberStream >> value;
        number.clear();
      } else if (name == "{SetX}") {
        current[0] = value;
      } else if (name == "{SetY}") {
        current[1] = value;
      } else if (name == "{SetZ}") {
        current[2] = value;
      } else {
        int slot = -1;
        if (name == "{SetNormal}") slot = 0;
        if (name == "{SetFirstPoint}") slot = 1;
        if (name == "{SetSecondPoint}") slot = 2;
        if (name == "{SetThirdPoint}") slot = 3;
        if (slot >= 0) {
          for (int k = 0; k < 3; ++k) facet[slot * 3 + k] = current[k];
        } else if (name == "{OutputTriangle}") {
          run.facets.push_back(facet);
        } else {
          throw std::runtime_error("unknown action " + name);
        }
      }
    }
    if (!trace.empty()) run.actionTrace.emplace_back(i, trace);
    if (state == g.defaultState) {
      if (!g.outputs[cell].empty()) throw std::runtime_error("actions on a transition into the error state");
      run.error = true;
      std::uint64_t lineNo = 0;
      for (std::size_t k = 0; k <= i; ++k) lineNo += input[k] == '\n';
      run.errorLine = lineNo;
      run.errorColumn = line.size();
      run.errorPreviousLine = previousLine;
      run.errorCurrentLine = line;
      run.facetsAtError = run.facets.size();
      break;
    }
  }
  run.finalState = state;
  return run;
}

}  // namespace tqtest
