/*
 * Checks how the general and the plug-in naming policy turn a name into a candidate path and
 * report whether a file stands behind it. A test builds a policy over a temporary machine folder,
 * runs a query that fills an out parameter, and compares both the returned flag and the path.
 * Files are often created between two calls, so one policy object answers differently as the
 * folder fills. The two policies meet in shared tables where they differ: the plug-in one replaces
 * a given extension and tries STL before KDX, the general one keeps the extension a name brings.
 */
#include "plugin/machine_defaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/zel_machine_defaults.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/support/tq_test.h"

namespace {

using misc::tqFileName;
using misc::tqstring;
using tqtest::U;

// Both factories build a fresh policy over the same machine folder, so a difference between two
// answers comes from the policy and not from the files.
class NamingPolicyTest : public tqtest::MachineFolderTest {
 protected:
  tqMachineDefaults General() const { return tqMachineDefaults(MachineDir()); }
  tqZelMachineDefaults Plugin() const { return tqZelMachineDefaults(MachineDir()); }
};

// Steps through three states of the folder: no file, KDX only, then both. The expected answer
// moves from base.kdx (missing) to base.kdx (found) to base.stl (found).
TEST_F(NamingPolicyTest, PluginGeometryIsStlFirstThenKdx) {
  const tqZelMachineDefaults policy = Plugin();
  tqFileName out;
  // A query that finds nothing returns false but still writes a path, so callers must use the flag
  // and not an empty name to detect a missing file.
  EXPECT_FALSE(policy.QueryMachineSTLFileName(out, U("base")));
  EXPECT_EQ(out.GetFullPath(), Path("m/base.kdx")) << "neither file: the KDX candidate stands";
  EXPECT_TRUE(policy.HasMeshesInsteadOfStl(out));

  Touch("m/base.kdx");
  EXPECT_TRUE(policy.QueryMachineSTLFileName(out, U("base")));
  EXPECT_EQ(out.GetFullPath(), Path("m/base.kdx"));

  Touch("m/base.stl");
  EXPECT_TRUE(policy.QueryMachineSTLFileName(out, U("base")));
  EXPECT_EQ(out.GetFullPath(), Path("m/base.stl")) << "an existing STL file wins over KDX";
  EXPECT_FALSE(policy.HasMeshesInsteadOfStl(out));

  // The component query applies the same rule through the virtual table.
  tqFileName component;
  // Calls through a base reference, so the plug-in rule is reached only if the query dispatches
  // virtually. The component name "anything" leaves no trace in the path; the result equals that
  // of the machine query.
  const tqMachineDefaults& asBase = policy;
  EXPECT_TRUE(asBase.QueryComponentSTLFileName(component, U("anything"), U("base")));
  EXPECT_EQ(component, out);
}

// BuildFileName only composes a name and needs no file: most rows name files that are never
// created. The queries after the loop show the same rule at work on the folder.
TEST_F(NamingPolicyTest, PluginAlwaysReplacesTheGivenExtension) {
  Touch("m/base.stl");
  const tqZelMachineDefaults zel = Plugin();
  const tqMachineDefaults general = General();
  struct Case {
    const char* name;
    const char* extension;
    const char* plugin;
    const char* generalPolicy;
  };
  // For "base.STL" with "stl" the plug-in policy drops STL and gives base.stl, while the general
  // one sees an extension and leaves the name alone. For "base" with ".stl" the general policy
  // adds its own dot as well and gives base..stl; the plug-in policy ends with a single dot.
  const Case cases[] = {
      {"base", "stl", "base.stl", "base.stl"},      {"base.STL", "stl", "base.stl", "base.STL"},
      {"base.dat", "stl", "base.stl", "base.dat"},  {"m1.xml", "gif", "m1.gif", "m1.xml"},
      {"base.dat", ".kdx", "base.kdx", "base.dat"}, {"base", ".stl", "base.stl", "base..stl"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zel.BuildFileName(U(c.name), U(c.extension)).GetFullPath(), U(c.plugin))
        << c.name << " with " << c.extension;
    EXPECT_EQ(general.BuildFileName(U(c.name), U(c.extension)).GetFullPath(), U(c.generalPolicy))
        << c.name << " with " << c.extension;
  }
  tqFileName out;
  // The plug-in policy turns base.STL into base.stl before it looks, which is the file touched
  // above. The general policy keeps base.dat, finds no such file, and does not fall back to the
  // existing base.stl.
  EXPECT_TRUE(zel.QueryMachineSTLFileName(out, U("base.STL")));
  EXPECT_EQ(out.GetFullPath(), Path("m/base.stl"));
  EXPECT_FALSE(general.QueryMachineSTLFileName(out, U("base.dat")));
  EXPECT_EQ(out.GetFullPath(), Path("m/base.dat"));
}

// All these queries may be given the name of the definition file, m1.xml. The plug-in policy
// derives m1.gif and m1.mps from it by swapping the extension.
TEST_F(NamingPolicyTest, DefinitionAndPictureOfTheMachineFile) {
  tqFileName out;
  EXPECT_FALSE(Plugin().QueryMachineXMLFileName(out, U("m1.xml")));
  EXPECT_EQ(out.GetFullPath(), Path("m/m1.xml"));
  EXPECT_FALSE(Plugin().QueryMachineGIFFileName(out, U("m1.xml")));
  EXPECT_EQ(out.GetFullPath(), Path("m/m1.gif"));
  EXPECT_FALSE(General().QueryMachineGIFFileName(out, U("m1.xml")));
  EXPECT_EQ(out.GetFullPath(), Path("m/m1.xml")) << "the general policy keeps the name's extension";
  EXPECT_FALSE(Plugin().QueryMachineMPSFileName(out, U("m1.xml")));
  EXPECT_EQ(out.GetFullPath(), Path("m/m1.mps"));
  Touch("m/pic.bmp");
  EXPECT_TRUE(Plugin().QueryMachineBMPFileName(out, U("pic")));
  // The name pic.png leads to pic.bmp, so a picture named with another extension is still found as
  // a bitmap. The component name "c" does not enter the path.
  EXPECT_TRUE(Plugin().QueryComponentBMPFileName(out, U("c"), U("pic.png")));
  EXPECT_EQ(out.GetFullPath(), Path("m/pic.bmp"));
}

// A folder in the given name counts only if the file is found there. Otherwise it is cut off and
// the bare name is looked up in the machine folder.
TEST_F(NamingPolicyTest, OwnFolderKeptOnlyWhenTheFileIsThere) {
  const tqZelMachineDefaults policy = Plugin();
  tqFileName out;
  {
    // Makes the temporary root the working folder, as the relative name sub/base is resolved
    // against it. The block ends before the absolute names below, and the previous folder is
    // restored there.
    tqtest::WorkingFolder here(root);
    EXPECT_FALSE(policy.QueryMachineSTLFileName(out, U("sub/base")));
    EXPECT_EQ(out.GetFullPath(), Path("m/base.kdx")) << "the folder sub/ is dropped";
    Touch("sub/base.stl");
    EXPECT_TRUE(policy.QueryMachineSTLFileName(out, U("sub/base")));
    EXPECT_EQ(out.GetFullPath(), U("sub/base.stl")) << "relative to the working folder";
  }
  // The same rule with a full path: x/base falls back to m/base.kdx until x/base.stl exists, then
  // the given folder is kept.
  EXPECT_FALSE(policy.QueryMachineSTLFileName(out, Path("x/base")));
  EXPECT_EQ(out.GetFullPath(), Path("m/base.kdx"));
  Touch("x/base.stl");
  EXPECT_TRUE(policy.QueryMachineSTLFileName(out, Path("x/base")));
  EXPECT_EQ(out.GetFullPath(), Path("x/base.stl"));
}

TEST_F(NamingPolicyTest, EmptyMachineFolderMeansTheWorkingFolder) {
  // Built before the working folder changes, yet the queries below look in m/: an empty machine
  // folder is resolved at the time of the query, not at construction. The candidate is then a bare
  // name without a folder part.
  const tqZelMachineDefaults policy{tqstring()};
  tqtest::WorkingFolder here(Native("m"));
  tqFileName out;
  EXPECT_FALSE(policy.QueryMachineSTLFileName(out, U("base")));
  EXPECT_EQ(out.GetFullPath(), U("base.kdx"));
  Touch("m/base.stl");
  EXPECT_TRUE(policy.QueryMachineSTLFileName(out, U("base")));
  EXPECT_EQ(out.GetFullPath(), U("base.stl"));
}

TEST_F(NamingPolicyTest, AFolderIsNoFile) {
  // A directory that bears the exact STL name must not count as a hit, so the search moves on to
  // the KDX candidate.
  std::filesystem::create_directories(Native("m/base.stl"));
  tqFileName out;
  EXPECT_FALSE(Plugin().QueryMachineSTLFileName(out, U("base")));
  EXPECT_EQ(out.GetFullPath(), Path("m/base.kdx"));
}

// Any ASCII case, as the candidate may name a file found as PART.KDX.
TEST_F(NamingPolicyTest, MeshFileTestIsKdxInAnyAsciiCase) {
  const tqZelMachineDefaults zel = Plugin();
  const tqMachineDefaults general = General();
  struct Case {
    const char* name;
    bool plugin;
  };
  // The near misses pin down the comparison: kdx2 and kd rule out a prefix match, and "kdx"
  // without a dot is a name with no extension. The general policy answers false for every row.
  for (const Case& c : {Case{"base.kdx", true}, Case{"base.KDX", true}, Case{"base.kDx", true},
                        Case{"base.kdx2", false}, Case{"base.kd", false}, Case{"base", false},
                        Case{"kdx", false}}) {
    const tqFileName file(U(c.name), false);
    EXPECT_EQ(zel.HasMeshesInsteadOfStl(file), c.plugin) << c.name;
    EXPECT_FALSE(general.HasMeshesInsteadOfStl(file)) << c.name;
  }
  EXPECT_EQ(tqZelMachineDefaults::GetGeometryKDXExtension(), U("kdx"));
}

// The first argument is the name as it was written, the second the file already placed in the
// machine folder and possibly rewritten. Three kinds of name are tried: with a leading parent
// step, plain relative, and absolute.
TEST_F(NamingPolicyTest, ResolveRelativePath) {
  const tqMachineDefaults policy = General();
  const tqstring inMachine = Path("m/base.stl");

  tqFileName file(inMachine, false);
  // The parent step is put back behind the machine folder: m/base.stl with ../parts/base.stl
  // becomes m/../parts/base.stl.
  policy.ResolveRelativePath(U("../parts/base.stl"), file);
  EXPECT_EQ(file.GetFullPath(), Path("m/../parts/base.stl"));

  file = tqFileName(Path("m/../x/base.stl"), false);
  policy.ResolveRelativePath(U("../parts/base.stl"), file);
  EXPECT_EQ(file.GetFullPath(), Path("m/../x/base.stl")) << "a parent step already there stays alone";

  file = tqFileName(inMachine, false);
  // Without a parent step a relative name changes nothing, even if it has a folder such as parts/.
  policy.ResolveRelativePath(U("parts/base.stl"), file);
  EXPECT_EQ(file.GetFullPath(), inMachine);
  policy.ResolveRelativePath(U("base.stl"), file);
  EXPECT_EQ(file.GetFullPath(), inMachine);

  // An absolute name replaces the file only when that is missing and the name exists.
  const tqstring absolute = Path("d/base.stl");
  policy.ResolveRelativePath(absolute, file);
  EXPECT_EQ(file.GetFullPath(), inMachine) << "neither exists";
  Touch("d/base.stl");
  policy.ResolveRelativePath(absolute, file);
  EXPECT_EQ(file.GetFullPath(), absolute);
  // The call before replaced the file with the absolute name, so it is set back to the machine
  // folder before the last case, in which both files exist.
  file = tqFileName(inMachine, false);
  Touch("m/base.stl");
  policy.ResolveRelativePath(absolute, file);
  EXPECT_EQ(file.GetFullPath(), inMachine) << "the machine folder's file exists";
}

// The folder parts/ of the given name is dropped, and name and extension are added to what the
// target already holds. From old.dat the name becomes old + base and the extension dat + stl,
// hence oldbase.datstl; only an empty target gives base.stl.
TEST_F(NamingPolicyTest, SetFileNameAndExtensionAppends) {
  tqFileName empty;
  tqMachineDefaults::SetFileNameAndExtension(empty, U("parts/base"), U("stl"));
  EXPECT_EQ(empty.GetFullPath(), U("base.stl"));
  tqFileName old(U("old.dat"), false);
  tqMachineDefaults::SetFileNameAndExtension(old, U("parts/base"), U("stl"));
  EXPECT_EQ(old.GetFullPath(), U("oldbase.datstl"));
}

TEST_F(NamingPolicyTest, MachineFolderAndCopies) {
  const tqZelMachineDefaults policy = Plugin();
  const tqZelMachineDefaults copy(policy);
  EXPECT_EQ(copy.GetMachineDirectory(), MachineDir());
  EXPECT_EQ(copy.GetMachineDirectoryFileName().GetDirectory(), MachineDir());
  tqFileName a, b;
  // With the file present both queries return true; the paths are then compared as well, so the
  // copy must hold the same folder as its source.
  Touch("m/base.kdx");
  EXPECT_EQ(policy.QueryMachineSTLFileName(a, U("base")), copy.QueryMachineSTLFileName(b, U("base")));
  EXPECT_EQ(a, b);
  EXPECT_EQ(tqMachineDefaults::GetSTLExtension(), U("stl"));
  EXPECT_EQ(tqMachineDefaults::GetGIFExtension(), U("gif"));
  EXPECT_EQ(tqMachineDefaults::GetBMPExtension(), U("bmp"));
  EXPECT_EQ(tqMachineDefaults::GetXMLExtension(), U("xml"));
  EXPECT_EQ(tqMachineDefaults::GetMPSExtension(), U("mps"));
}

// Where the exact candidate is missing, the file whose name differs only in
// the ASCII case of its extension stands in: the exact name first, of several
// the first in UTF-16 order, regular files only. The query then names it.
TEST_F(NamingPolicyTest, ExtensionsInAnyAsciiCase) {
  enum Query { Geometry, Definition, Picture, Bitmap, GeneralGeometry };
  // One row is one folder. An entry of files that ends in '/' is created as a directory, one that
  // ends in '|' as a FIFO, the others as regular files. The candidate is checked even when found
  // is false.
  struct Case {
    const char* what;
    std::vector<const char*> files;
    Query query;
    const char* name;
    bool found;
    const char* candidate;
  };
  // In the row on UTF-16 order, capitals sort before small letters: part.STL comes before part.Stl
  // at the T, and both before part.sTL at the S. Rows that find nothing expect the lower-case KDX
  // name, the last candidate tried.
  const Case cases[] = {
      {"upper case", {"PART.STL"}, Geometry, "PART", true, "PART.STL"},
      {"mixed case", {"part.Stl"}, Geometry, "part", true, "part.Stl"},
      {"exact name first", {"part.STL", "part.stl"}, Geometry, "part", true, "part.stl"},
      {"first in UTF-16 order", {"part.Stl", "part.STL", "part.sTL"}, Geometry, "part", true, "part.STL"},
      {"the name keeps its case", {"PART.STL"}, Geometry, "part", false, "part.kdx"},
      {"given extension replaced first", {"part.STL"}, Geometry, "part.dat", true, "part.STL"},
      {"STL before KDX", {"part.KDX", "part.STL"}, Geometry, "part", true, "part.STL"},
      {"KDX", {"part.KDX"}, Geometry, "part", true, "part.KDX"},
      {"a folder is no file", {"part.STL/", "part.Stl"}, Geometry, "part", true, "part.Stl"},
      {"a FIFO is no file", {"part.STL|"}, Geometry, "part", false, "part.kdx"},
      {"only the extension differs", {"part.stla", "parts.STL"}, Geometry, "part", false, "part.kdx"},
      {"wildcards are plain", {"pa?t.STL"}, Geometry, "pa?t", true, "pa?t.STL"},
      {"wildcards match nothing else", {"part.STL"}, Geometry, "pa?t", false, "pa?t.kdx"},
      {"definition", {"m1.XML"}, Definition, "m1.xml", true, "m1.XML"},
      {"picture", {"m1.Gif"}, Picture, "m1.xml", true, "m1.Gif"},
      {"bitmap", {"pic.BMP"}, Bitmap, "pic", true, "pic.BMP"},
      {"general policy", {"base.STL"}, GeneralGeometry, "base", true, "base.STL"},
  };
  int folder = 0;
  // Each row gets its own folder c0/, c1/ and so on, so files left by one row cannot satisfy the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "c" + std::to_string(folder++) + "/";
    // Taken by value, since the FIFO marker is cut off the string before use.
    for (std::string file : c.files) {
      if (file.back() == '/') {
        std::filesystem::create_directories(Native(dir + file));
      } else if (file.back() == '|') {
        file.pop_back();
        // mkfifo does not create missing parent folders, whereas Touch does so itself.
        std::filesystem::create_directories(Native(dir));
        ASSERT_EQ(::mkfifo(Native(dir + file).c_str(), 0600), 0);
      } else {
        Touch(dir + file);
      }
    }
    const tqZelMachineDefaults zel(Path(dir));
    const tqMachineDefaults general(Path(dir));
    tqFileName out;
    bool found = false;
    switch (c.query) {
      case Geometry: found = zel.QueryMachineSTLFileName(out, U(c.name)); break;
      case Definition: found = zel.QueryMachineXMLFileName(out, U(c.name)); break;
      case Picture: found = zel.QueryMachineGIFFileName(out, U(c.name)); break;
      case Bitmap: found = zel.QueryMachineBMPFileName(out, U(c.name)); break;
      case GeneralGeometry: found = general.QueryMachineSTLFileName(out, U(c.name)); break;
    }
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(out.GetFullPath(), Path(dir + c.candidate));
  }
}

