// cadcam::tqASTLParser<T>: a syntax checker running the embedded ASCII STL
// grammar. The grammar's ten actions are bound by name; they collect the
// number characters, convert each number (the "C" locale's stream extraction
// decides the value) and assemble the normal and the three corners, handed
// to OnTriangle when a facet's "endloop" is read. A syntax error throws
// misc::tqException (code 0) with a three-line text: line and column (from
// 0 and from 1), the previous line, the current line up to the bad byte.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fsm/state_runs.h"
#include "fsm/syntax_checker.h"
#include "geometry/point.h"
#include "runtime/always_inline.h"
#include "stl/astl_number.h"

namespace cadcam {

template <class T>
class tqASTLParser : public misc::tqSyntaxChecker {
 public:
  using Point = tqTPoint3d<T>;

  // Loads the embedded grammar and binds the actions; stands in the start state.
  tqASTLParser();
  tqASTLParser(const tqASTLParser&) = delete;
  tqASTLParser& operator=(const tqASTLParser&) = delete;
  ~tqASTLParser() override;

  void ReportError(unsigned short previousState, unsigned char symbol, unsigned short newState) override;
  // The OutputTriangle action; does nothing at this level.
  virtual void OnTriangle(const Point& normal, const Point& first, const Point& second, const Point& third);

 protected:
  // A reader hands its bytes over in blocks: it writes them at TextSpace and
  // runs them with ScanText, which steps the machine as ProcessSymbol would
  // byte by byte (a zero byte ends the text, 0x1A bytes are passed over) but
  // keeps the text itself: the line texts of a report and the text of a
  // number are taken from it in place, and runs of bytes that keep the
  // machine in its state, %e numbers and whole lines of the usual shapes
  // are passed at once.
  //
  // Room for at least wanted bytes after those held (room tells how many).
  unsigned char* TextSpace(std::size_t wanted, std::size_t& room);
  // Runs the n bytes just written at TextSpace. Reader is the object's
  // concrete class: its OnTriangle is called without dispatch. Answers false
  // at a zero byte. GetScanned counts the bytes scanned so far (not that zero
  // byte), also when an action or the report throws (the byte that threw
  // counts).
  template <class Reader>
  bool ScanText(Reader& reader, std::size_t n);
  std::size_t GetScanned() const { return scanned; }
  // The position and the machine as the bytes scanned so far left them.
  void FinishText();

  std::vector<char> numberBuffer;
  std::istringstream numberStream;
  T value;
  Point current;
  Point normal;
  Point firstPoint;
  Point secondPoint;
  Point thirdPoint;

