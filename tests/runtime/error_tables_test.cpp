/*
 * Pins the contents of the message tables and the texts that exceptions take from them. The first
 * tests read the tables directly, checking size, order and lookup. The later ones go through the
 * exception classes, so they also cover what a class says for a code without a row. The same
 * number can carry a different text in each class, which is why the expectations are kept per
 * class.
 */
#include "runtime/error_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/exception.h"
#include "tests/support/tq_test.h"

namespace {

using misc::tqstring;
using tqtest::U;

// A row added or removed has to be matched by a new count here. The codes must rise strictly,
// which also rules out two rows with the same code.
TEST(ErrorTables, RowCountsAndOrder) {
  struct Case {
    const char* name;
    misc::detail::MessageTable table;
    std::size_t rows;
  } cases[] = {
      {"misc", misc::detail::MiscMessages(), 42},
      {"cadcam", misc::detail::CadcamMessages(), 331},
      {"stl parser", misc::detail::StlParserMessages(), 15},
      {"measures", misc::detail::MeasuresMessages(), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.table.size, c.rows) << c.name;
    for (std::size_t i = 0; i < c.table.size; ++i) {
      EXPECT_NE(c.table.rows[i].message[0], u'\0') << c.name << " row " << c.table.rows[i].code;
      // The first row has no predecessor to compare with.
      if (i > 0) {
        EXPECT_LT(c.table.rows[i - 1].code, c.table.rows[i].code) << c.name;
      }
      EXPECT_EQ(misc::detail::FindMessage(c.table, c.table.rows[i].code), c.table.rows[i].message) << c.name;
    }
  }
}

TEST(ErrorTables, EveryCadcamCodeHasARow) {
  // Both ends of a range are included, so {2019, 2024} stands for six codes and a single code is
  // written twice.
  const int ranges[][2] = {{2019, 2024}, {2030, 2031}, {2036, 2036}, {2040, 2040}, {2044, 2044}, {2046, 2052},
                           {2054, 2056}, {2061, 2061}, {2063, 2063}, {2103, 2103}, {2105, 2107}, {2109, 2109},
                           {2111, 2127}, {2131, 2144}, {2146, 2148}, {2151, 2153}, {2155, 2156}, {2158, 2161},
                           {2163, 2167}, {2170, 2175}, {2177, 2177}, {2179, 2181}, {2183, 2187}, {2189, 2189},
                           {2191, 2230}, {2233, 2236}, {2240, 2250}, {2252, 2257}, {2259, 2262}, {2264, 2278},
                           {2280, 2295}, {2300, 2344}, {2346, 2350}, {2421, 2422}, {2631, 2631}, {2637, 2637},
                           {2640, 2640}, {2685, 2685}, {2708, 2708}, {3400, 3404}, {3407, 3410}, {3414, 3415},
                           {3417, 3427}, {3433, 3435}, {3459, 3462}, {3465, 3475}, {3485, 3498}, {3501, 3511},
                           {3516, 3516}, {3522, 3527}, {6250, 6251}, {7030, 7030}, {7040, 7041}, {7052, 7052},
                           {7060, 7060}, {7102, 7102}, {7106, 7108}, {9000, 9001}, {9999, 9999}};
  int n = 0;
  for (const auto& r : ranges) {
    for (int code = r[0]; code <= r[1]; ++code, ++n) {
      EXPECT_NE(misc::detail::FindMessage(misc::detail::CadcamMessages(), code), nullptr) << code;
    }
  }
  // The ranges don't overlap, so n counts distinct codes. As the table also has 331 rows with
  // distinct codes, finding all of these means that it holds no others.
  EXPECT_EQ(n, 331);
  // 2025 lies in the gap between the first two ranges.
  EXPECT_EQ(misc::detail::FindMessage(misc::detail::CadcamMessages(), 2025), nullptr);
}

// Codes such as 0 and -6000 are expected to give the general text, while the exception keeps the
// code it was built with.
TEST(ErrorTables, MiscMessages) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {6000, "USER_BREAK"},
      {6001, "Unknown error."},
      {7102, "Unknown error."},
      {2018, "Unexpected end of binary log stream!"},
      {3600, "The requested message doesn't exist!"},
      {8006, "Value is out of range"},
      {10013, "Conversion to ascii failed"},
      {0, "Unknown error."},
      {-6000, "Unknown error."},
  };
  for (const auto& c : cases) {
    EXPECT_TQ_THROW(tqmiscException(c.code).Throw(), tqmiscException, c.code, c.text);
  }
}

