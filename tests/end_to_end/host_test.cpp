// The host program and the sample machine: the README's main command, the
// host's usage message and exit codes, and the committed sample folder
// against a fresh run of its generator.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"

namespace {

// TQ_SOURCE_DIR must expand to a string literal, since it is joined to the path at compile time.
// The host prints paths as it was given them, so this same prefix appears in the expected texts
// below.
const std::string kSamples = TQ_SOURCE_DIR "/samples/machine";

// What one shell command left behind. The status is the exit code, or -1 when the command could
// not be started or did not end by a normal exit.
struct Result {
  std::string output;
  int status;
};

// Runs command through the shell; stdout and stderr together.
Result RunCommand(const std::string& command) {
  // Starts at -1, a value no exit code can take, so a failed popen cannot pass for a host that
  // ran.
  Result r{"", -1};
  // popen with "r" hands over stdout alone; the redirection brings error messages into the same
  // text, where the tests look for them.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  // fgets takes at most 511 characters at a time and keeps the line feed, so a longer line arrives
  // in pieces and is joined again by the appending loop.
  std::array<char, 512> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) r.output += buffer.data();
  // Called once the output is read to its end. pclose waits for the child and answers a wait
  // status, not the exit code, hence the two macros on the next line.
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Runs the host with args pasted into the command line as they are, so callers put single quotes
// around paths themselves.
Result Host(const std::string& args, bool withReader = true) {
  // The reader's folder is passed through LD_LIBRARY_PATH. Without the reader the variable is
  // removed, not just left alone, because a value inherited from the caller's environment could
  // still lead to the library.
  const std::string env =
      withReader ? "env LD_LIBRARY_PATH='" TQ_KDX_READER_DIR "' " : "env -u LD_LIBRARY_PATH ";
  return RunCommand(env + "'" TQ_HOST_PROGRAM "' " + args);
}

// Binary mode keeps the bytes as they are in the file. A file that cannot be opened reads as no
// bytes, without an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Tells the exit codes apart: 2 for a command line the host does not accept, 0 for requested help,
// 3 for a plugin that does not load. The later tests add 1 for requests that failed.
TEST(HostProgram, UsageAndExitCodes) {
  const Result none = Host("");
  EXPECT_EQ(none.status, 2);
  // rfind with position 0 can match at the very start only, so this means "begins with" and lets
  // further help text follow.
  EXPECT_EQ(
      none.output.rfind("usage: tqhost [--plugin <libVelnor.so>] [--inch] <machine-definition-file>", 0), 0u)
      << none.output;
  EXPECT_EQ(Host("--bogus m.xml").status, 2);
  const Result help = Host("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("  A geometry name is looked up in the definition's folder, its extension replaced\n"
                             "  by .stl, then by .kdx"),
            std::string::npos)
      << help.output;
  // m.xml need not exist: the host gives up on the plugin first.
  const Result noPlugin = Host("--plugin /nonexistent/libVelnor.so m.xml");
  EXPECT_EQ(noPlugin.status, 3);
  EXPECT_NE(noPlugin.output.find("cannot load /nonexistent/libVelnor.so"), std::string::npos)
      << noPlugin.output;
}