 private:
  enum class Action : unsigned char {
    Push,
    GetFloat,
    SetX,
    SetY,
    SetZ,
    SetNormal,
    SetFirst,
    SetSecond,
    SetThird,
    Output,
    Other
  };
  struct Step {
    Action kind;
    unsigned char action;
  };
  // A sequence of the usual shape, run straight through: GetFloat, a set of
  // x, y or z, a copy of the triple, OutputTriangle, each one optional and
  // in this order. Any other sequence runs its steps one by one.
  struct Shape {
    bool general = true;
    bool getFloat = false;
    unsigned char set = 0;   // 1, 2, 3: x, y, z
    unsigned char keep = 0;  // 1 to 4: normal, first, second, third point
    bool output = false;
  };
  // Where the machine goes over a number of the shape C's %e writes, from a
  // state where each of its bytes pushes and none fails: the state after
  // it and the state before its last byte. Per state, one path for each
  // sign of the number and of its exponent.
  struct NumberPath {
    bool valid = false;
    unsigned short end = 0;
    unsigned short before = 0;
  };
  // Where the machine goes over a whole line of a usual shape (a keyword
  // line, or a keyword and three %e numbers with single spaces between, as
  // writers put vertices and normals), from a state that takes every such
  // line alike, whatever the signs: no byte fails, the numbers' bytes push,
  // and the separators and at most one byte of the fixed text carry actions
  // that run straight through (Shape). The line ends at its line feed.
  struct LinePath {
    unsigned char first = 0;
    unsigned char textLength = 0;  // 0 for no path
    bool numbers = false;          // the fixed text, then three numbers, each with its separator
    std::uint64_t text[2] = {0, 0};
    std::uint64_t textMask[2] = {0, 0};
    unsigned char textActionAt = 0;  // the byte of the fixed text with an action, if textAction != 0
    std::uint32_t textAction = 0;
    std::uint32_t separators[3] = {0, 0, 0};
    unsigned short end = 0;
    unsigned short before = 0;       // the state before the line feed
    std::uint32_t output = 0;        // the line feed's output
    std::uint32_t beforeOutput = 0;  // the output of the byte before it
  };
  // What the scan needs of the table: runs it may pass at once, each output
  // sequence's actions, the number and line paths. The same for every
  // parser, as the table and the bindings are.
  struct ScanTables {
    misc::tqStateRuns runs;
    std::vector<std::vector<Step>> programs;
    std::vector<Shape> shapes;
    std::uint32_t push = ~0u;                 // the sequence of PushCurrentSymbol alone, if any
    std::vector<NumberPath> numberPaths;      // four per state
    std::vector<unsigned char> numberStarts;  // 1 for a state with a valid path
    std::vector<LinePath> linePaths;          // one per state
  };
  // The steps of Tables(): each output sequence's program and shape (and
  // which sequences a run may take); whether every digit steps as '0' does;
  // the number paths (none where digits do not step alike); the line paths.
  Action KindOf(unsigned char action) const;
  void FindPrograms(ScanTables& t, std::vector<bool>& passable) const;
  bool DigitsStepAlike() const;
  void FindNumberPaths(ScanTables& t, bool digitsAlike) const;
  void FindLinePaths(ScanTables& t) const;
  // Steps the machine over line from state from, as a line path would pass
  // it (role: see the source); false where no path may pass it.
  bool WalkLine(const ScanTables& t, unsigned short from, const std::string& line, const std::vector<int>& role,
                bool numbers, LinePath& found) const;
  static bool SameWalk(const LinePath& a, const LinePath& b);
  const ScanTables& Tables();
  static Shape ShapeOf(const std::vector<Step>& program);
  // The bytes from..to of the text join the number.
  void PushText(std::size_t from, std::size_t to) {
    if (number == Number::None) {
      number = Number::InText;
      numberStart = from;
      numberEnd = to;
    } else if (number == Number::InText && numberEnd == from) {
      numberEnd = to;
    } else {
      PushApart(from, to);
    }
  }
  void PushApart(std::size_t from, std::size_t to);
  // The number's value: the one read while scanning when the number is just
  // those bytes, else converted from its text.
  void TakeNumber() {
    if (number == Number::InText && numberStart == readyStart && numberEnd == readyEnd) {
      value = readyValue;
      number = Number::None;
    } else {
      ConvertNumber();
    }
  }
  void ConvertNumber();
  // ScanText's steps. The machine while scanning: the text, the byte at i,
  // the end, and the members of the machine kept in locals (Store writes
  // them back); and the tables' paths, which no step changes.
  struct Cursor {
    const LinePath* const linePaths;
    const unsigned char* const numberStarts;
    const NumberPath* const numberPaths;
    const std::uint32_t push;
    const unsigned char* const base;
    std::size_t i;
    const std::size_t end;
    unsigned short state;
    unsigned short before;
    unsigned char symbol;
    unsigned char beforeSymbol;
    std::uint32_t output;
    std::uint32_t beforeOutput;
  };
  // The actions of output sequence output; c: the machine as the scan
  // stands, stored before an action that may look at the machine.
  template <class Reader>
  void RunActions(Reader& reader, std::uint32_t output, const Cursor& c);
  void SyncPosition();

