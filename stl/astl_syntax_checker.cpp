/*
 * Turns ASCII STL bytes into triangles by running the embedded state table, whose actions are
 * bound by name to static functions here. The actions pass a number from numberBuffer to value,
 * then to a coordinate of current, then to the normal or a corner, and at last to OnTriangle. From
 * the same table, Tables derives shortcuts once per coordinate type: action shapes, number paths
 * and whole-line paths. The remaining methods manage the text block, whose offsets for lines, scan
 * and number must move together.
 */
#include "stl/astl_syntax_checker.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <locale>
#include <streambuf>
#include <string>
#include <utility>

#include "runtime/exception.h"
#include "runtime/tqstring.h"
#include "stl/astl_grammar.h"
#include "stl/astl_number.h"

namespace {

// A read-only stream over a fixed block: the embedded grammar read like a file.
class membuf : public std::streambuf {
 public:
  membuf(const unsigned char* data, std::size_t size) {
    // The get area is never written through: nothing here puts back or overflows.
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    // The whole block is the get area, so the inherited underflow reports the end of input after
    // its last byte.
    setg(begin, begin, begin + size);
  }
};

// The buffer is the first base so that it is constructed before the istream that receives its
// address.
class imemstream : private membuf, public std::istream {
 public:
  imemstream(const unsigned char* data, std::size_t size)
      : membuf(data, size), std::istream(static_cast<membuf*>(this)) {}

  // Gives an lvalue for a temporary, which could not bind to a std::istream& itself. The temporary
  // lives until the base constructor it is passed to returns, so the stream is usable only that
  // long.
  std::istream& Stream() { return *this; }
};

}  // namespace

namespace cadcam {

template <class T>
tqASTLParser<T>::tqASTLParser()
    : misc::tqSyntaxChecker(imemstream(GetASTLGrammarData(), GetASTLGrammarSize()).Stream(),
                            misc::tqstring()),
      numberStream(std::ios_base::in),
      value() {
  // The bound functions are static and receive the machine as an argument; Self leads back from it
  // to the parser.
  RegisterFunction("SetNormal", &SetNormal);
  RegisterFunction("SetFirstPoint", &SetFirstPoint);
  RegisterFunction("SetSecondPoint", &SetSecondPoint);
  RegisterFunction("SetThirdPoint", &SetThirdPoint);
  RegisterFunction("OutputTriangle", &OutputTriangle);
  RegisterFunction("SetX", &SetX);
  RegisterFunction("SetY", &SetY);
  RegisterFunction("SetZ", &SetZ);
  RegisterFunction("PushCurrentSymbol", &PushCurrentSymbol);
  RegisterFunction("GetFloat", &GetFloat);
  // Keeps the point as decimal sign whatever the global locale is.
  numberStream.imbue(std::locale::classic());
}

template <class T>
tqASTLParser<T>::~tqASTLParser() = default;

// Always throws, so no scan continues past an error. The message is built from position, which
// must already stand at the offending byte; the three arguments are not used.
template <class T>
void tqASTLParser<T>::ReportError(unsigned short, unsigned char, unsigned short) {
  std::ostringstream text;
  text << "\tUnexpected symbol at: " << position.GetLine() << ":" << position.GetColumn() << "\n"
       << std::flush;
  text << " Previous line: '" << position.GetPreviousLine() << "'\n" << std::flush;
  text << " Current line: \"" << position.GetCurrentLine() << "\"\n" << std::flush;
  const std::string s = text.str();
  throw misc::tqException(0, misc::from_ansi(s.data(), static_cast<int>(s.size())), nullptr);
}

// The default drops the triangle, so the parser alone only checks syntax; a reader overrides this
// to collect facets.
template <class T>
void tqASTLParser<T>::OnTriangle(const Point&, const Point&, const Point&, const Point&) {}

template <class T>
void tqASTLParser<T>::PushCurrentSymbol(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  tqASTLParser& p = Self(machine);
  p.numberBuffer.push_back(static_cast<char>(p.GetCurrentSymbol()));
}

// Converts the bytes gathered by PushCurrentSymbol and empties the buffer, or the next number
// would be appended to this one. For "1.5", three pushes and this call leave 1.5 in value, where
// SetX, SetY or SetZ picks it up.
template <class T>
void tqASTLParser<T>::GetFloat(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  tqASTLParser& p = Self(machine);
  detail::ConvertSTLNumber(p.numberBuffer, p.numberStream, p.value);
  p.numberBuffer.clear();
}

template <class T>
void tqASTLParser<T>::SetX(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).current.x = Self(machine).value;
}
template <class T>
void tqASTLParser<T>::SetY(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).current.y = Self(machine).value;
}
template <class T>
void tqASTLParser<T>::SetZ(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).current.z = Self(machine).value;
}
template <class T>
void tqASTLParser<T>::SetNormal(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  // The normal and the three corners are all assembled in current, so each must be copied out
  // before the next coordinates overwrite it.
  Self(machine).normal = Self(machine).current;
}
template <class T>
void tqASTLParser<T>::SetFirstPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).firstPoint = Self(machine).current;
}
template <class T>
void tqASTLParser<T>::SetSecondPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).secondPoint = Self(machine).current;
}
template <class T>
void tqASTLParser<T>::SetThirdPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).thirdPoint = Self(machine).current;
}
template <class T>
void tqASTLParser<T>::OutputTriangle(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  tqASTLParser& p = Self(machine);
  // The stored points are not reset afterwards: a part that is not set again keeps its value for
  // the next triangle.
  p.OnTriangle(p.normal, p.firstPoint, p.secondPoint, p.thirdPoint);
}

