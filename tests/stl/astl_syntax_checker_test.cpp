// The ASCII STL parser over the embedded grammar: facets through OnTriangle,
// syntax errors as exceptions, numbers as the "C" stream extraction reads them.
#include "stl/astl_syntax_checker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "stl/astl_grammar.h"
#include "stl/astl_number.h"
#include "tests/support/tq_test.h"

namespace {

// Each entry of facets holds the normal at index 0 and the corners at 1 to 3, so the tests can
// compare a facet by position.
template <class T>
class RecordingParser : public cadcam::tqASTLParser<T> {
 public:
  using Point = typename cadcam::tqASTLParser<T>::Point;
  void OnTriangle(const Point& n, const Point& a, const Point& b, const Point& c) override {
    facets.push_back({n, a, b, c});
  }
  // The cast keeps bytes from 0x80 up positive where char is signed. An exception from
  // ProcessSymbol leaves the loop at once, and facets received before it stay readable.
  void Feed(const std::string& text) {
    for (char c : text) this->ProcessSymbol(static_cast<unsigned char>(c));
  }
  std::vector<std::vector<Point>> facets;
};

// The coordinates are exact in binary, so float and double results can be compared with ==. The
// closing newline matters too: a test below cuts it off to put a TAB in its place.
const std::string kFacet =
    "facet normal 0 0 1\n outer loop\n  vertex 0.5 -2 3e1\n  vertex 1 0 0\n  vertex 0 1 0\n "
    "endloop\nendfacet\n";

template <class T>
void CheckFacets() {
  RecordingParser<T> p;
  // The colour line puts three numbers ahead of the first facet that must not end up in its
  // normal. The second facet shows that nothing of the first is left behind.
  p.Feed("solid x\ncolor 9 9 9\n" + kFacet + kFacet + "endsolid x\n");
  EXPECT_EQ(p.GetCurrentState(), cadcam::kASTLGrammarOutsideState);
  ASSERT_EQ(p.facets.size(), 2u);
  for (const auto& f : p.facets) {
    EXPECT_EQ(f[0].z, T(1));
    EXPECT_EQ(f[1].x, T(0.5));
    EXPECT_EQ(f[1].y, T(-2));
    EXPECT_EQ(f[1].z, T(30));
    EXPECT_EQ(f[2].x, T(1));
    EXPECT_EQ(f[3].y, T(1));
  }
}

TEST(ASTLParser, HandsEachFacetToOnTriangle) {
  CheckFacets<float>();
  CheckFacets<double>();
}

TEST(ASTLParser, ASyntaxErrorThrowsTheThreeLineText) {
  {
    RecordingParser<double> p;
    EXPECT_TQ_THROW(p.Feed("solid x\nfacet normal 0 0 1\n outer  loop\n"), misc::tqException, 0,
                    "\tUnexpected symbol at: 2:8\n Previous line: 'facet normal 0 0 1'\n"
                    " Current line: \" outer  \"\n");
  }
  {
    RecordingParser<float> p;
    // A carriage return counts as part of its line, so it shows up inside the quoted previous line
    // while the position stays 2:8.
    EXPECT_TQ_THROW(p.Feed("solid x\r\nfacet normal 0 0 1\r\n outer  loop\r\n"), misc::tqException, 0,
                    "\tUnexpected symbol at: 2:8\n Previous line: 'facet normal 0 0 1\r'\n"
                    " Current line: \" outer  \"\n");
  }
  {
    RecordingParser<double> p;
    EXPECT_TQ_THROW(p.Feed("\nsolid"), misc::tqException, 0,
                    "\tUnexpected symbol at: 1:0\n Previous line: ''\n Current line: \"\"\n");
  }
  {
    // the facet is out before the TAB after "endfacet" fails
    RecordingParser<double> p;
    EXPECT_TQ_THROW(
        p.Feed("solid x\n" + kFacet.substr(0, kFacet.size() - 1) + "\t"), misc::tqException, 0,
        "\tUnexpected symbol at: 7:9\n Previous line: ' endloop'\n Current line: \"endfacet\t\"\n");
    EXPECT_EQ(p.facets.size(), 1u);
  }
}

template <class T>
T ByStream(const std::string& text) {
  // A fresh stream for each text keeps a failed extraction from spoiling the next one. The classic
  // locale fixes the decimal point whatever the global locale is.
  std::istringstream s(text);
  s.imbue(std::locale::classic());
  T v{};
  s >> v;
  return v;
}

template <class T>
void CheckNumbers() {
  // Beside plain numbers stand texts that are no number, overflow and underflow, and integers too
  // long for the type: 16777217 needs 25 bits, so as a float it rounds to 16777216.
  const char* texts[] = {
      "0", "1", "-0", "+1.5e+2", "-.5", "1.", "1E5", "2e-3", ".25", "0.1", "1.2.3", "--", "e", "1e", "1e+",
      "+-", ".", "+.", "1e400", "-1e400", "1e-400", "1e-320", "3.4028236e38", "1e-45", "7.0e-46",
      "123456789012345678901234567890.5e-10", "00.5e-0", "-9.999999999e37", "4.9406564584124654e-324",
      "2.2250738585072011e-308", "1.7976931348623158e308", "1.7976931348623159e308",
      // At and past the bounds of exact short decimals.
      "16777216", "16777217", "-1677721.7", "9007199254740992", "9007199254740993", "0.0000000001",
      "0.00000000001", "1e10", "1e11", "1e22", "1e23", "4.5e-22", "4.5e-23", "0.0499792", "-2.99962E+01",
      "1e0000000000000000000001",
      // Digits eight at a time: every count around eight and 19 digits.
      "12345678", "123456789", "1234567.8", "12345678.9", "1.2345678", "1.23456789", "-1.234567e-01",
      "9.999999e+02", "0.00000001", "00000000.5", "000000000000000000001.5", "1234567890123456789",
      "12345678901234567890", "0.1234567890123456789", "99999999.99999999", "16777215.0", "1677721.6e1",
      "9007199254740991.0", "90071992547409.93e2",
      // The shape of C's %e, and near misses.
      "-4.999507e-01", "6.283020e-01", "9.999802e+01", "0.000000e+00", "-0.000000e+00", "1.000000e+10",
      "1.000000e-10", "1.234567e+11", "9.999999e-11", "3.402823e+38", "1.175494e-38", "1.2345678e+01",
      "1.23456e+001", "1.234567E+02", "1.234567e 02", "1.2345x7e+02", "1,234567e+02", "1.234567e+0x",
      "1.234567f+02"};
  // One stream serves all texts, so a text that fails, such as "--", must not affect the
  // conversion of the next.
  std::istringstream stream;
  stream.imbue(std::locale::classic());
  for (const char* t : texts) {
    // The vector carries no terminating zero, so the conversion has to stop at the size it is
    // given.
    const std::vector<char> text(t, t + std::strlen(t));
    T value{};
    cadcam::detail::ConvertSTLNumber(text, stream, value);
    const T expected = ByStream<T>(t);
    // Comparing bytes tells -0 from 0, which == would not.
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof(T)), 0) << t << ": " << value << " vs " << expected;
  }
}