// The README's main job: no geometry names, so the definition's components
// name them.
TEST(HostProgram, PrintsTheSampleMachine) {
  const Result r = Host("'" + kSamples + "/Mill5.xml'");
  EXPECT_EQ(r.status, 0) << r.output;
  // The whole output is compared, so the order of lines, the spacing and the "(missing)" marks are
  // all part of the contract. Twelve triangles have 36 corners, yet 8 points are expected: corners
  // that triangles share count once.
  const std::string expected =
      "machine: Mill5\n"
      "definition: " + kSamples + "/Mill5.xml\n"
      "picture: " + kSamples + "/Mill5.gif\n"
      "switches: STL end-of-stream validation on, extra option off, initial axis value out of limit on\n"
      "presentation files: libVelnor.so libKDXReader.so libtq_named_objects.so\n"
      "geometry base\n"
      "  file: " + kSamples + "/base.stl\n"
      "  bitmap: " + kSamples + "/base.bmp (missing)\n"
      "  empty: no\n"
      "  points: 8\n"
      "  triangles: 12\n"
      "  units: mm\n"
      "  bounding box: (0, 0, 0) - (400, 300, 60)\n"
      "  colour bytes: 96 100 110 255\n"
      "geometry table\n"
      "  file: " + kSamples + "/table.stl\n"
      "  bitmap: " + kSamples + "/table.bmp (missing)\n"
      "  empty: no\n"
      "  points: 8\n"
      "  triangles: 12\n"
      "  units: mm\n"
      "  bounding box: (40, 30, 60) - (360, 270, 90)\n"
      "geometry spindle\n"
      "  file: " + kSamples + "/spindle.kdx\n"
      "  bitmap: " + kSamples + "/spindle.bmp (missing)\n"
      "  empty: no\n"
      "  points: 5\n"
      "  triangles: 6\n"
      "  units: mm\n"
      "  bounding box: (180, 130, 300) - (220, 170, 400)\n";
  EXPECT_EQ(r.output, expected);
}

TEST(HostProgram, FailedRequestsPrintCodeAndMessage) {
  const std::string dir = tqtest::MakeTempDir("host");
  // The two spaces between "outer" and "loop" are the error wanted here. Lines count from 0, so
  // the third line is 2, and " outer  " is 8 characters long up to the second space, which gives
  // 2:8 in the report.
  ASSERT_TRUE(tqtest::WriteFile(dir + "/bad.stl", "solid x\nfacet normal 0 0 1\n outer  loop\n"));
  // Neither the definition nor the first geometry exists. The second geometry must still be tried
  // after the first has failed.
  const Result r = Host("--inch '" + dir + "/M.xml' missing bad", false);
  EXPECT_EQ(r.status, 1);
  const std::string expected =
      "machine: M\n"
      "definition: " + dir + "/M.xml (missing)\n"
      "picture: " + dir + "/M.gif (missing)\n"
      "switches: STL end-of-stream validation on, extra option off, initial axis value out of limit on\n"
      "presentation files: none\n"
      "geometry missing\n"
      "  file: " + dir + "/missing.kdx\n"
      "  bitmap: " + dir + "/missing.bmp (missing)\n"
      "  empty: yes\n"
      "  error 3601: The requested file couldn't be loaded!\n"
      "geometry bad\n"
      "  file: " + dir + "/bad.stl\n"
      "  bitmap: " + dir + "/bad.bmp (missing)\n"
      "  empty: no\n"
      "  error 0: \tUnexpected symbol at: 2:8\n"
      "     Previous line: 'facet normal 0 0 1'\n"
      "     Current line: \" outer  \"\n";
  EXPECT_EQ(r.output, expected);
}

TEST(HostProgram, WithoutTheReaderKdxGeometryGoesDownTheStlRoad) {
  const Result r = Host("--inch '" + kSamples + "/Mill5.xml' table spindle", false);
  // One failed geometry is enough for exit code 1, even though table loads.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("presentation files: none\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("geometry base\n"), std::string::npos) << "names given: the definition's unused";
  // The numbers are those of the millimetre run: --inch changes the unit's name and does not scale
  // the coordinates.
  EXPECT_NE(r.output.find("  units: inch\n  bounding box: (40, 30, 60) - (360, 270, 90)\n"),
            std::string::npos)
      << r.output;
  // The name still resolves to the .kdx file, but without the reader its content is judged as STL,
  // which gives error 3501 and not 3601 for a file that is absent.
  EXPECT_NE(r.output.find("geometry spindle\n  file: " + kSamples + "/spindle.kdx\n  bitmap: " + kSamples +
                          "/spindle.bmp (missing)\n  empty: no\n  error 3501: Invalid .stl file format!\n"),
            std::string::npos)
      << r.output;
}

