#include "plugin/machine_defaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plugin/zel_machine_defaults.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/support/tq_test.h"

namespace {

using misc::tqFileName;
using misc::tqstring;
using tqtest::U;

class NamingPolicyTest : public tqtest::MachineFolderTest {
 protected:
  tqMachineDefaults General() const { return tqMachineDefaults(MachineDir()); }
  tqZelMachineDefaults Plugin() const { return tqZelMachineDefaults(MachineDir()); }
};

TEST_F(NamingPolicyTest, PluginGeometryIsStlFirstThenKdx) {
  const tqZelMachineDefaults policy = Plugin();
  tqFileName out;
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
  const tqMachineDefaults& asBase = policy;
  EXPECT_TRUE(asBase.QueryComponentSTLFileName(component, U("anything"), U("base")));
  EXPECT_EQ(component, out);
}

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
  EXPECT_TRUE(zel.QueryMachineSTLFileName(out, U("base.STL")));
  EXPECT_EQ(out.GetFullPath(), Path("m/base.stl"));
  EXPECT_FALSE(general.QueryMachineSTLFileName(out, U("base.dat")));
  EXPECT_EQ(out.GetFullPath(), Path("m/base.dat"));
}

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
  EXPECT_TRUE(Plugin().QueryComponentBMPFileName(out, U("c"), U("pic.png")));
  EXPECT_EQ(out.GetFullPath(), Path("m/pic.bmp"));
}

TEST_F(NamingPolicyTest, OwnFolderKeptOnlyWhenTheFileIsThere) {
  const tqZelMachineDefaults policy = Plugin();
  tqFileName out;
  {
    tqtest::WorkingFolder here(root);
    EXPECT_FALSE(policy.QueryMachineSTLFileName(out, U("sub/base")));
    EXPECT_EQ(out.GetFullPath(), Path("m/base.kdx")) << "the folder sub/ is dropped";
    Touch("sub/base.stl");
    EXPECT_TRUE(policy.QueryMachineSTLFileName(out, U("sub/base")));
    EXPECT_EQ(out.GetFullPath(), U("sub/base.stl")) << "relative to the working folder";
  }
  EXPECT_FALSE(policy.QueryMachineSTLFileName(out, Path("x/base")));
  EXPECT_EQ(out.GetFullPath(), Path("m/base.kdx"));
  Touch("x/base.stl");
  EXPECT_TRUE(policy.QueryMachineSTLFileName(out, Path("x/base")));
  EXPECT_EQ(out.GetFullPath(), Path("x/base.stl"));
}

TEST_F(NamingPolicyTest, EmptyMachineFolderMeansTheWorkingFolder) {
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
  std::filesystem::create_directories(Native("m/base.stl"));
  tqFileName out;
  EXPECT_FALSE(Plugin().QueryMachineSTLFileName(out, U("base")));
  EXPECT_EQ(out.GetFullPath(), Path("m/base.kdx"));
}

TEST_F(NamingPolicyTest, MeshFileTestIsExactKdx) {
  const tqZelMachineDefaults zel = Plugin();
  const tqMachineDefaults general = General();
  struct Case {
    const char* name;
    bool plugin;
  };
  for (const Case& c :
       {Case{"base.kdx", true}, Case{"base.KDX", false}, Case{"base.kdx2", false}, Case{"base", false}}) {
    const tqFileName file(U(c.name), false);
    EXPECT_EQ(zel.HasMeshesInsteadOfStl(file), c.plugin) << c.name;
    EXPECT_FALSE(general.HasMeshesInsteadOfStl(file)) << c.name;
  }
  EXPECT_EQ(tqZelMachineDefaults::GetGeometryKDXExtension(), U("kdx"));
}

TEST_F(NamingPolicyTest, ResolveRelativePath) {
  const tqMachineDefaults policy = General();
  const tqstring inMachine = Path("m/base.stl");

  tqFileName file(inMachine, false);
  policy.ResolveRelativePath(U("../parts/base.stl"), file);
  EXPECT_EQ(file.GetFullPath(), Path("m/../parts/base.stl"));

  file = tqFileName(Path("m/../x/base.stl"), false);
  policy.ResolveRelativePath(U("../parts/base.stl"), file);
  EXPECT_EQ(file.GetFullPath(), Path("m/../x/base.stl")) << "a parent step already there stays alone";

  file = tqFileName(inMachine, false);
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
  file = tqFileName(inMachine, false);
  Touch("m/base.stl");
  policy.ResolveRelativePath(absolute, file);
  EXPECT_EQ(file.GetFullPath(), inMachine) << "the machine folder's file exists";
}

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
  Touch("m/base.kdx");
  EXPECT_EQ(policy.QueryMachineSTLFileName(a, U("base")), copy.QueryMachineSTLFileName(b, U("base")));
  EXPECT_EQ(a, b);
  EXPECT_EQ(tqMachineDefaults::GetSTLExtension(), U("stl"));
  EXPECT_EQ(tqMachineDefaults::GetGIFExtension(), U("gif"));
  EXPECT_EQ(tqMachineDefaults::GetBMPExtension(), U("bmp"));
  EXPECT_EQ(tqMachineDefaults::GetXMLExtension(), U("xml"));
  EXPECT_EQ(tqMachineDefaults::GetMPSExtension(), U("mps"));
}

}  // namespace
