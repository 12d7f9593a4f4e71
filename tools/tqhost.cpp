// tqhost: a small host for the plug-in. It loads libVelnor.so at run time,
// asks GetStreamer for the machine stream of a definition file and prints
// what the stream answers: the machine's name, its definition and picture
// files, its switches and the files a saved presentation carries, and for
// each geometry (named on the command line, else by the definition's
// component elements) its file, bitmap and mesh: counts, units and bounding
// box, or the error code and message of a request that fails.
//
// Arguments and printed names go through the platform's native-name
// conversion: bytes that are not UTF-8 stay what they are, so a name always
// reaches the file it spells and is printed as given.
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_open.h"

#include "platform/module_loader.h"
#include "platform/module_name.h"
#include "platform/native_path.h"
#include "platform/utf8.h"
#include "plugin/velnor.h"
#include "runtime/exception.h"
#include "runtime/tqstring.h"
#include "runtime/units.h"
#include "services/files/file_name.h"
#include "services/files/file_system.h"

namespace {

// The same status covers a throwing GetStreamer, an unreadable definition and a failed geometry
// request. Once main has set it, no later success resets it.
constexpr int kExitRequestFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoPlugin = 3;

using Units = measures::tqUnitsFactory::Units;

void PrintUsage(std::ostream& out) {
  out << "usage: tqhost [--plugin <libVelnor.so>] [--inch] <machine-definition-file> [geometry-name ...]\n"
         "  Loads the plug-in (by default ../lib/libVelnor.so beside this program), opens the\n"
         "  machine definition file and prints the machine's files, switches and presentation\n"
         "  files; for each geometry name (without names: the geometry attribute of each\n"
         "  component element of the definition) it prints the file, bitmap and mesh: point\n"
         "  and triangle counts, units and bounding box, or the error code and message of a\n"
         "  request that fails.\n"
         "  --inch asks for meshes in inches instead of millimetres: it only labels the mesh,\n"
         "  nothing is scaled (the coordinates are the file's own).\n"
         "  -- ends the options, so that the definition file's name may start with '-'.\n"
         "  A geometry name is looked up in the definition's folder, its extension replaced\n"
         "  by .stl, then by .kdx (any ASCII case of the extension, the exact one first).\n"
         "  The exit status is 1 when a request failed, 2 for a usage error and 3 when the\n"
         "  plug-in cannot be loaded.\n";
}

std::string Shown(const misc::tqstring& text) { return tq::platform::ToNativeName(text.view()); }

misc::tqstring Argument(const char* arg) { return misc::tqstring(tq::platform::FromNativeName(arg)); }

// Returns the exit code so that main can report and leave in one statement. The text goes to
// stderr, which keeps it out of a redirected report.
int UsageError(const std::string& fault) {
  std::cerr << "tqhost: " << fault << "\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}

// The loader's text starts with the module's name as it was asked for; the
// host names the module itself, once.
std::string LoaderReason(const std::u16string& error, const misc::tqstring& module) {
  // With the module /x/libV.so, the text "/x/libV.so: not found" becomes "not found". When the
  // path has no native form, or the text starts differently, it is returned whole.
  std::string reason = Shown(error);
  std::string native;
  if (tq::platform::ToNativePath(module.view(), native)) {
    native += ": ";
    if (reason.compare(0, native.size(), native) == 0) reason.erase(0, native.size());
  }
  return reason;
}

// %g keeps six significant digits and drops trailing zeros: 12.50 prints as 12.5 and 1234567 as
// 1.23457e+06. Even with a sign and a three-digit exponent the result fits the buffer.
std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

misc::tqstring DefaultPluginPath() {
  // The folder comes from the executable's own path, so the default does not depend on the current
  // directory. The suffix is appended without a separator, which relies on GetDirectory ending in
  // one.
  const misc::tqFileName program(misc::tqFileSystem::GetExecutablePath(), false);
  misc::tqstring folder = program.GetDirectory();
  folder += u"../lib/";
  return folder + misc::tqstring(tq::platform::ModuleFileName(u"Velnor.dll"));
}

// The message may span lines (ASCII syntax errors do); later lines are indented.
void PrintError(const std::string& prefix, int code, const std::string& message) {
  // Every newline is followed by four spaces, then trailing blanks and newlines are stripped,
  // including the indent that a final newline has just added. So "a\nb\n" prints as "a", then an
  // indented "b", and the caller's own newline ends the block.
  std::string indented;
  for (char c : message) {
    indented += c;
    if (c == '\n') indented += "    ";
  }
  while (!indented.empty() && (indented.back() == ' ' || indented.back() == '\n')) indented.pop_back();
  std::cout << prefix << "error " << code << ": " << indented << "\n";
}

void PrintFile(const char* label, const misc::tqstring& path, bool exists) {
  std::cout << label << Shown(path) << (exists ? "" : " (missing)") << "\n";
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

// Lets unique_ptr close the file on every way out, including the throws below. unique_ptr does not
// call its deleter for a null pointer, so a failed open never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The geometry attribute of every component element, in document order,
// each name once. Throws std::exception with the reason.
std::vector<misc::tqstring> GeometryNamesOf(const misc::tqstring& definition) {
  std::unique_ptr<std::FILE, FileCloser> file(tq::platform::OpenRegularFile(definition.view(), "rb"));
  if (!file) throw std::runtime_error("cannot open " + Shown(definition));
  std::string bytes;
  char buffer[4096];
  // fread returns 0 both at the end of the file and on an error, so the loop alone cannot tell
  // them apart; the ferror check after it does. A file of 5000 bytes arrives as 4096, then 904,
  // then 0.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) bytes.append(buffer, n);
  if (std::ferror(file.get())) throw std::runtime_error("cannot read " + Shown(definition));
  std::istringstream in(bytes);
  boost::property_tree::ptree tree;
  try {
    boost::property_tree::read_xml(in, tree);
  } catch (const boost::property_tree::xml_parser_error& e) {
    // Parsed from memory, Boost knows no file name.
    throw boost::property_tree::xml_parser_error(e.message(), Shown(definition), e.line());
  }
  std::vector<misc::tqstring> names;
  // A lambda cannot name itself, so it receives itself as the second argument. The explicit void
  // return type is needed because the recursive call comes before a return type could be deduced.
  const auto walk = [&names](const boost::property_tree::ptree& node, const auto& self) -> void {
    for (const auto& child : node) {
      // Boost stores attributes and comments as child nodes under these reserved names. They are
      // not elements, so the walk does not descend into them.
      if (child.first == "<xmlattr>" || child.first == "<xmlcomment>") continue;
      if (child.first == "component") {
        if (const auto geometry = child.second.get_optional<std::string>("<xmlattr>.geometry")) {
          // Bytes that are not UTF-8 stay escaped, as in a name from the
          // system; a backslash stays the definition's path delimiter.
          const misc::tqstring name(tq::platform::DecodeEscapedUtf8(*geometry, false));
          // The linear search keeps the order of first appearance, which a sorted set would lose:
          // A, B, A gives A, B.
          bool seen = false;
          for (const misc::tqstring& n : names) seen = seen || n == name;
          if (!seen) names.push_back(name);
        }
      }
      // Runs for components too, with or without a geometry attribute, so nested components are
      // found at any depth.
      self(child.second, self);
    }
  };
  walk(tree, walk);
  return names;
}

// Lines are printed as each answer arrives, so a request that fails midway leaves the earlier
// lines standing, followed by the error. False tells main to set the exit status; the exception
// types caught here do not stop the remaining geometries.
bool PrintGeometry(tqIMachineStream& stream, const misc::tqstring& name, Units units) {
  std::cout << "geometry " << Shown(name) << "\n";
  try {
    misc::tqFileName file;
    stream.QueryMachineSTLFileName(file, name);
    std::cout << "  file: " << Shown(file.GetFullPath()) << "\n";
    const bool hasBitmap = stream.HasBMPFile(name);
    PrintFile("  bitmap: ", stream.GetBMPStream(name)->GetFileName(), hasBitmap);
    std::cout << "  empty: " << (stream.IsGeometryEmpty(name) ? "yes" : "no") << "\n";
    // Handed to the mesh request and read only after it, where hasColor decides whether the colour
    // line appears.
    misc::tqAutoPointer<tqIMachineStream::HeaderData> header(new tqIMachineStream::HeaderData());
    tqIMachineStream::MeshPtr mesh = stream.GetGeometryMesh(name, units, header);
    std::cout << "  points: " << mesh->GetPoints().size() << "\n";
    std::cout << "  triangles: " << mesh->GetTriangles().size() << "\n";
    std::cout << "  units: " << (mesh->GetUnits() == measures::tqUnitsFactory::INCH ? "inch" : "mm") << "\n";
    // Without triangles there is no extent to show, so the box line is left out.
    if (!mesh->GetTriangles().empty()) {
      const cadcam::tqBoundingBox<float>& box = mesh->GetBoundingBox();
      std::cout << "  bounding box: (" << Number(box.min.x) << ", " << Number(box.min.y) << ", "
                << Number(box.min.z) << ") - (" << Number(box.max.x) << ", " << Number(box.max.y) << ", "
                << Number(box.max.z) << ")\n";
    }
    if (header->hasColor) {
      std::cout << "  colour bytes:";
      // Without the cast the stream would print a character: 65 would appear as A.
      for (unsigned char b : header->color) std::cout << " " << static_cast<unsigned>(b);
      std::cout << "\n";
    }
    return true;
  } catch (const misc::tqException& e) {
    PrintError("  ", e.GetErrorCode(), Shown(e.GetErrorMessage()));
  } catch (const std::exception& e) {
    // A standard exception carries no error code, so 0 is printed in its place.
    PrintError("  ", 0, e.what());
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  misc::tqstring pluginPath;
  Units units = measures::tqUnitsFactory::METRIC;
  int arg = 1;
  // Options end at the first argument that does not start with '-'. Anything after the definition
  // file is a geometry name, so in "tqhost m.xml --inch" the last word is not an option.
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--") == 0) {
      // The break skips the loop's own increment, so "--" has to be stepped over here.
      ++arg;
      break;
    }
    if (std::strcmp(argv[arg], "--plugin") == 0) {
      if (arg + 1 >= argc || argv[arg + 1][0] == '\0')
        return UsageError("option '--plugin' needs a file name");
      // The increment consumes the file name, and the loop then moves past it. If the option is
      // repeated, the last one wins.
      pluginPath = Argument(argv[++arg]);
    } else if (std::strcmp(argv[arg], "--inch") == 0) {
      units = measures::tqUnitsFactory::INCH;
    } else if (std::strcmp(argv[arg], "--help") == 0) {
      PrintUsage(std::cout);
      return 0;
    } else {
      return UsageError(std::string("unknown option '") + argv[arg] + "'");
    }
  }
  if (arg >= argc) {
    // Without any argument the usage is all there is to say.
    if (argc <= 1) {
      PrintUsage(std::cerr);
      return kExitUsage;
    }
    return UsageError("no machine definition file given");
  }
  if (pluginPath.empty()) pluginPath = DefaultPluginPath();

  std::u16string loadError;
  tq::platform::ModuleHandle plugin = tq::platform::LoadModule(pluginPath.wstr(), &loadError);
  if (!plugin) {
    std::cerr << "tqhost: cannot load " << Shown(pluginPath) << ": " << LoaderReason(loadError, pluginPath)
              << "\n";
    return kExitNoPlugin;
  }
  // The lookup yields an untyped symbol, so GetStreamerFunction must match the signature the
  // plug-in exports; the compiler cannot check it.
  auto getStreamer = reinterpret_cast<GetStreamerFunction>(
      tq::platform::FindModuleSymbol(plugin, kGetStreamerSymbol, &loadError));
  if (!getStreamer) {
    std::cerr << "tqhost: " << Shown(pluginPath) << " has no " << kGetStreamerSymbol << ": "
              << LoaderReason(loadError, pluginPath) << "\n";
    return kExitNoPlugin;
  }

  int status = 0;
  tqZelMachineStream* stream = nullptr;
  try {
    // This call has its own try block because a throw here leaves no stream to delete, so main can
    // return at once.
    stream = getStreamer(Argument(argv[arg]));
  } catch (const misc::tqException& e) {
    PrintError("", e.GetErrorCode(), Shown(e.GetErrorMessage()));
    return kExitRequestFailed;
  }
  // A tqException from these general queries ends the report but still reaches the delete below.
  try {
    std::cout << "machine: " << Shown(stream->GetMachineName()) << "\n";
    const bool hasDefinition = stream->HasMachineXMLFile();
    // The path is the one the stream reports, not the command-line text, and it is also where
    // geometry names are read from when none are given.
    const misc::tqstring definition = stream->GetMachineXMLStream()->GetFileName();
    PrintFile("definition: ", definition, hasDefinition);
    misc::tqFileName picture;
    const bool hasPicture = stream->QueryMachineGIFFileName(picture);
    PrintFile("picture: ", picture.GetFullPath(), hasPicture);
    std::cout << "switches: STL end-of-stream validation " << OnOff(stream->UseStlEOSValidation())
              << ", extra option " << OnOff(stream->UseExtraOption()) << ", initial axis value out of limit "
              << OnOff(stream->UseInitialAxisValueOutOfLimit()) << "\n";
    const std::vector<misc::tqFileName> files = stream->GetListOfCustomFilesToSaveInPresentation();
    std::cout << "presentation files:";
    for (const misc::tqFileName& f : files) std::cout << " " << Shown(f.GetFullPath());
    std::cout << (files.empty() ? " none\n" : "\n");

    std::vector<misc::tqstring> names;
    // arg still points at the definition file, so the first increment steps over it. For "tqhost
    // --inch m.xml a b" it goes from 2 to 3 and collects a and b.
    for (++arg; arg < argc; ++arg) names.push_back(Argument(argv[arg]));
    if (names.empty()) {
      try {
        names = GeometryNamesOf(definition);
      } catch (const std::exception& e) {
        // names stays empty after this failure, so the geometry loop does nothing and the status
        // alone records it.
        std::cout << "definition not read: " << e.what() << "\n";
        status = kExitRequestFailed;
      }
    }
    for (const misc::tqstring& name : names) {
      if (!PrintGeometry(*stream, name, units)) status = kExitRequestFailed;
    }
  } catch (const misc::tqException& e) {
    PrintError("", e.GetErrorCode(), Shown(e.GetErrorMessage()));
    status = kExitRequestFailed;
  }
  // The host owns the stream. The plug-in must still be loaded here, because the object came from
  // it.
  delete stream;
  return status;
}
