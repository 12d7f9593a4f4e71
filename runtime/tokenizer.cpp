/*
 * Splits text into a token list held by the object, with one of two algorithms that a mode flag
 * selects. The setters choose the mode together with its delimiters or separator, and Tokenize
 * dispatches on it. Character mode replaces the list on each call, while string mode adds to it,
 * so a caller who wants a fresh list there calls ClearTokens first. Both modes read the same quote
 * text: one as a set of characters, the other as a whole string.
 */
#include "runtime/tokenizer.h"

#include <string_view>

namespace misc {

// The first argument fills the field its mode reads; the other one stays empty until its setter
// runs.
tqStringTokenizer::tqStringTokenizer(const tqstring& delimitersOrSeparator, const tqstring& quotes_,
                                     bool characterMode_)
    : delimiters(characterMode_ ? delimitersOrSeparator : tqstring()),
      separator(characterMode_ ? tqstring() : delimitersOrSeparator),
      characterMode(characterMode_),
      quotes(quotes_) {}

tqStringTokenizer::tqStringTokenizer(const tqStringTokenizer& other) = default;

tqStringTokenizer& tqStringTokenizer::operator=(const tqStringTokenizer& other) {
  if (this != &other) {
    delimiters = other.delimiters;
    separator = other.separator;
    characterMode = other.characterMode;
    quotes = other.quotes;
    tokens = other.tokens;
  }
  return *this;
}

tqStringTokenizer::~tqStringTokenizer() = default;

void tqStringTokenizer::SetDelimiters(const tqstring& d) {
  delimiters = d;
  characterMode = true;
}

void tqStringTokenizer::SetSeparator(const tqstring& s) {
  separator = s;
  characterMode = false;
}

void tqStringTokenizer::SetQuotes(const tqstring& q) { quotes = q; }

// The text must not be one of the held tokens, because the list changes while the text is still
// being read.
void tqStringTokenizer::Tokenize(const tqstring& text) {
  if (characterMode) {
    TokenizeCharacters(text);
  } else {
    TokenizeString(text);
  }
}

void tqStringTokenizer::TokenizeCharacters(const tqstring& text) {
  tokens.clear();
  // One reservation per call keeps the per-line hot loop free of allocations.
  tokens.reserve(text.size());
  tqstring current;
  current.reserve(text.size());
  const std::u16string_view delims = delimiters.view();
  const std::u16string_view quoteSet = quotes.view();
  bool inQuotes = false;
  for (const char16_t c : text.view()) {
    // Delimiters are tested first, so a character in both sets splits the text outside quotes and
    // closes a quotation inside them.
    if (!inQuotes && delims.find(c) != std::u16string_view::npos) {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else if (quoteSet.find(c) != std::u16string_view::npos) {
      // Any character of the set closes what another one opened.
      inQuotes = !inQuotes;
    } else {
      current.push_back(c);
    }
  }
  // The last token has no delimiter after it. An unclosed quotation also ends here, with its
  // delimiters kept.
  if (!current.empty()) tokens.push_back(current);
}

void tqStringTokenizer::TokenizeString(const tqstring& text) {
  using view = std::u16string_view;
  constexpr auto npos = view::npos;
  if (text.empty()) return;
  // An empty separator would match at position 0 without shortening the rest, and the loop below
  // would not end.
  if (separator.empty()) {
    tokens.push_back(text);
    return;
  }
  const view sep = separator.view();
  const view quote = quotes.view();
  view rest = text.view();
  while (!rest.empty()) {
    const std::size_t s = rest.find(sep);
    if (s == npos) {
      tokens.emplace_back(std::u16string(rest));
      return;
    }
    if (s == 0) {  // never an empty token
      rest.remove_prefix(sep.size());
      continue;
    }
    const view candidate = rest.substr(0, s);
    // A match at position 0 counts as found in all three searches below.
    const std::size_t t = quote.empty() ? npos : candidate.find(quote);
    if (t == npos) {
      tokens.emplace_back(std::u16string(candidate));
      rest.remove_prefix(s + sep.size());
      continue;
    }
    // With separator , and quote " the text a"b,c"d,e has s = 3 and t = 1. The token starts as a,
    // takes b,c from between the quotes at 1 and 5, then d up to the separator at 7. That gives
    // ab,cd and leaves e.
    std::u16string token(rest.substr(0, t));
    const std::size_t opened = t + quote.size();
    const std::size_t closing = rest.find(quote, opened);
    if (closing == npos) {
      token.append(rest.substr(opened));
      tokens.emplace_back(std::move(token));
      return;
    }
    token.append(rest.substr(opened, closing - opened));
    const std::size_t after = closing + quote.size();
    const std::size_t next = rest.find(sep, after);
    if (next == npos) {
      token.append(rest.substr(after));
      tokens.emplace_back(std::move(token));
      return;
    }
    token.append(rest.substr(after, next - after));
    tokens.emplace_back(std::move(token));
    rest.remove_prefix(next + sep.size());
  }
}

}  // namespace misc
