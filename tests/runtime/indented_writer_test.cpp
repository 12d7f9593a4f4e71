/*
 * Checks the exact text that the indented writer puts on a wide stream, and the startup constants
 * that go with it. The depth set at construction and changed by BeginSection and EndSection
 * decides how many tabs start a line.
 */
#include "runtime/indented_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "runtime/constants.h"

namespace {

using misc::tqIndentedWriter;
using misc::tqstring;

TEST(IndentedWriter, WritesTypedValuesAndSections) {
  std::wostringstream out;
  tqIndentedWriter w(out, 2);
  // The starting depth of 2 gives the two tabs, and the stream itself is returned.
  std::wostream& back = w.WriteValue(tqstring(u"count"), tqstring(u"3"), misc::TypeNameInt);
  EXPECT_EQ(&back, &out);
  EXPECT_EQ(out.str(), L"\t\tcount: int = 3\n");

  std::wostringstream dump;
  tqIndentedWriter d(dump);
  d.BeginSection(tqstring(u"mesh"));
  // BeginSection leaves its title line open. The empty line ends it here, while after "box" the
  // next text continues on the title line without tabs.
  d.WriteLine(tqstring());
  d.WriteValue(tqstring(u"points"), tqstring(u"8"), misc::TypeNameSizeT);
  d.BeginSection(tqstring(u"box"));
  d.WriteLine(std::u16string(u"x"));
  d.EndSection();
  d.EndSection();
  d.WriteValue(tqstring(u"ok"), tqstring(u"true"), misc::TypeNameBool);
  EXPECT_EQ(dump.str(), L"mesh: \n\tpoints: size_t = 8\n\tbox: x\nok: bool = true\n");
}

TEST(IndentedWriter, NegativeDepthIndentsNothing) {
  std::wostringstream out;
  tqIndentedWriter w(out);
  // The depth isn't held at zero: an unmatched EndSection takes it to -1, and negative depths must
  // write no tabs.
  w.EndSection();
  EXPECT_EQ(w.GetDepth(), -1);
  w.Indent();
  w.WriteValue(tqstring(u"v"), tqstring(u"1.5"), misc::TypeNameDouble);
  EXPECT_EQ(out.str(), L"v: double = 1.5\n");
  std::wostringstream tabs;
  tqIndentedWriter t(tabs, 3);
  t.Indent();
  EXPECT_EQ(tabs.str(), L"\t\t\t");
}

TEST(StartupConstants, LineEndTypeNamesAndDefaultStream) {
  EXPECT_EQ(misc::LineEnd.size(), 1u);
  EXPECT_EQ(misc::LineEnd[0], u'\n');
  const tqstring names[] = {misc::TypeNameInt,    misc::TypeNameUnsigned, misc::TypeNameFloat,
                            misc::TypeNameDouble, misc::TypeNameTqstring, misc::TypeNameSizeT,
                            misc::TypeNameBool};
  const char16_t* expected[] = {u"int", u"unsigned", u"float", u"double", u"tqstring", u"size_t", u"bool"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(names[i], tqstring(expected[i])) << i;
  ASSERT_NE(misc::GetDefaultOutputStream(), nullptr);
  // Repeated calls must return the same stream.
  EXPECT_EQ(misc::GetDefaultOutputStream(), misc::GetDefaultOutputStream());
}

}  // namespace