// Unlike the misc class, this one puts an unmatched code into its text: -12 gives "cadcam error
// -12.". Code 7102 has a row here, though tqmiscException answers the same number with "Unknown
// error.". The line break at the end of the 9999 text belongs to the message.
TEST(ErrorTables, CadcamMessages) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {7102, "Matrix not square"},
      {1, "cadcam error 1."},
      {-12, "cadcam error -12."},
      {2025, "cadcam error 2025."},
      {2255, "File not found!"},
      {2020, "Visitor's method 'Visit' is not implemented."},
      {2022, "Visitor's method 'Visit' is not implemented."},
      {2148, "Unexpected end of input stream!"},
      {3494,
       "Invalid tqTurningSolidDefinition linear parameter B must be greater than or equal to half of "
       "parameter C."},
      {3495, "Invalid tqTurningSolidDefinition linear parameter D must be greater than or equal to C."},
      {3501, "Invalid .stl file format!"},
      {6251, "Unknown keyword!"},
      {9999, "Memory requirements exceeded available memory.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_TQ_THROW(tqcadcamException(c.code).Throw(), tqcadcamException, c.code, c.text);
  }
  // The STL texts of 3501 to 3511 are shared with the STL-parser table.
  for (int code = 3501; code <= 3511; ++code) {
    // This compares the two classes with each other only; a change made to both texts alike would
    // pass here.
    EXPECT_EQ(tqcadcamException(code).GetErrorMessage(), cadcam::tqSTLParserException(code).GetErrorMessage())
        << code;
  }
}

// The STL-parser text for 2255 has a blank before the exclamation mark, unlike the cadcam text for
// the same code, so the two can't be swapped.
TEST(ErrorTables, StlParserAndMeasuresMessages) {
  EXPECT_TQ_THROW(cadcam::tqSTLParserException(2255).Throw(), cadcam::tqSTLParserException, 2255,
                  "File not found !");
  EXPECT_TQ_THROW(cadcam::tqSTLParserException(4000).Throw(), cadcam::tqSTLParserException, 4000,
                  "Unknown exception.");
  EXPECT_TQ_THROW(cadcam::tqSTLParserException(6250).Throw(), cadcam::tqSTLParserException, 6250,
                  "Parser not implemented");
  // The checks on this message together fix it completely: 41 characters before the line break and
  // 51 from the break onwards make up the 92. Equal results from find and rfind mean that there is
  // no second break.
  const tqstring m3507 = cadcam::tqSTLParserException(3507).GetErrorMessage();
  EXPECT_EQ(m3507.size(), 92u);
  EXPECT_EQ(m3507.find(u'\n'), m3507.rfind(u'\n'));
  EXPECT_EQ(m3507.substr(0, m3507.find(u'\n')), U("Found word 'end' but not detected any of "));
  EXPECT_TRUE(m3507.EndsWith(u"\n keywords' : 'end solid', 'end loop' ,'end facet' "));

  EXPECT_TQ_THROW(tqmeasuresException(2141).Throw(), tqmeasuresException, 2141, "Unknown Units");
  EXPECT_TQ_THROW(tqmeasuresException(2146).Throw(), tqmeasuresException, 2146, "Undefined ScaleFactor");
  // 2142 lies between the two codes above but gets the general text, so lookup must match exactly
  // and not take a neighbouring row.
  EXPECT_TQ_THROW(tqmeasuresException(2142).Throw(), tqmeasuresException, 2142, "Unknown error.");
}

}  // namespace