// The tolerance for extension case also holds outside the machine folder: x/ is kept because
// BASE.STL there stands in for BASE.stl.
TEST_F(NamingPolicyTest, OwnFolderKeptForAFileOfAnotherExtensionCase) {
  const tqZelMachineDefaults policy = Plugin();
  Touch("x/BASE.STL");
  tqFileName out;
  EXPECT_TRUE(policy.QueryMachineSTLFileName(out, Path("x/BASE")));
  EXPECT_EQ(out.GetFullPath(), Path("x/BASE.STL"));
  // A machine folder reached through a symbolic link is searched as well.
  std::filesystem::create_symlink(Native("x"), Native("link"));
  // The reported path keeps the name link/ and is not resolved to x/.
  const tqZelMachineDefaults linked(Path("link/"));
  EXPECT_TRUE(linked.QueryMachineSTLFileName(out, U("BASE")));
  EXPECT_EQ(out.GetFullPath(), Path("link/BASE.STL"));
  // Relative to the working folder, and in it when the machine folder is empty.
  tqtest::WorkingFolder here(Native("x"));
  EXPECT_TRUE(tqZelMachineDefaults(tqstring()).QueryMachineSTLFileName(out, U("BASE")));
  EXPECT_EQ(out.GetFullPath(), U("BASE.STL"));
}

}  // namespace