  // Inlined wherever it is called: the cursor's address never escapes the
  // scan, so its members stay in registers.
  void Store(const Cursor& c);
  // A whole line of a usual shape at once; false where the text at i is none.
  template <class Reader>
  bool PassLine(Reader& reader, Cursor& c);
  // A number as C's %e writes it, its value read on the way; false where
  // the text at i is none.
  bool PassNumber(Cursor& c);
  // The run of bytes from i on that keep the state (step: the first byte's,
  // perhaps into the run's state); step becomes that of the byte after it.
  void PassRun(Cursor& c, const misc::tqStateRuns::View& runs, std::uint32_t& step);
  // The state's literal at once; false where the text at i is not it.
  bool PassLiteral(Cursor& c, const misc::tqStateRuns::View& runs);
  // The byte at i on its own (step: its step), with its actions and the
  // report of a byte that leads into the default state.
  template <class Reader>
  void StepByte(Reader& reader, Cursor& c, std::uint32_t step);

  std::vector<unsigned char> text;
  std::size_t textEnd = 0;  // bytes held
  std::size_t scanned = 0;  // bytes used
  std::size_t lineStart = 0;
  std::size_t previousLineStart = 0;
  std::uint64_t lines = 0;
  enum class Number : unsigned char { None, InText, InBuffer } number = Number::None;
  std::size_t numberStart = 0;
  std::size_t numberEnd = 0;
  // The value of the %e number at readyStart..readyEnd of the text.
  std::size_t readyStart = 0;
  std::size_t readyEnd = 0;
  T readyValue{};
  const ScanTables* tables = nullptr;

