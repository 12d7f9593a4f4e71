/*
 * Tests the two ways in which the tokenizer splits a text. Character mode ends a token at any one
 * of a set of delimiter characters, while string mode splits at a whole separator string. In both,
 * quotes protect what they enclose and are dropped from the token. The modes differ in what a
 * second Tokenize does: character mode starts afresh, string mode appends to the tokens already
 * there.
 */
#include "runtime/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tq_test.h"

namespace {

using misc::tqStringTokenizer;
using tqtest::U;

// Copies the tokens in order as narrow strings, so that they can be compared with plain literals.
std::vector<std::string> Words(const tqStringTokenizer& t) {
  std::vector<std::string> out;
  for (const misc::tqstring& s : t) out.push_back(misc::to_ansi(s));
  return out;
}

struct Case {
  const char* name;
  const char* text;
  std::vector<std::string> expected;
};

// Runs of delimiters give no empty tokens. A quote neither starts nor ends a token, it only
// switches the delimiters off: x"y z"w stays one token, "xy zw". A quote left open runs to the end
// of the text.
TEST(TokenizerCharacterMode, SplitsByDelimitersAndQuotes) {
  const Case cases[] = {
      {"blanks and tabs", " \tfacet  normal 0\t0 1 \t", {"facet", "normal", "0", "0", "1"}},
      {"empty", "", {}},
      {"delimiters only", " \t \t", {}},
      {"quoted blank", "a \"b c\" d", {"a", "b c", "d"}},
      {"empty quotes join", "a\"\"b", {"ab"}},
      {"unterminated quote", "a \"b c", {"a", "b c"}},
      {"quote inside token", "x\"y z\"w v", {"xy zw", "v"}},
  };
  for (const Case& c : cases) {
    tqStringTokenizer t;
    t.SetDelimiters(U(" \t"));
    t.Tokenize(U(c.text));
    EXPECT_EQ(Words(t), c.expected) << c.name;
    EXPECT_EQ(t.GetTokenCount(), c.expected.size()) << c.name;
  }
}

TEST(TokenizerCharacterMode, AnyQuoteClosesAndSharedCharacterActsBothWays) {
  // In character mode, the first string holds the delimiters and the second the quotes.
  tqStringTokenizer t(U(" |"), U("'\"|"));
  // ' opens, " closes; | is a delimiter outside quotes and closes inside.
  t.Tokenize(U("a'b c\"d e|f 'g h|i"));
  EXPECT_EQ(Words(t), (std::vector<std::string>{"ab cd", "e", "f", "g hi"}));
}

TEST(TokenizerCharacterMode, SecondCallKeepsOnlyItsOwnTokens) {
  tqStringTokenizer t;
  t.Tokenize(U("one two three"));
  t.Tokenize(U("four"));
  EXPECT_EQ(Words(t), (std::vector<std::string>{"four"}));
  EXPECT_EQ(t.GetToken(0), U("four"));
  // ClearTokens empties the list without another Tokenize.
  t.ClearTokens();
  EXPECT_EQ(t.GetTokenCount(), 0u);
}

// Pieces without content between separators are dropped, as in character mode. Text after a
// closing quote joins the same token until the next separator, so k"a, b"m becomes "ka, bm".
TEST(TokenizerStringMode, SplitsBySeparatorWithQuotes) {
  struct StringCase {
    const char* name;
    const char* separator;
    const char* text;
    std::vector<std::string> expected;
  };
  const StringCase cases[] = {
      {"doubled separator", ", ", "x, y, , z", {"x", "y", "z"}},
      {"leading and trailing separator", ", ", ", a, ", {"a"}},
      {"quote at first position", ",", "\"a,b\",c", {"a,b", "c"}},
      {"quote after first character", ", ", "k\"a, b\"m, c", {"ka, bm", "c"}},
      {"quote never closed", ", ", "k\"a, b", {"ka, b"}},
      {"no separator after closing quote", ", ", "k\"a, b\"tail", {"ka, btail"}},
      {"empty quoted stretch", ", ", "x\"\"y, z", {"xy", "z"}},
      {"separator right after closing quote", ", ", "\"p, q\", r", {"p, q", "r"}},
  };
  for (const StringCase& c : cases) {
    // The third argument, false, selects string mode, in which the first string is the separator.
    tqStringTokenizer t(U(c.separator), U("\""), false);
    t.Tokenize(U(c.text));
    EXPECT_EQ(Words(t), c.expected) << c.name;
  }
}

TEST(TokenizerStringMode, EdgeCasesOfSeparatorAndQuotes) {
  tqStringTokenizer t(U(""), U("\""), false);
  t.Tokenize(U("a, b"));
  EXPECT_EQ(Words(t), (std::vector<std::string>{"a, b"}));
  t.Tokenize(U(""));
  EXPECT_EQ(t.GetTokenCount(), 1u) << "an empty text adds nothing";
  t.SetSeparator(U(","));
  // The token from the first call is still there, so two more make three.
  t.Tokenize(U("c,d"));
  EXPECT_EQ(Words(t), (std::vector<std::string>{"a, b", "c", "d"})) << "string mode appends";

  tqStringTokenizer noQuotes(U(","), U(""), false);
  noQuotes.Tokenize(U("\"a,b\""));
  EXPECT_EQ(Words(noQuotes), (std::vector<std::string>{"\"a", "b\""})) << "empty quote never matches";
}

TEST(Tokenizer, ModesSettersAndCopies) {
  tqStringTokenizer t;
  EXPECT_TRUE(t.IsCharacterMode());
  EXPECT_EQ(t.GetDelimiters(), U(" "));
  EXPECT_EQ(t.GetQuotes(), U("\""));
  EXPECT_TRUE(t.GetSeparator().empty());

  tqStringTokenizer s(U("::"), U("'"), false);
  EXPECT_FALSE(s.IsCharacterMode());
  EXPECT_EQ(s.GetSeparator(), U("::"));
  EXPECT_TRUE(s.GetDelimiters().empty());
  // Setting delimiters switches to character mode; setting quotes further down leaves the mode
  // alone.
  s.SetDelimiters(U(" "));
  EXPECT_TRUE(s.IsCharacterMode());
  EXPECT_EQ(s.GetSeparator(), U("::")) << "both strings stay stored";
  s.SetQuotes(U("\""));
  EXPECT_TRUE(s.IsCharacterMode());

  s.Tokenize(U("p q"));
  // A copy takes the tokens as well as the settings.
  tqStringTokenizer copy(s);
  EXPECT_EQ(Words(copy), Words(s));
  EXPECT_EQ(copy.GetSeparator(), U("::"));
  tqStringTokenizer assigned;
  assigned = s;
  EXPECT_EQ(Words(assigned), (std::vector<std::string>{"p", "q"}));
  const tqStringTokenizer& self = assigned;
  // Self-assignment must not clear the tokens before they are copied.
  assigned = self;
  EXPECT_EQ(Words(assigned), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(assigned.GetTokens().size(), 2u);
}

}  // namespace