TEST(ASTLParser, NumbersHaveTheValueOfTheCStreamExtraction) {
  CheckNumbers<float>();
  CheckNumbers<double>();
}

// Random decimals of every length: the shortcuts agree with the extraction.
template <class T>
void CheckRandomNumbers() {
  // The fixed seed lets a failing round come back when the same build runs again.
  std::mt19937 random(7);
  const auto digits = [&random](int n) {
    std::string d;
    for (int k = 0; k < n; ++k) d.push_back(static_cast<char>('0' + random() % 10));
    return d;
  };
  std::istringstream stream;
  stream.imbue(std::locale::classic());
  for (int round = 0; round < 20000; ++round) {
    std::string t = random() % 3 == 0 ? "-" : "";
    // Zero digits are possible here and after the point, so empty text, "-" and "." turn up as
    // well as runs of 21 digits.
    t += digits(static_cast<int>(random() % 22));
    if (random() % 2) t += "." + digits(static_cast<int>(random() % 22));
    if (random() % 2)
      t += std::string(random() % 2 ? "e" : "E") + (random() % 2 ? "-" : "+") + digits(1 + random() % 2);
    if (round % 4 == 0) {
      // as C's %e writes it
      char e[32];
      // The value stays below 2^31 * 2^59, about 1.2e27, so its exponent has two digits and the
      // text fits the buffer easily.
      const double v =
          std::ldexp(static_cast<double>(random()) - 2147483648.0, static_cast<int>(random() % 160) - 100);
      std::snprintf(e, sizeof e, "%e", v);
      t = e;
    }
    const std::vector<char> text(t.begin(), t.end());
    T value{};
    cadcam::detail::ConvertSTLNumber(text, stream, value);
    const T expected = ByStream<T>(t);
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof(T)), 0) << t << ": " << value << " vs " << expected;
  }
}

TEST(ASTLParser, RandomNumbersHaveTheValueOfTheCStreamExtraction) {
  CheckRandomNumbers<float>();
  CheckRandomNumbers<double>();
}

TEST(ASTLParser, NumbersTheExtractionCannotReadRaiseNoError) {
  RecordingParser<double> p;
  // The grammar lets these malformed numbers through, so the facet still arrives. "1.2.3" is read
  // up to its second point and gives 1.2.
  p.Feed(
      "solid x\nfacet normal 1.2.3 -- e\n outer loop\n  vertex 1e400 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n"
      " endloop\nendfacet\nendsolid x\n");
  ASSERT_EQ(p.facets.size(), 1u);
  EXPECT_EQ(p.facets[0][0].x, 1.2);
  EXPECT_EQ(p.facets[0][0].y, ByStream<double>("--"));
  EXPECT_EQ(p.facets[0][1].x, ByStream<double>("1e400"));
}

}  // namespace
