// Hand-made table files for the state-machine tests: a three-state word
// machine in both table formats, and a names file for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fsm/output_fsm_specification.h"
#include "tests/support/tq_test.h"

namespace fsmtest {

using Spec = misc::tqFSMSpecification<unsigned char, unsigned short>;
using OutSpec = misc::tqOutputFSMSpecification<unsigned char, unsigned char, unsigned short>;

// Little-endian byte image builder.
class Image {
 public:
  Image& U8(unsigned v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  Image& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
  Image& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Image& Raw(const std::string& s) {
    bytes += s;
    return *this;
  }
  Image& LenName(const std::string& s) { return U32(static_cast<std::uint32_t>(s.size())).Raw(s); }
  Image& NulName(const std::string& s) { return Raw(s).U8(0); }
  const std::string& str() const { return bytes; }

 private:
  std::string bytes;
};

// The word machine: state 0 Start, 1 Word, 2 Error (default). A letter leads
// to Word, a space back to Start; everything else to Error. In Start a letter
// carries {Begin}; in Word a space carries {End}, {Count}.
constexpr unsigned kStart = 0, kWord = 1, kError = 2;

inline std::string InputName(unsigned c) {
  if (c > 32 && c < 127) return std::string(1, static_cast<char>(c));
  return "#" + std::to_string(c);
}

inline const std::vector<std::string>& OutputNames() {
  static const std::vector<std::string> names = {"{Begin}", "{End}", "{Count}"};
  return names;
}

// Plain format with its output part. The cell (Start, 'x') is listed twice,
// first with a wrong target, so the file has 55 cell records for 54 cells.
inline std::string PlainWordTable(bool withOutputs = true) {
  Image im;
  im.U32(3).U16(kStart).U16(kError).U16(kError);
  im.U32(55);
  im.U32(kStart * 256 + 'x').U16(kError);
  for (unsigned s : {kStart, kWord}) {
    im.U32(s * 256 + ' ').U16(kStart);
    for (unsigned c = 'a'; c <= 'z'; ++c) im.U32(s * 256 + c).U16(kWord);
  }
  im.LenName("Start").LenName("Word").LenName("Error");
  for (unsigned c = 0; c < 256; ++c) im.LenName(InputName(c));
  if (withOutputs) {
    im.U32(27);
    for (unsigned c = 'a'; c <= 'z'; ++c) im.U32(kStart * 256 + c).U8(1).U8(0);
    im.U32(kWord * 256 + ' ').U8(2).U8(1).U8(2);
    im.U32(3);
    for (const auto& n : OutputNames()) im.LenName(n);
  }
  return im.str();
}

// The same machine in the class-compressed format (no names). Class 256 is
// the letters, class 257 the space. With lineFeeds a line feed ends a word
// as a space does.
inline std::string CompressedWordTable(bool lineFeeds = false) {
  Image im;
  im.U32(3).U16(kStart).U16(kError).U16(kError);
  im.U32(2);
  im.U32(26);
  for (unsigned c = 'a'; c <= 'z'; ++c) im.U8(c);
  im.U32(1).U8(' ');
  im.U32(lineFeeds ? 5 : 4);
  if (lineFeeds) im.U16(kWord).U16('\n').U16(kStart);
  im.U16(kStart).U16(256).U16(kWord);
  im.U16(kStart).U16(257).U16(kStart);
  im.U16(kWord).U16(256).U16(kWord);
  im.U16(kWord).U16(' ').U16(kStart);
  im.U32(2);
  im.U16(kStart).U16(256).U8(1).U8(0);
  im.U16(kWord).U16(257).U8(2).U8(1).U8(2);
  im.U32(3);
  for (const auto& n : OutputNames()) im.NulName(n);
  return im.str();
}

inline std::string WordNamesFile() {
  Image im;
  for (unsigned c = 0; c < 256; ++c) im.NulName(InputName(c));
  im.U32(3).NulName("Start").NulName("Word").NulName("Error");
  return im.str();
}

// The expected full table of the word machine.
inline OutSpec ExpectedWordTable() {
  OutSpec s;
  s.stateCount = 3;
  s.startState = kStart;
  s.secondState = kError;
  s.defaultState = kError;
  s.nonDefaultCellCount = 55;
  s.cells.assign(3 * 256, kError);
  s.outputs.resize(3 * 256);
  for (unsigned st : {kStart, kWord}) {
    s.cells[st * 256 + ' '] = kStart;
    for (unsigned c = 'a'; c <= 'z'; ++c) s.cells[st * 256 + c] = kWord;
  }
  for (unsigned c = 'a'; c <= 'z'; ++c) s.outputs[kStart * 256 + c] = {0};
  s.outputs[kWord * 256 + ' '] = {1, 2};
  s.stateNames = {"Start", "Word", "Error"};
  for (unsigned c = 0; c < 256; ++c) s.inputNames.push_back(InputName(c));
  s.outputNameCount = 3;
  s.outputCellCount = 27;
  s.outputNames = OutputNames();
  return s;
}

// Writes bytes to a fresh file and answers its path.
std::string WriteTempFile(const std::string& bytes, const std::string& name = "table.bin");
using tqtest::ReadFile;

}  // namespace fsmtest
