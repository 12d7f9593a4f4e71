#include "tools/stl_grammar/astl_grammar_builder.h"

#include <cstddef>
#include <initializer_list>
#include <stdexcept>

namespace tqgen {

namespace detail {

// Stored symbol classes, in the order the table numbers them (256 + j).
enum SymbolClass : std::uint16_t {
  kLineFeed = 256,
  kText = 257,  // 0x20..0x7E, space included
  kCarriageReturn = 258,
  kHash = 259,
  kNumberChar = 260,  // "+-.0123456789Ee"
  kSpace = 261,
  kTab = 262,
};

// Action numbers are positions in the output-name list the reader binds by name.
enum Action : std::uint8_t {
  kPushCurrentSymbol = 0,
  kGetFloat = 1,
  kSetZ = 2,
  kSetFirstPoint = 3,
  kSetX = 4,
  kSetY = 5,
  kOutputTriangle = 6,
  kSetThirdPoint = 7,
  kSetNormal = 8,
  kSetSecondPoint = 9,
};

const char* const kOutputNames[] = {
    "{PushCurrentSymbol}", "{GetFloat}",      "{SetZ}",      "{SetFirstPoint}", "{SetX}", "{SetY}",
    "{OutputTriangle}",    "{SetThirdPoint}", "{SetNormal}", "{SetSecondPoint}"};

const std::uint16_t kWhitespace[] = {kTab, kLineFeed, kCarriageReturn, kSpace};
const std::uint16_t kLineEnd[] = {kLineFeed, kCarriageReturn};

using Actions = std::vector<std::uint8_t>;

// States are handed out in creation order and numbered at the end, so the
// rules below read as the language and the layout lives in one place.
class Builder {
 public:
  using State = std::size_t;

  State NewState() {
    stateCount++;
    return stateCount - 1;
  }

  void Go(State from, std::uint16_t symbolClass, State to) { triples.push_back({from, symbolClass, to}); }
  void Go(State from, std::uint16_t symbolClass, State to, Actions actions) {
    Go(from, symbolClass, to);
    records.push_back({from, symbolClass, std::move(actions)});
  }
  void GoWhitespace(State from, State to, const Actions& actions = {}) {
    for (std::uint16_t c : kWhitespace) {
      if (actions.empty()) {
        Go(from, c, to);
      } else {
        Go(from, c, to, actions);
      }
    }
  }

  // A keyword in its two forms, all lower or all upper case: the first letter
  // picks the form, both forms end in one shared state.
  struct Keyword {
    State end;
    State lowerFirst;  // state after the first lower-case letter
    State upperFirst;
  };
  Keyword AddKeyword(State from, const char* word, const Actions& lastLetterActions = {}) {
    Keyword k{NewState(), 0, 0};
    for (int upper = 0; upper < 2; ++upper) {
      State at = from;
      for (const char* p = word; *p; ++p) {
        const bool last = p[1] == '\0';
        const State next = last ? k.end : NewState();
        const std::uint16_t c = Letter(*p, upper != 0);
        if (last && !lastLetterActions.empty()) {
          Go(at, c, next, lastLetterActions);
        } else {
          Go(at, c, next);
        }
        if (p == word) (upper ? k.upperFirst : k.lowerFirst) = next;
        at = next;
      }
    }
    return k;
  }

  // WS+ after `from`; answers the whitespace state.
  State WhitespaceRun(State from, const Actions& firstActions = {}) {
    const State w = NewState();
    GoWhitespace(from, w, firstActions);
    GoWhitespace(w, w);
    return w;
  }

  // NUMCHAR+ after `from`; every number character is pushed. Without
  // `repeat` the caller adds the number's own loop (NumberLoop) later.
  State Number(State from, bool repeat = true) {
    const State n = NewState();
    Go(from, kNumberChar, n, {kPushCurrentSymbol});
    if (repeat) NumberLoop(n);
    return n;
  }
  void NumberLoop(State n) { Go(n, kNumberChar, n, {kPushCurrentSymbol}); }

