// misc::tqStringTokenizer: splits one line of text into tokens.
//
// Character mode: any delimiter character ends a token, quote characters
// group text that holds delimiters and are dropped; no token is ever empty.
// String mode: a separator string divides the text, a quote string protects
// separators inside a token; new tokens are appended to the ones held.
#pragma once

#include <cstddef>
#include <vector>

#include "runtime/export.h"
#include "runtime/tqstring.h"

namespace misc {

class TQ_API tqStringTokenizer {
 public:
  using Tokens = std::vector<tqstring>;
  using iterator = Tokens::iterator;
  using const_iterator = Tokens::const_iterator;

  // characterMode true: the first argument is the delimiter set; false: the
  // separator string.
  explicit tqStringTokenizer(const tqstring& delimitersOrSeparator = tqstring(u" "),
                             const tqstring& quotes = tqstring(u"\""), bool characterMode = true);
  tqStringTokenizer(const tqStringTokenizer& other);
  tqStringTokenizer& operator=(const tqStringTokenizer& other);
  ~tqStringTokenizer();

  void Tokenize(const tqstring& text);

  // Switches to the character mode.
  void SetDelimiters(const tqstring& delimiters);
  // Switches to the string mode.
  void SetSeparator(const tqstring& separator);
  void SetQuotes(const tqstring& quotes);

  std::size_t GetTokenCount() const { return tokens.size(); }
  // No range check: the caller keeps i below GetTokenCount().
  const tqstring& GetToken(std::size_t i) const { return tokens[i]; }
  tqstring& GetToken(std::size_t i) { return tokens[i]; }

  iterator begin() { return tokens.begin(); }
  iterator end() { return tokens.end(); }
  const_iterator begin() const { return tokens.begin(); }
  const_iterator end() const { return tokens.end(); }
  const Tokens& GetTokens() const { return tokens; }

  void ClearTokens() { tokens.clear(); }

  bool IsCharacterMode() const { return characterMode; }
  const tqstring& GetDelimiters() const { return delimiters; }
  const tqstring& GetSeparator() const { return separator; }
  const tqstring& GetQuotes() const { return quotes; }

 private:
  void TokenizeCharacters(const tqstring& text);
  void TokenizeString(const tqstring& text);

  tqstring delimiters;
  tqstring separator;
  bool characterMode;
  tqstring quotes;
  Tokens tokens;
};

}  // namespace misc
