// The host program and the sample machine: the README's main command, the
// host's usage message and exit codes, and the committed sample folder
// against a fresh run of its generator. The InstalledHost cases run the host
// as a user has it: the build installed into a prefix, no library path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/stl_bytes.h"
#include "tests/support/tq_test.h"

namespace {

// Absolute path fixed when the test is built, so the expected outputs below can spell it out and
// the tests do not depend on the current folder.
const std::string kSamples = TQ_SOURCE_DIR "/samples/machine";

// The status is the exit code of a shell that ended by itself. It is -1 when the pipe could not be
// opened or the shell was ended by a signal, so no expected code from 0 up can match by accident.
struct Result {
  std::string output;
  int status;
};

// Runs command through the shell; stdout and stderr together.
Result RunCommand(const std::string& command) {
  Result r{"", -1};
  // The redirection is added as text and binds to the last command of the line. In Installed that
  // is the host, not the cd before it.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  // fgets hands over at most 511 characters at a time. A longer line arrives in pieces, which the
  // appends join again.
  std::array<char, 512> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) r.output += buffer.data();
  // The loop has read to the end of the pipe by now, so the command cannot block on a full pipe
  // while pclose waits for it. pclose gives a wait status, not an exit code, hence the macros in
  // the next line.
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Runs the host from the build tree. args goes into the shell line unchanged, so callers put paths
// in single quotes themselves. Without the reader the variable is removed, not emptied, so a value
// inherited from the test's own environment cannot bring the library back.
Result Host(const std::string& args, bool withReader = true) {
  const std::string env =
      withReader ? "env LD_LIBRARY_PATH='" TQ_KDX_READER_DIR "' " : "env -u LD_LIBRARY_PATH ";
  return RunCommand(env + "'" TQ_HOST_PROGRAM "' " + args);
}

// The build installed into a prefix of its own, once per test process.
const std::string& InstalledPrefix() {
  // The lambda runs on first use, so the install is done, and a failed one reported, inside
  // whichever test asks first. It uses EXPECT_EQ because ASSERT_EQ returns without a value, which
  // a lambda that returns a string does not allow.
  static const std::string prefix = [] {
    const std::string dir = tqtest::MakeTempDir("prefix");
    const Result r =
        RunCommand("'" TQ_CMAKE_COMMAND "' --install '" TQ_BINARY_DIR "' --prefix '" + dir + "'");
    EXPECT_EQ(r.status, 0) << "install: " << r.output;
    return dir;
  }();
  return prefix;
}

// The cd happens in the shell started for this one command, so the test process keeps its own
// current folder. The default "/" keeps relative names away from the build tree, and with the
// library path removed the installed program has to find its libraries by itself.
Result Installed(const std::string& args, const std::string& folder = "/") {
  return RunCommand("cd '" + folder + "' && env -u LD_LIBRARY_PATH '" + InstalledPrefix() + "/bin/tqhost' " +
                    args);
}

// A file that cannot be opened gives an empty string, the same as an empty file. A missing sample
// therefore shows up later as a wrong result, not as an error here.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Exit codes seen in these tests: 0 when everything asked for was printed, 1 when a request or the
// definition failed, 2 for a usage error and 3 for a plug-in that cannot be used. The rfind calls
// with position 0 test for a prefix: they give 0 only if the output starts with the text.
TEST(HostProgram, UsageAndExitCodes) {
  const Result none = Host("");
  EXPECT_EQ(none.status, 2);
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
  // m.xml does not exist either. Status 3 instead of 1 shows that the plug-in is loaded before the
  // definition matters.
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
  // The whole output is compared, so the order of the lines counts too. Missing bitmaps leave the
  // status at 0. Only base has a colour line, and spindle comes from a .kdx file, which is why
  // this run needs the reader. The 12 triangles of base have 36 corners, and 8 points are left
  // once equal corners are shared.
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

// Neither request needs the definition, as the names are given on the command line; its absence is
// merely marked in the output. The second request still runs after the first has failed.
TEST(HostProgram, FailedRequestsPrintCodeAndMessage) {
  const std::string dir = tqtest::MakeTempDir("host");
  ASSERT_TRUE(tqtest::WriteFile(dir + "/bad.stl", "solid x\nfacet normal 0 0 1\n outer  loop\n"));
  const Result r = Host("--inch '" + dir + "/M.xml' missing bad", false);
  EXPECT_EQ(r.status, 1);
  // With no file for "missing", the path shown is the last candidate, .kdx. For "bad", "empty: no"
  // says that a file is there, not that it can be read. In 2:8 the line counts from 0, so 2 is the
  // third line, and the second space after "outer" is its 8th character. The parser's later lines
  // start with one space, and the host indents them by four more, which makes five.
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

// With no reader, spindle.kdx is still found, so "empty: no" is printed, but its bytes are then
// parsed as STL and refused with 3501. One failed request is enough for status 1, although table
// succeeds.
TEST(HostProgram, WithoutTheReaderKdxGeometryGoesDownTheStlRoad) {
  const Result r = Host("--inch '" + kSamples + "/Mill5.xml' table spindle", false);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("presentation files: none\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("geometry base\n"), std::string::npos) << "names given: the definition's unused";
  // The box has the same numbers as in the millimetre run of the sample machine: the label
  // changes, the coordinates do not.
  EXPECT_NE(r.output.find("  units: inch\n  bounding box: (40, 30, 60) - (360, 270, 90)\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("geometry spindle\n  file: " + kSamples + "/spindle.kdx\n  bitmap: " + kSamples +
                          "/spindle.bmp (missing)\n  empty: no\n  error 3501: Invalid .stl file format!\n"),
            std::string::npos)
      << r.output;
}

// Every component element names its geometry, at any depth, each name once;
// files an exporter wrote with upper-case extensions are found.
TEST(HostProgram, GeometryNamesComeFromTheComponentsOfTheDefinition) {
  const std::string dir = tqtest::MakeTempDir("host");
  // The traps in this definition: slide is nested inside another component, the note has a
  // geometry attribute but is no component, cover has no geometry, and Bed.stl is named twice. Two
  // names are left, Bed.stl and slide, in document order.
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
  const Result r = Host("'" + dir + "/Lathe.xml'");
  EXPECT_EQ(r.status, 1) << r.output;
  // The definition is asked for as Lathe.xml and found as Lathe.XML; Bed.STL and slide.Bmp are
  // found in the same way. slide has a bitmap but no geometry file, so its request fails and the
  // status is 1.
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
  // An empty reason matches whatever text follows the prefix, so the parser's wording is left open
  // here. The installed host's parse test checks that text in full.
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {{"broken.xml", ""}, {"missing.xml", "cannot open "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = Host("'" + dir + "/" + c.file + "'");
    EXPECT_EQ(r.status, 1);
    // The leading newline ties the match to the start of a line.
    EXPECT_NE(r.output.find("\ndefinition not read: " + std::string(c.reason)), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("geometry "), std::string::npos) << r.output;
  }
}

// Names whose bytes are not UTF-8 reach the files they spell, and are
// printed as given; neighbours whose names the bytes would cut down to are
// never read. A backslash in a name is a byte of the name.
TEST(InstalledHost, NamesKeepBytesThatAreNotUtf8) {
  // Each odd name has a neighbour that would be read if the name were cut at its first odd byte:
  // bad.xml beside the odd folder, Mill.xml, part.stl and x.stl. Reading one changes the output:
  // part.stl would give 8 points instead of 4, and x.stl would turn the expected error 3601 into a
  // mesh.
  const std::string dir = tqtest::MakeTempDir("names");
  const std::string m3 = dir + "/m3";
  // The bytes FF and FE occur in no UTF-8 text. A hex escape takes in every hex digit that follows
  // it, so in these literals the next character must not be a digit or a letter from a to f,
  // unless the literal is split there.
  const std::string odd = m3 + "/bad\xFF\xFE";
  // mkdir creates one level at a time, so m3 has to exist before the folder inside it.
  ASSERT_EQ(mkdir(m3.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
  // In the backslash case this text is the real definition: it names base, which is read from the
  // base.stl next to it.
  const std::string decoy = "<machine><component geometry=\"base\"/></machine>\n";
  ASSERT_TRUE(tqtest::WriteFile(m3 + "/bad.xml", decoy));
  ASSERT_TRUE(tqtest::WriteFile(m3 + "/base.stl", ReadAll(kSamples + "/base.stl")));
  ASSERT_TRUE(tqtest::WriteFile(odd + "/Mill.xml", decoy));
  ASSERT_TRUE(
      tqtest::WriteFile(odd + "/Mill\xE9.xml", "<machine><component geometry=\"part\xFE\"/></machine>\n"));
  ASSERT_TRUE(tqtest::WriteFile(odd + "/part\xFE.stl", tqtest::AsciiSTL("part", tqtest::UnitSquare())));
  ASSERT_TRUE(tqtest::WriteFile(odd + "/part.stl", ReadAll(kSamples + "/base.stl")));
  ASSERT_TRUE(tqtest::WriteFile(odd + "/x.stl", ReadAll(kSamples + "/base.stl")));
  ASSERT_TRUE(tqtest::WriteFile(dir + "/back\\slash.xml", decoy));
  ASSERT_TRUE(tqtest::WriteFile(dir + "/base.stl", ReadAll(kSamples + "/base.stl")));
  const std::string head =
      "switches: STL end-of-stream validation on, extra option off, initial axis value out of limit on\n"
      "presentation files: libVelnor.so libKDXReader.so libtq_named_objects.so\n";
  const std::string base =
      "geometry base\n"
      "  file: " + dir + "/base.stl\n"
      "  bitmap: " + dir + "/base.bmp (missing)\n"
      "  empty: no\n"
      "  points: 8\n"
      "  triangles: 12\n"
      "  units: mm\n"
      "  bounding box: (0, 0, 0) - (400, 300, 60)\n"
      "  colour bytes: 96 100 110 255\n";
  // In the first row a folder is given where a definition is expected. The host adds .xml to the
  // name and reports that file as missing. Cut to "bad", the name would lead to m3/bad.xml, and
  // the run would print the mesh of base.
  const struct Case {
    const char* what;
    std::string args;
    int status;
    std::string output;
  } cases[] = {
      {"a folder whose name is not UTF-8", "'" + odd + "'", 1,
       "machine: bad\xFF\xFE\n"
       "definition: " + odd + ".xml (missing)\n"
       "picture: " + odd + ".gif (missing)\n" + head +
       "definition not read: cannot open " + odd + ".xml\n"},
      {"a machine in that folder, its geometry named by the definition", "'" + odd + "/Mill\xE9.xml'", 0,
       "machine: Mill\xE9\n"
       "definition: " + odd + "/Mill\xE9.xml\n"
       "picture: " + odd + "/Mill\xE9.gif (missing)\n" + head +
       "geometry part\xFE\n"
       "  file: " + odd + "/part\xFE.stl\n"
       "  bitmap: " + odd + "/part\xFE.bmp (missing)\n"
       "  empty: no\n"
       "  points: 4\n"
       "  triangles: 2\n"
       "  units: mm\n"
       "  bounding box: (0, 0, 0) - (1, 1, 0)\n"},
      {"a geometry name on the command line", "'" + odd + "/Mill\xE9.xml' 'x\xFF'", 1,
       "machine: Mill\xE9\n"
       "definition: " + odd + "/Mill\xE9.xml\n"
       "picture: " + odd + "/Mill\xE9.gif (missing)\n" + head +
       "geometry x\xFF\n"
       "  file: " + odd + "/x\xFF.kdx\n"
       "  bitmap: " + odd + "/x\xFF.bmp (missing)\n"
       "  empty: yes\n"
       "  error 3601: The requested file couldn't be loaded!\n"},
      {"a backslash in the definition's name", "'" + dir + "/back\\slash.xml'", 0,
       "machine: back\\slash\n"
       "definition: " + dir + "/back\\slash.xml\n"
       "picture: " + dir + "/back\\slash.gif (missing)\n" + head + base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Installed(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output, c.output);
  }
}

// A usage error says first which argument is at fault (or which is
// missing), then shows the usage.
TEST(InstalledHost, UsageErrorsNameTheArgumentAtFault) {
  // The rows cover a bad option after a good one, a lone dash, which counts as an option, an empty
  // plug-in name, treated like an absent one, and a line that ends before any definition.
  const struct Case {
    const char* args;
    const char* fault;
  } cases[] = {
      {"--bogus m.xml", "tqhost: unknown option '--bogus'"},
      {"--inch -x m.xml", "tqhost: unknown option '-x'"},
      {"- m.xml", "tqhost: unknown option '-'"},
      {"'--b\xFF' m.xml", "tqhost: unknown option '--b\xFF'"},
      {"--plugin", "tqhost: option '--plugin' needs a file name"},
      {"--plugin '' m.xml", "tqhost: option '--plugin' needs a file name"},
      {"--inch", "tqhost: no machine definition file given"},
      {"--inch --", "tqhost: no machine definition file given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Installed(c.args);
    EXPECT_EQ(r.status, 2);
    // The expected start runs on into the usage line, so nothing may stand between the fault and
    // the usage. The rest of the usage is not compared.
    const std::string start = std::string(c.fault) + "\nusage: tqhost [--plugin <libVelnor.so>] [--inch] ";
    EXPECT_EQ(r.output.rfind(start, 0), 0u) << r.output;
  }
}

// "--" ends the options: what follows is the definition, then geometry
// names, whatever their first character.
TEST(InstalledHost, DoubleDashEndsTheOptions) {
  // The host has to run inside this folder, because a name can begin with a dash only if it is
  // relative; an absolute path begins with a slash.
  const std::string dir = tqtest::MakeTempDir("dash");
  ASSERT_TRUE(tqtest::WriteFile(dir + "/-M.xml", "<machine><component geometry=\"base\"/></machine>\n"));
  ASSERT_TRUE(tqtest::WriteFile(dir + "/base.stl", ReadAll(kSamples + "/base.stl")));
  // In the third row --inch comes after the definition, so it is a geometry name: no such file
  // exists, which gives status 1, and the units stay mm. In the last row the second "--" is the
  // definition. It has no file, but base is named on the command line, so the status is still 0.
  const struct Case {
    const char* args;
    int status;
    std::vector<std::string> lines;
  } cases[] = {
      {"-- -M.xml", 0, {"machine: -M", "definition: -M.xml", "geometry base", "  points: 8", "  units: mm"}},
      {"--inch -- -M.xml", 0, {"machine: -M", "geometry base", "  units: inch"}},
      {"-- -M.xml --inch base", 1, {"geometry --inch", "  file: --inch.kdx", "geometry base", "  units: mm"}},
      {"-- --help", 1, {"machine: --help", "definition: --help.xml (missing)"}},
      {"-- -- base", 0, {"machine: --", "geometry base", "  points: 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Installed(c.args, dir);
    EXPECT_EQ(r.status, c.status) << r.output;
    // The newlines on both sides make this a match of a whole line, and the one put before the
    // output lets its first line match too.
    for (const std::string& line : c.lines)
      EXPECT_NE(("\n" + r.output).find("\n" + line + "\n"), std::string::npos)
          << line << " in:\n" << r.output;
  }
}

// The installed host prints the sample machine as the build tree's does;
// --inch labels the meshes and scales nothing, as --help says.
TEST(InstalledHost, InchOnlyLabelsTheMeshes) {
  const Result help = Installed("--help");
  EXPECT_EQ(help.status, 0);
  const std::string inchLines =
      "  --inch asks for meshes in inches instead of millimetres: it only labels the mesh,\n"
      "  nothing is scaled (the coordinates are the file's own).\n";
  EXPECT_NE(help.output.find(inchLines), std::string::npos) << help.output;
  const Result mm = Installed("'" + kSamples + "/Mill5.xml'");
  EXPECT_EQ(mm.status, 0) << mm.output;
  // Equal output also means that the installed host found the reader without a library path, since
  // spindle needs it.
  EXPECT_EQ(mm.output, Host("'" + kSamples + "/Mill5.xml'").output);
  std::string expected = mm.output;
  std::size_t labels = 0;
  // The searched text is 12 characters long, newline included. Each search starts again from the
  // beginning, and the loop ends because the replacement does not contain the searched text.
  for (std::size_t at; (at = expected.find("  units: mm\n")) != std::string::npos; ++labels)
    expected.replace(at, 12, "  units: inch\n");
  // One label for each of the three geometries. Without this check, a changed label text would
  // leave expected untouched, and the comparison below would no longer test the inch label.
  EXPECT_EQ(labels, 3u);
  const Result inch = Installed("--inch '" + kSamples + "/Mill5.xml'");
  EXPECT_EQ(inch.status, 0);
  EXPECT_EQ(inch.output, expected);
}

// A definition that does not parse is named with the line at fault.
TEST(InstalledHost, ADefinitionThatDoesNotParseNamesItsFileAndLine) {
  const std::string dir = tqtest::MakeTempDir("parse");
  const struct Case {
    const char* file;
    const char* text;
    const char* where;
  } cases[] = {
      {"cut.xml", "<machine><component geometry=\"base\">\n\n", "(3): unexpected end of data"},
      {"quote.xml", "<machine>\n\n  <component geometry=base/>\n</machine>\n", "(3): expected ' or \""},
      {"open\xFF.xml", "<?xml version=\"1.0\"?>\n<machine>\n  <component geometry=\"base\"\n</machine>\n",
       "(4): expected >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir + "/" + c.file;
    ASSERT_TRUE(tqtest::WriteFile(path, c.text));
    const Result r = Installed("'" + path + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("\ndefinition not read: " + path + c.where + "\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("geometry "), std::string::npos) << r.output;
  }
}

// A plug-in that cannot be loaded, or lacks GetStreamer, is named once,
// then the loader's reason.
TEST(InstalledHost, ALoadErrorNamesThePathOnce) {
  const std::string dir = tqtest::MakeTempDir("load");
  ASSERT_TRUE(tqtest::WriteFile(dir + "/text.so", "not a library, but long enough to be read as one\n"));
  // A real library that loads but has no GetStreamer, so it passes the loading step and fails at
  // the symbol lookup. Asking for the prefix here also runs the install if no earlier test did.
  const std::string reader = InstalledPrefix() + "/lib/libKDXReader.so";
  const struct Case {
    std::string plugin;
    std::string start;
  } cases[] = {
      {"/nonexistent/libVelnor.so", "tqhost: cannot load /nonexistent/libVelnor.so: "},
      {"/nonexistent/lib\xFFVelnor.so", "tqhost: cannot load /nonexistent/lib\xFFVelnor.so: "},
      {dir + "/text.so", "tqhost: cannot load " + dir + "/text.so: "},
      {reader, "tqhost: " + reader + " has no GetStreamer: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    const Result r = Installed("--plugin '" + c.plugin + "' m.xml");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output.rfind(c.start, 0), 0u) << r.output;
    // The search begins behind the expected start, so it finds just a second mention of the path,
    // for example one repeated in the loader's own message.
    EXPECT_EQ(r.output.find(c.plugin, c.start.size()), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    // The 1 stands for the final newline, so at least one character of a reason must follow the
    // start.
    EXPECT_GT(r.output.size(), c.start.size() + 1) << "no reason given: " << r.output;
  }
}

// The loop goes over the files just generated and compares each, byte for byte, with the committed
// file of the same name. A file that was never committed reads as empty and differs from any
// generated file that has content.
TEST(SampleMachine, CommittedFilesAreWhatTheGeneratorWrites) {
  const std::string dir = tqtest::MakeTempDir("sample");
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
  // Without the count, a generator that wrote nothing and still ended with 0 would pass. Adding a
  // file to the sample machine means changing this number.
  EXPECT_EQ(files, 5u);
}

}  // namespace