  // Three numbers separated by WS+, the first after WS+ from `keyword`;
  // the third number's state is answered without its ending.
  State ThreeNumbers(State keyword, bool repeatLast = true) {
    State w = WhitespaceRun(keyword);
    State n = Number(w);
    w = WhitespaceRun(n, {kGetFloat, kSetX});
    n = Number(w);
    w = WhitespaceRun(n, {kGetFloat, kSetY});
    return Number(w, repeatLast);
  }

  // TEXT* then EOL into `to`.
  void RestOfLine(State from, State to) {
    Go(from, kText, from);
    for (std::uint16_t c : kLineEnd) Go(from, c, to);
  }

  // "#", TEXT+, EOL into `outside`.
  void Comment(State from, State outside) {
    const State hash = NewState();
    const State text = NewState();
    Go(from, kHash, hash);
    Go(hash, kText, text);
    RestOfLine(text, outside);
  }

  // "solid" line, body of colours and facets, end-solid line into `outside`.
  void Solid(State from, State outside) {
    const State name = AddKeyword(from, "solid").end;
    const State body = NewState();
    RestOfLine(name, body);
    GoWhitespace(body, body);

    const Keyword color = AddKeyword(body, "color");
    const State thirdColorValue = ThreeNumbers(color.end, false);

    const Keyword facet = AddKeyword(body, "facet");
    State w = WhitespaceRun(facet.end);
    const State normal = AddKeyword(w, "normal").end;
    w = WhitespaceRun(ThreeNumbers(normal), {kGetFloat, kSetZ, kSetNormal});
    // "outer" and "loop" are separated by exactly one space.
    const State outer = AddKeyword(w, "outer ").end;
    w = WhitespaceRun(AddKeyword(outer, "loop").end);
    for (std::uint8_t setPoint : {kSetFirstPoint, kSetSecondPoint, kSetThirdPoint}) {
      const State vertex = AddKeyword(w, "vertex").end;
      w = WhitespaceRun(ThreeNumbers(vertex), {kGetFloat, kSetZ, setPoint});
    }
    State end = AddKeyword(w, "end").end;
    Go(end, kSpace, end);
    w = WhitespaceRun(AddKeyword(end, "loop", {kOutputTriangle}).end);
    end = AddKeyword(w, "end").end;
    Go(end, kSpace, end);
    RestOfLine(AddKeyword(end, "facet").end, body);

    const Keyword endSolid = AddKeyword(body, "end");
    Go(endSolid.end, kSpace, endSolid.end);
    RestOfLine(AddKeyword(endSolid.end, "solid").end, outside);

    // The third colour value also ends where the body's next item begins.
    // "e" and "E" are number characters: the class triple written last keeps
    // them in the number.
    const Actions endValue = {kGetFloat, kSetZ};
    Go(thirdColorValue, 'c', color.lowerFirst, endValue);
    Go(thirdColorValue, 'C', color.upperFirst, endValue);
    Go(thirdColorValue, 'f', facet.lowerFirst, endValue);
    Go(thirdColorValue, 'F', facet.upperFirst, endValue);
    Go(thirdColorValue, 'e', endSolid.lowerFirst, endValue);
    Go(thirdColorValue, 'E', endSolid.upperFirst, endValue);
    GoWhitespace(thirdColorValue, body, endValue);
    NumberLoop(thirdColorValue);
  }

  struct Edge {
    State from;
    std::uint16_t symbolClass;
    State to;
  };
  struct Record {
    State from;
    std::uint16_t symbolClass;
    Actions actions;
  };

  std::size_t stateCount = 0;
  std::vector<Edge> triples;
  std::vector<Record> records;

