/*
 * Checks the named error codes against the message tables in both directions. The code-list macros
 * are expanded into lists of names and values, and each list that has a table is paired with it.
 * The tests then walk those pairs: a name must find a row, and a row without a name must carry the
 * common cadcam text. The mesh names stand apart, as they must find no row in any of the tables.
 */
#include "runtime/error_codes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "runtime/error_tables.h"

namespace {

using misc::detail::MessageTable;

struct Name {
  const char* name;
  int code;
};

// Each code-list macro applies this to its entries; the trailing comma turns the expansion into an
// initializer list.
#define TQ_TEST_NAME(name, value) {#name, value},
const std::vector<Name> kMiscNames = {TQ_MISC_CODES(TQ_TEST_NAME)};
const std::vector<Name> kStlParserNames = {TQ_STL_PARSER_CODES(TQ_TEST_NAME)};
const std::vector<Name> kMeasuresNames = {TQ_MEASURES_CODES(TQ_TEST_NAME)};
const std::vector<Name> kCadcamNames = {TQ_CADCAM_CODES(TQ_TEST_NAME)};
const std::vector<Name> kMeshNames = {TQ_MESH_CODES(TQ_TEST_NAME)};
#undef TQ_TEST_NAME

struct Table {
  const char* name;
  MessageTable table;
  // Points at one of the namespace-scope lists above, so it stays valid after Tables() returns its
  // copies.
  const std::vector<Name>* names;
};

std::vector<Table> Tables() {
  return {
      {"misc", misc::detail::MiscMessages(), &kMiscNames},
      {"stl parser", misc::detail::StlParserMessages(), &kStlParserNames},
      {"measures", misc::detail::MeasuresMessages(), &kMeasuresNames},
      {"cadcam", misc::detail::CadcamMessages(), &kCadcamNames},
  };
}

// The text of the cadcam rows that stand for features this system lacks.
std::u16string CommonCadcamText(int code) {
  const std::string text = "Tool or geometry operation failed (code " + std::to_string(code) + ").";
  return std::u16string(text.begin(), text.end());
}

TEST(ErrorCodes, EveryNameHasItsRowOnce) {
  for (const Table& t : Tables()) {
    std::map<int, const char*> seen;
    for (const Name& n : *t.names) {
      EXPECT_NE(misc::detail::FindMessage(t.table, n.code), nullptr)
          << t.name << " " << n.name << " " << n.code;
      // On a duplicate code, emplace keeps the entry already there, so at.first->second is the
      // earlier name in the failure text.
      const auto at = seen.emplace(n.code, n.name);
      EXPECT_TRUE(at.second) << t.name << " " << n.name << " and " << at.first->second << " name " << n.code;
    }
  }
}

TEST(ErrorCodes, EveryRowWithATextOfItsOwnHasAName) {
  for (const Table& t : Tables()) {
    std::map<int, const char*> names;
    for (const Name& n : *t.names) names.emplace(n.code, n.name);
    for (std::size_t i = 0; i < t.table.size; ++i) {
      const misc::detail::MessageRow& row = t.table.rows[i];
      // A named row may have any text; only the unnamed ones go on to the comparison.
      if (names.count(row.code) != 0) continue;
      EXPECT_EQ(std::u16string(row.message), CommonCadcamText(row.code))
          << t.name << " row " << row.code << " has no name";
    }
  }
}

TEST(ErrorCodes, MeshCodesHaveNoRow) {
  for (const Name& n : kMeshNames) {
    for (const Table& t : Tables()) {
      EXPECT_EQ(misc::detail::FindMessage(t.table, n.code), nullptr)
          << t.name << " " << n.name << " " << n.code;
    }
  }
}

}  // namespace