// Every component element names its geometry, at any depth, each name once;
// files an exporter wrote with upper-case extensions are found.
TEST(HostProgram, GeometryNamesComeFromTheComponentsOfTheDefinition) {
  const std::string dir = tqtest::MakeTempDir("host");
  // One definition holds the cases together: a nested component, a component without geometry, a
  // geometry on another element, and Bed.stl named a second time inside a group.
  ASSERT_TRUE(tqtest::WriteFile(
      dir + "/Lathe.XML",
      "<?xml version=\"1.0\"?>\n<machine name=\"Lathe\">\n"
      "  <component name=\"bed\" geometry=\"Bed.stl\">\n"
      "    <component name=\"slide\" geometry=\"slide\"><note geometry=\"not-a-component\"/></component>\n"
      "  </component>\n"
      "  <component name=\"cover\"/>\n"
      "  <group><component name=\"bed again\" geometry=\"Bed.stl\"/></group>\n"
      "</machine>\n"));
  ASSERT_TRUE(tqtest::WriteFile(dir + "/Bed.STL", tqtest::AsciiSTL("bed", tqtest::UnitSquare())));
  ASSERT_TRUE(tqtest::WriteFile(dir + "/slide.Bmp", "bitmap"));
  // Asks for Lathe.xml while the folder holds Lathe.XML; the output must show the name as it is on
  // disk.
  const Result r = Host("'" + dir + "/Lathe.xml'");
  EXPECT_EQ(r.status, 1) << r.output;
  // Bed.stl appears once despite its two components, and the note's geometry is absent. For slide
  // neither .stl nor .kdx exists, so the last name tried, slide.kdx, is reported, and that failure
  // makes the exit code 1.
  const std::string expected =
      "machine: Lathe\n"
      "definition: " + dir + "/Lathe.XML\n"
      "picture: " + dir + "/Lathe.gif (missing)\n"
      "switches: STL end-of-stream validation on, extra option off, initial axis value out of limit on\n"
      "presentation files: libVelnor.so libKDXReader.so libtq_named_objects.so\n"
      "geometry Bed.stl\n"
      "  file: " + dir + "/Bed.STL\n"
      "  bitmap: " + dir + "/Bed.bmp (missing)\n"
      "  empty: no\n"
      "  points: 4\n"
      "  triangles: 2\n"
      "  units: mm\n"
      "  bounding box: (0, 0, 0) - (1, 1, 0)\n"
      "geometry slide\n"
      "  file: " + dir + "/slide.kdx\n"
      "  bitmap: " + dir + "/slide.Bmp\n"
      "  empty: yes\n"
      "  error 3601: The requested file couldn't be loaded!\n";
  EXPECT_EQ(r.output, expected);
}

TEST(HostProgram, ADefinitionThatCannotBeReadNamesNoGeometry) {
  const std::string dir = tqtest::MakeTempDir("host");
  ASSERT_TRUE(tqtest::WriteFile(dir + "/broken.xml", "<machine><component geometry=\"base\">\n"));
  struct Case {
    const char* file;
    // Text that must follow the "definition not read" report directly.
    const char* reason;
  } cases[] = {{"broken.xml", ""}, {"missing.xml", "cannot open "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = Host("'" + dir + "/" + c.file + "'");
    EXPECT_EQ(r.status, 1);
    // The leading line feed ties the report to the start of a line.
    EXPECT_NE(r.output.find("\ndefinition not read: " + std::string(c.reason)), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("geometry "), std::string::npos) << r.output;
  }
}

TEST(SampleMachine, CommittedFilesAreWhatTheGeneratorWrites) {
  const std::string dir = tqtest::MakeTempDir("sample");
  // The generator writes into a fresh folder, so the committed samples are compared and not
  // overwritten.
  const Result r = RunCommand("'" TQ_SAMPLE_GENERATOR "' '" + dir + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadAll(entry.path().string()), ReadAll(kSamples + "/" + name))
        << "regenerate samples/machine with make_sample_machine";
    ++files;
  }
  // Without this count a generator that wrote nothing would pass, as the loop would have nothing
  // to compare. Five fits the files the main test finds present: definition, picture, two .stl and
  // one .kdx.
  EXPECT_EQ(files, 5u);
}

}  // namespace