 private:
  static std::uint16_t Letter(char c, bool upper) {
    if (c == ' ') return kSpace;
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return static_cast<unsigned char>(c);
  }
};

std::vector<std::vector<std::uint8_t>> StoredClasses() {
  std::vector<std::vector<std::uint8_t>> classes(7);
  classes[kLineFeed - 256] = {10};
  for (int b = 0x20; b <= 0x7E; ++b) classes[kText - 256].push_back(static_cast<std::uint8_t>(b));
  classes[kCarriageReturn - 256] = {13};
  classes[kHash - 256] = {'#'};
  for (const char* p = "+-.0123456789Ee"; *p; ++p) {
    classes[kNumberChar - 256].push_back(static_cast<std::uint8_t>(*p));
  }
  classes[kSpace - 256] = {' '};
  classes[kTab - 256] = {9};
  return classes;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace detail

std::vector<std::uint8_t> ASTLGrammarTable::Serialize() const {
  std::vector<std::uint8_t> out;
  detail::Put32(out, stateCount);
  detail::Put16(out, startState);
  detail::Put16(out, secondState);
  detail::Put16(out, defaultState);
  detail::Put32(out, static_cast<std::uint32_t>(classes.size()));
  for (const auto& c : classes) {
    detail::Put32(out, static_cast<std::uint32_t>(c.size()));
    out.insert(out.end(), c.begin(), c.end());
  }
  detail::Put32(out, static_cast<std::uint32_t>(triples.size()));
  for (const Triple& t : triples) {
    detail::Put16(out, t.from);
    detail::Put16(out, t.symbolClass);
    detail::Put16(out, t.to);
  }
  detail::Put32(out, static_cast<std::uint32_t>(records.size()));
  for (const OutputRecord& r : records) {
    detail::Put16(out, r.from);
    detail::Put16(out, r.symbolClass);
    out.push_back(static_cast<std::uint8_t>(r.actions.size()));
    out.insert(out.end(), r.actions.begin(), r.actions.end());
  }
  detail::Put32(out, static_cast<std::uint32_t>(outputNames.size()));
  for (const std::string& name : outputNames) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
  }
  out.push_back(0);  // not read by the loader; kept so the block ends in a NUL
  return out;
}

ASTLGrammarTable BuildASTLGrammar() {
  detail::Builder b;
  const detail::Builder::State start = b.NewState();
  const detail::Builder::State outside = b.NewState();

  // A file begins with its first item: a comment or a solid. The items that
  // follow are built a second time from the outside state, so the first
  // solid and comment have states of their own.
  b.GoWhitespace(outside, outside);
  b.Comment(start, outside);
  b.Comment(outside, outside);
  b.Solid(start, outside);
  b.Solid(outside, outside);

  // Numbering: start and outside keep their fixed numbers, the other states
  // follow in creation order; numbers up to the error state stay unused.
  if (b.stateCount > kASTLErrorState) throw std::logic_error("grammar needs more states than the table has");
  std::vector<std::uint16_t> number(b.stateCount);
  std::uint16_t next = 0;
  for (std::size_t s = 0; s < b.stateCount; ++s) {
    if (s == start) {
      number[s] = kASTLStartState;
      continue;
    }
    if (s == outside) {
      number[s] = kASTLOutsideState;
      continue;
    }
    while (next == kASTLStartState || next == kASTLOutsideState) next++;
    number[s] = next++;
  }

  ASTLGrammarTable t;
  t.stateCount = kASTLStateCount;
  t.startState = kASTLStartState;
  t.secondState = kASTLSpareState;
  t.defaultState = kASTLErrorState;
  t.classes = detail::StoredClasses();
  for (const auto& tr : b.triples) t.triples.push_back({number[tr.from], tr.symbolClass, number[tr.to]});
  for (const auto& r : b.records) t.records.push_back({number[r.from], r.symbolClass, r.actions});
  for (const char* name : detail::kOutputNames) t.outputNames.emplace_back(name);
  return t;
}

}  // namespace tqgen