  static tqASTLParser& Self(misc::tqFunctionalAsciiFSM* machine) {
    return *static_cast<tqASTLParser*>(machine);
  }
  static void PushCurrentSymbol(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void GetFloat(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetX(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetY(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetZ(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetNormal(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetFirstPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetSecondPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetThirdPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void OutputTriangle(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
};

template <class T>
template <class Reader>
TQ_ALWAYS_INLINE inline void tqASTLParser<T>::RunActions(Reader& reader, std::uint32_t output, const Cursor& c) {
  const Shape& shape = tables->shapes[output];
  if (!shape.general) {
    if (shape.getFloat) TakeNumber();
    if (shape.set == 1) current.x = value;
    if (shape.set == 2) current.y = value;
    if (shape.set == 3) current.z = value;
    if (shape.keep != 0) {
      Point* const kept[] = {&normal, &firstPoint, &secondPoint, &thirdPoint};
      *kept[shape.keep - 1] = current;
    }
    if (shape.output) reader.Reader::OnTriangle(normal, firstPoint, secondPoint, thirdPoint);
    return;
  }
  for (const Step& step : tables->programs[output]) {
    switch (step.kind) {
      case Action::Push:
        PushText(scanned - 1, scanned);
        break;
      case Action::GetFloat:
        TakeNumber();
        break;
      case Action::SetX:
        current.x = value;
        break;
      case Action::SetY:
        current.y = value;
        break;
      case Action::SetZ:
        current.z = value;
        break;
      case Action::SetNormal:
        normal = current;
        break;
      case Action::SetFirst:
        firstPoint = current;
        break;
      case Action::SetSecond:
        secondPoint = current;
        break;
      case Action::SetThird:
        thirdPoint = current;
        break;
      case Action::Output:
        reader.Reader::OnTriangle(normal, firstPoint, secondPoint, thirdPoint);
        break;
      case Action::Other:
        // A function of another kind may look at the machine.
        Store(c);
        SyncPosition();
        misc::tqFunctionalAsciiFSM::ExecuteAction(step.action);
        break;
    }
  }
}

template <class T>
template <class Reader>
TQ_ALWAYS_INLINE inline bool tqASTLParser<T>::PassLine(Reader& reader, Cursor& c) {
  const LinePath& line = c.linePaths[c.state];
  if (line.first != c.base[c.i] || line.textLength == 0 || c.end - c.i < 64) return false;
  const unsigned char* const p = c.base + c.i;
  std::uint64_t words[2];
  std::memcpy(words, p, sizeof words);
  const std::uint64_t differ =
      ((words[0] ^ line.text[0]) & line.textMask[0]) | ((words[1] ^ line.text[1]) & line.textMask[1]);
  if (differ != 0) return false;
  const std::size_t first = c.i;
  if (!line.numbers) {
    c.i += line.textLength;
    if (line.textAction != 0) {
      scanned = first + line.textActionAt + 1;
      RunActions(reader, line.textAction, c);
    }
  } else {
    // The bytes of each shape are checked before anything runs, so the rest
    // is stepped where it differs.
    const unsigned char* q[3];
    std::size_t negative[3];
    const unsigned char* at = p + line.textLength;
    unsigned ok = 1;
    for (int k = 0; k < 3; ++k) {
      negative[k] = *at == '-';
      q[k] = at + negative[k];
      ok &= unsigned{detail::IsExponentForm(q[k])} & unsigned{q[k][12] == (k == 2 ? '\n' : ' ')};
      at = q[k] + 13;
    }
    if (ok == 0) return false;
    for (int k = 0; k < 3; ++k) {
      const std::size_t from = static_cast<std::size_t>(q[k] - c.base) - negative[k];
      const std::size_t to = static_cast<std::size_t>(q[k] - c.base) + 12;
      PushText(from, to);
      if (number == Number::InText && numberStart == from &&
          detail::ExponentFormValue(q[k], negative[k] != 0, readyValue)) {
        readyStart = from;
        readyEnd = to;
      }
      if (line.separators[k] != 0) {
        scanned = to + 1;
        RunActions(reader, line.separators[k], c);
      }
    }
    c.i = static_cast<std::size_t>(at - c.base);
  }
  c.before = line.before;
  c.beforeSymbol = c.base[c.i - 2];
  c.symbol = '\n';
  c.beforeOutput = line.beforeOutput;
  c.output = line.output;
  c.state = line.end;
  ++lines;
  previousLineStart = lineStart;
  lineStart = c.i;
  return true;
}

template <class T>
TQ_ALWAYS_INLINE inline bool tqASTLParser<T>::PassNumber(Cursor& c) {
  if (c.numberStarts[c.state] == 0 || c.end - c.i < 17) return false;
  const unsigned char* const p = c.base + c.i;
  // Arithmetic on the sign rather than branches: signs follow no pattern.
  const std::size_t negative = *p == '-';
  const unsigned char* const q = p + negative;
  if (!detail::IsExponentForm(q)) return false;
  const NumberPath& path = c.numberPaths[std::size_t{c.state} * 4 + negative * 2 + (q[9] == '-')];
  if (!path.valid) return false;
  const std::size_t first = c.i;
  c.i += 12 + negative;
  PushText(first, c.i);
  if (number == Number::InText && numberStart == first && detail::ExponentFormValue(q, negative != 0, readyValue)) {
    readyStart = first;
    readyEnd = c.i;
  }
  c.before = path.before;
  c.beforeSymbol = c.base[c.i - 2];
  c.symbol = c.base[c.i - 1];
  c.beforeOutput = c.push;
  c.output = c.push;
  c.state = path.end;
  return true;
}

template <class T>
TQ_ALWAYS_INLINE inline void tqASTLParser<T>::PassRun(Cursor& c, const misc::tqStateRuns::View& runs,
                                                      std::uint32_t& step) {
  const unsigned short from = c.state;
  if (step & misc::tqStateRuns::kEnters) c.state = misc::tqStateRuns::TargetOf(step);
  const misc::tqStateRuns::StateShortcuts& in = runs.Of(c.state);
  const std::size_t first = c.i;
  c.i = static_cast<std::size_t>(misc::tqStateRuns::Skip(in, c.base + c.i, c.base + c.end) - c.base);
  const bool several = c.i - first >= 2;
  c.before = several ? c.state : from;
  c.beforeSymbol = several ? c.base[c.i - 2] : c.symbol;
  c.symbol = c.base[c.i - 1];
  c.beforeOutput = several ? in.output : c.output;
  c.output = in.output;
  if (c.output != 0) PushText(first, c.i);
  if (c.i != c.end) step = runs.StepOf(c.state, c.base[c.i]);
}

template <class T>
TQ_ALWAYS_INLINE inline bool tqASTLParser<T>::PassLiteral(Cursor& c, const misc::tqStateRuns::View& runs) {
  const misc::tqStateRuns::StateShortcuts& shortcuts = runs.Of(c.state);
  if (c.end - c.i < 8 || !misc::tqStateRuns::Matches(shortcuts, c.base + c.i)) return false;
  const std::size_t length = shortcuts.literalLength;
  c.i += length;
  c.before = shortcuts.literalBefore;
  c.beforeSymbol = length >= 2 ? c.base[c.i - 2] : c.symbol;
  c.symbol = c.base[c.i - 1];
  c.beforeOutput = length >= 2 ? 0 : c.output;
  c.output = 0;
  c.state = shortcuts.literalEnd;
  return true;
}

template <class T>
template <class Reader>
TQ_ALWAYS_INLINE inline void tqASTLParser<T>::StepByte(Reader& reader, Cursor& c, std::uint32_t step) {
  const unsigned char b = c.base[c.i];
  const std::uint32_t next = misc::tqStateRuns::OutputOf(step);
  const unsigned short target = misc::tqStateRuns::TargetOf(step);
  c.before = c.state;
  c.beforeSymbol = c.symbol;
  c.symbol = b;
  c.beforeOutput = c.output;
  c.output = next;
  c.state = target;
  ++c.i;
  if (b == '\n') {
    ++lines;
    previousLineStart = lineStart;
    lineStart = c.i;
  }
  if (next == c.push) {
    // A number's first byte, the action most bytes with one carry.
    PushText(c.i - 1, c.i);
  } else if (next != 0 || target == defaultState) {
    scanned = c.i;
    if (next != 0) RunActions(reader, next, c);
    if (target == defaultState) {
      Store(c);
      SyncPosition();
      this->ReportError(c.before, b, target);
    }
  }
}

template <class T>
TQ_ALWAYS_INLINE inline void tqASTLParser<T>::Store(const Cursor& c) {
  currentState = c.state;
  previousState = c.before;
  currentSymbol = c.symbol;
  previousSymbol = c.beforeSymbol;
  currentOutput = c.output;
  previousOutput = c.beforeOutput;
  rowOffset = GetRowOffset(c.state);
}

template <class T>
template <class Reader>
bool tqASTLParser<T>::ScanText(Reader& reader, std::size_t n) {
  assert(n <= text.size() - textEnd && "the bytes were written at TextSpace");
  if (tables == nullptr) tables = &Tables();
  const unsigned char* const base = text.data();
  std::size_t i = textEnd;
  const std::size_t end = textEnd + n;
  textEnd = end;
  if (rowData == nullptr) {
    // No table: the step refuses the first byte it is given.
    for (; i < end; ++i) {
      if (base[i] == 0) return false;
      if (base[i] != 0x1A) ProcessSymbol(base[i]);
    }
    return true;
  }
  // The machine in locals; members again whenever anything else may look.
  Cursor c{tables->linePaths.data(),
           tables->numberStarts.data(),
           tables->numberPaths.data(),
           tables->push,
           base,
           i,
           end,
           currentState,
           previousState,
           currentSymbol,
           previousSymbol,
           currentOutput,
           previousOutput};
  const misc::tqStateRuns::View runs = tables->runs.GetView();
  bool more = true;
  while (c.i < c.end) {
    // Whole lines of the usual shapes and %e numbers at once, the bulk of a
    // file; then runs of bytes that keep the state, literals, and last the
    // byte's own step.
    if (PassLine(reader, c) || PassNumber(c)) continue;
    std::uint32_t step = runs.StepOf(c.state, base[c.i]);
    if (step & (misc::tqStateRuns::kStays | misc::tqStateRuns::kEnters)) {
      // A run, perhaps from the byte that steps into its state.
      PassRun(c, runs, step);
      if (c.i == c.end) break;
    }
    if (PassLine(reader, c) || PassNumber(c) || PassLiteral(c, runs)) continue;
    const unsigned char b = base[c.i];
    if (b == 0) {
      more = false;
      break;
    }
    if (b == 0x1A) {
      ++c.i;
      continue;
    }
    StepByte(reader, c, step);
  }
  scanned = c.i;
  Store(c);
  return more;
}

extern template class tqASTLParser<float>;
extern template class tqASTLParser<double>;

}  // namespace cadcam