namespace {

// The rank of each action in the usual shape, 0 for an action outside it.
template <class Action>
int ShapeRank(Action a) {
  switch (a) {
    case Action::GetFloat:
      return 1;
    case Action::SetX:
    case Action::SetY:
    case Action::SetZ:
      return 2;
    case Action::SetNormal:
    case Action::SetFirst:
    case Action::SetSecond:
    case Action::SetThird:
      return 3;
    case Action::Output:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

// Condenses an action sequence into flags that can be run without a loop. Ranks must rise
// strictly, so each kind occurs at most once and in the fixed order. GetFloat, SetZ, SetThird,
// Output (1, 2, 3, 4) gives getFloat, set 3, keep 4 and output; SetX before GetFloat falls from 2
// to 1 and returns the default shape. An empty sequence passes as a shape that does nothing.
template <class T>
typename tqASTLParser<T>::Shape tqASTLParser<T>::ShapeOf(const std::vector<Step>& program) {
  Shape shape;
  int rank = 0;
  for (const Step& step : program) {
    const int r = ShapeRank(step.kind);
    if (r <= rank) return Shape();  // outside the shape, or out of its order
    rank = r;
    switch (step.kind) {
      case Action::GetFloat:
        shape.getFloat = true;
        break;
      case Action::SetX:
        shape.set = 1;
        break;
      case Action::SetY:
        shape.set = 2;
        break;
      case Action::SetZ:
        shape.set = 3;
        break;
      case Action::SetNormal:
        shape.keep = 1;
        break;
      case Action::SetFirst:
        shape.keep = 2;
        break;
      case Action::SetSecond:
        shape.keep = 3;
        break;
      case Action::SetThird:
        shape.keep = 4;
        break;
      case Action::Output:
        shape.output = true;
        break;
      default:
        break;
    }
  }
  shape.general = false;
  return shape;
}

// Recognises an action by the address of its bound function, not by its name. A number beyond the
// table, an unbound action or a foreign function gives Other, which ShapeOf then refuses.
template <class T>
typename tqASTLParser<T>::Action tqASTLParser<T>::KindOf(unsigned char action) const {
  const Function f = action < functions.size() ? functions[action] : nullptr;
  const std::pair<Function, Action> known[] = {{&PushCurrentSymbol, Action::Push},
                                               {&GetFloat, Action::GetFloat},
                                               {&SetX, Action::SetX},
                                               {&SetY, Action::SetY},
                                               {&SetZ, Action::SetZ},
                                               {&SetNormal, Action::SetNormal},
                                               {&SetFirstPoint, Action::SetFirst},
                                               {&SetSecondPoint, Action::SetSecond},
                                               {&SetThirdPoint, Action::SetThird},
                                               {&OutputTriangle, Action::Output}};
  for (const auto& k : known) {
    if (f != nullptr && f == k.first) return k.second;
  }
  return Action::Other;
}

// Programs, shapes and passable flags are all indexed by the output number that NextState
// delivers, so each sequence must add exactly one entry to each.
template <class T>
void tqASTLParser<T>::FindPrograms(ScanTables& t, std::vector<bool>& passable) const {
  const std::vector<OutputSequence>& sequences = GetOutputSequences();
  passable.assign(sequences.size(), false);
  for (std::size_t k = 0; k < sequences.size(); ++k) {
    std::vector<Step> program;
    for (unsigned char action : sequences[k]) program.push_back(Step{KindOf(action), action});
    passable[k] = program.size() == 1 && program[0].kind == Action::Push;
    // ~0u means that no push-only sequence has been found yet; the first one found is kept.
    if (passable[k] && t.push == ~0u) t.push = static_cast<std::uint32_t>(k);
    t.shapes.push_back(ShapeOf(program));
    t.programs.push_back(std::move(program));
  }
}

// Compares '1' to '9' with '0' in every state, both the next state and the output. Only when all
// agree may a zero stand for any digit in the sample numbers walked below; a single differing
// state makes this false.
template <class T>
bool tqASTLParser<T>::DigitsStepAlike() const {
  const std::size_t states = GetRows().size() / kRunsPerState;
  for (unsigned char d = '1'; d <= '9'; ++d) {
    for (std::size_t s = 0; s < states; ++s) {
      std::uint32_t zeroOutput = 0, output = 0;
      const auto state = static_cast<unsigned short>(s);
      if (NextState(state, '0', zeroOutput) != NextState(state, d, output) || zeroOutput != output) return false;
    }
  }
  return true;
}

template <class T>
void tqASTLParser<T>::FindNumberPaths(ScanTables& t, bool digitsAlike) const {
  const std::size_t states = GetRows().size() / kRunsPerState;
  // Four entries per state, one for each sign combination: bit 1 of k is the number's minus, bit 0
  // the exponent's, so k = 3 walks "-0.000000e-00".
  t.numberPaths.assign(states * 4, NumberPath());
  t.numberStarts.assign(states, 0);
  for (std::size_t s = 0; digitsAlike && s < states; ++s) {
    for (int k = 0; k < 4; ++k) {
      const std::string number = std::string(k & 2 ? "-" : "") + (k & 1 ? "0.000000e-00" : "0.000000e+00");
      NumberPath path;
      path.valid = s != defaultState;
      unsigned short at = static_cast<unsigned short>(s);
      for (char c : number) {
        std::uint32_t output = 0;
        const unsigned short next = NextState(at, static_cast<unsigned char>(c), output);
        // Each byte must do nothing but push; any other action inside the number would be lost
        // when it is taken in one step.
        if (next == defaultState || output != t.push) path.valid = false;
        // After the loop this is the state before the last byte, not the one the walk started
        // from.
        path.before = at;
        at = next;
      }
      path.end = at;
      // Not from inside a number: there the test would run on every
      // separator and never pay.
      if (path.end == s) path.valid = false;
      if (path.valid) {
        t.numberPaths[s * 4 + static_cast<std::size_t>(k)] = path;
        t.numberStarts[s] = 1;
      }
    }
  }
}

template <class T>
const typename tqASTLParser<T>::ScanTables& tqASTLParser<T>::Tables() {
  // Every parser runs the embedded table with these bindings.
  static const ScanTables common = [this] {
    // FindPrograms has to come first: the runs need passable, and the path searches need push and
    // the shapes.
    ScanTables t;
    std::vector<bool> passable;
    FindPrograms(t, passable);
    // Line feeds move the line; zero and 0x1A bytes never reach the machine.
    t.runs = misc::tqStateRuns(*this, {0, 0x1A, '\n'}, passable);
    // A number path holds for every number of its signs where every digit
    // steps as every other in every state.
    const bool digitsAlike = t.push != ~0u && DigitsStepAlike();
    FindNumberPaths(t, digitsAlike);
    if (digitsAlike) FindLinePaths(t);
    return t;
  }();
  return common;
}

namespace {

// The lines that make up most of a file as writers lay it out, after the
// indentation (which the runs pass).
struct LineShape {
  // At most 16 bytes, because FindLinePaths copies it into arrays of that size; "facet normal "
  // has 13.
  const char* text;
  bool numbers;
};
constexpr LineShape kLineShapes[] = {{"vertex ", true},
                                     {"facet normal ", true},
                                     {"outer loop\n", false},
                                     {"endloop\n", false},
                                     {"endfacet\n", false}};

// Each sign of each number and of its exponent; digits step alike.
constexpr int kSignVariants = 64;

// Variant v of a shape's line, and the role of each byte: -1 fixed text,
// 0 a number's byte, 1 + k the separator after number k.
void ShapeLine(const LineShape& shape, int v, std::string& line, std::vector<int>& role) {
  // Each number takes two bits of v, which makes 4 * 4 * 4 = 64 variants. For v = 6 the first
  // number is "-0.000000e+00", the second "0.000000e-00" and the third has no minus. The role list
  // must stay as long as the line, since WalkLine reads both with one index.
  line = shape.text;
  role.assign(line.size(), -1);
  if (!shape.numbers) return;
  for (int k = 0; k < 3; ++k) {
    const int signs = (v >> (2 * k)) & 3;
    const std::string number = std::string(signs & 2 ? "-" : "") + (signs & 1 ? "0.000000e-00" : "0.000000e+00");
    line += number;
    role.insert(role.end(), number.size(), 0);
    line += k == 2 ? '\n' : ' ';
    role.push_back(1 + k);
  }
}

}  // namespace

// Steps the table through one sample line and records what a jump over that line has to reproduce.
// It returns false as soon as a byte reaches the default state or has an action that such a jump
// could not replay.
template <class T>
bool tqASTLParser<T>::WalkLine(const ScanTables& t, unsigned short from, const std::string& line,
                               const std::vector<int>& role, bool numbers, LinePath& found) const {
  found.first = static_cast<unsigned char>(line[0]);
  found.numbers = numbers;
  unsigned short at = from;
  std::uint32_t output = 0;
  for (std::size_t b = 0; b < line.size(); ++b) {
    // Taken before the step, so at the end these two hold the state before the last byte and the
    // output of the byte before it.
    found.before = at;
    found.beforeOutput = output;
    at = NextState(at, static_cast<unsigned char>(line[b]), output);
    if (at == defaultState) return false;
    if (role[b] == 0 && output != t.push) return false;
    // Actions that run straight through, never one that looks at the machine.
    if (output != 0 && role[b] != 0 &&
        (output >= t.shapes.size() || t.shapes[output].general || output == t.push))
      return false;
    // Role 1 + k belongs to the separator after number k, so its output goes to slot k.
    if (role[b] > 0) found.separators[role[b] - 1] = output;
    if (role[b] < 0 && output != 0) {
      // Room for one, and none before numbers: their shape is checked first.
      if (found.textAction != 0 || numbers) return false;
      found.textAction = output;
      found.textActionAt = static_cast<unsigned char>(b);
    }
  }
  found.end = at;
  found.output = output;
  return true;
}

// The fields left out, such as first and numbers, depend only on the shape and so cannot differ
// between its variants. The states passed inside a number may differ, as long as the walks meet
// again at the end.
template <class T>
bool tqASTLParser<T>::SameWalk(const LinePath& a, const LinePath& b) {
  return a.end == b.end && a.before == b.before && a.beforeOutput == b.beforeOutput && a.output == b.output &&
         a.textAction == b.textAction && a.textActionAt == b.textActionAt &&
         std::equal(std::begin(a.separators), std::end(a.separators), std::begin(b.separators));
}

template <class T>
void tqASTLParser<T>::FindLinePaths(ScanTables& t) const {
  const std::size_t states = GetRows().size() / kRunsPerState;
  t.linePaths.assign(states, LinePath());
  std::string line;
  std::vector<int> role;
  for (std::size_t s = 0; s < states; ++s) {
    if (s == defaultState) continue;
    for (const LineShape& shape : kLineShapes) {
      // A path only where every variant of the line walks alike.
      LinePath path;
      bool valid = true;
      for (int v = 0; valid && v < (shape.numbers ? kSignVariants : 1); ++v) {
        ShapeLine(shape, v, line, role);
        LinePath found;
        valid = WalkLine(t, static_cast<unsigned short>(s), line, role, shape.numbers, found);
        if (!valid) break;
        // Variant 0 is the reference that the other 63 are compared with.
        if (v == 0) {
          path = found;
        } else {
          valid = SameWalk(found, path);
        }
      }
      if (!valid) continue;
      const std::size_t length = std::strlen(shape.text);
      path.textLength = static_cast<unsigned char>(length);
      // The mask is 0xFF over the fixed text and 0 after it: for "vertex " 7 bytes count and the
      // other 9 are ignored in a masked comparison.
      unsigned char bytes[16] = {}, mask[16] = {};
      std::memcpy(bytes, shape.text, length);
      std::memset(mask, 0xFF, length);
      std::memcpy(path.text, bytes, sizeof bytes);
      std::memcpy(path.textMask, mask, sizeof mask);
      t.linePaths[s] = path;
      break;  // one shape per state: its first byte picks it
    }
  }
}

// Returns free space after textEnd for at least wanted bytes and sets room to all that is free.
// The call may shift or reallocate the block, so pointers from earlier calls must not be used
// afterwards; positions are therefore kept as offsets.
template <class T>
unsigned char* tqASTLParser<T>::TextSpace(std::size_t wanted, std::size_t& room) {
  if (text.size() - textEnd < wanted) {
    // Only the previous line, the current one and an unfinished number are
    // still needed.
    std::size_t keep = previousLineStart;
    // A number still being read may begin before the previous line; its start then sets how much
    // is kept.
    if (number == Number::InText && numberStart < keep) keep = numberStart;
    if (keep != 0) {
      // The regions may overlap, hence memmove. Every live offset must drop by the same amount;
      // the number's offsets mean something only while it is InText.
      std::memmove(text.data(), text.data() + keep, textEnd - keep);
      textEnd -= keep;
      scanned -= keep;
      lineStart -= keep;
      previousLineStart -= keep;
      if (number == Number::InText) {
        numberStart -= keep;
        numberEnd -= keep;
      }
      // This range referred to the old layout; it is emptied instead of shifted.
      readyStart = readyEnd = 0;
    }
    // Doubling keeps repeated growth cheap when a very long line prevents discarding. An empty
    // block asked for 1 byte becomes 4,096.
    if (text.size() - textEnd < wanted)
      text.resize(std::max(2 * text.size(), textEnd + std::max<std::size_t>(wanted, 4096)));
  }
  room = text.size() - textEnd;
  return text.data() + textEnd;
}

// Appends the bytes from from up to, but not including, to. A number held only as offsets is
// copied first so that the order survives: "1." followed by 0x1A and "5" becomes "1.5" in the
// buffer.
template <class T>
void tqASTLParser<T>::PushApart(std::size_t from, std::size_t to) {
  // Not one piece of the text (a 0x1A between its bytes): copied.
  if (number == Number::InText) {
    numberBuffer.assign(text.begin() + static_cast<std::ptrdiff_t>(numberStart),
                        text.begin() + static_cast<std::ptrdiff_t>(numberEnd));
    number = Number::InBuffer;
  }
  numberBuffer.insert(numberBuffer.end(), text.begin() + static_cast<std::ptrdiff_t>(from),
                      text.begin() + static_cast<std::ptrdiff_t>(to));
}

// Converts a number in place when it is one piece of the text, otherwise from the buffer, which is
// then emptied for the next one. Either way the result is in value and no number is pending.
template <class T>
void tqASTLParser<T>::ConvertNumber() {
  if (number == Number::InText) {
    const char* begin = reinterpret_cast<const char*>(text.data());
    detail::ConvertSTLNumber(begin + numberStart, begin + numberEnd, numberStream, value);
  } else {
    detail::ConvertSTLNumber(numberBuffer, numberStream, value);
    numberBuffer.clear();
  }
  number = Number::None;
}

// Rebuilds the line count and the two line texts from the offsets, so position is current only
// after this call. 0x1A bytes are left out because the machine never saw them.
template <class T>
void tqASTLParser<T>::SyncPosition() {
  const auto lineText = [this](std::size_t from, std::size_t to) {
    std::string line;
    for (std::size_t k = from; k < to; ++k) {
      if (text[k] != 0x1A) line.push_back(static_cast<char>(text[k]));
    }
    return line;
  };
  // The previous line ends one byte before lineStart, which drops its line feed. On the first line
  // there is none, and with lineStart at 0 the subtraction would wrap.
  position.Assign(lines, lineText(lineStart, scanned),
                  lines == 0 ? std::string() : lineText(previousLineStart, lineStart - 1));
}

// Call this after the last ScanText, so that position describes where the input ended.
template <class T>
void tqASTLParser<T>::FinishText() {
  SyncPosition();
}

// The members are defined in this source file, so a further coordinate type needs its own
// instantiation here.
template class tqASTLParser<float>;
template class tqASTLParser<double>;

}  // namespace cadcam
