// The plug-in as the host sees it: libVelnor.so loaded with dlopen, and the
// reader library found (or not) by separate host processes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/kdxreader/KDXReader.h"
#include "plugin/velnor.h"
#include "tests/support/tq_test.h"

namespace {

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  std::array<char, 512> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  const int status = pclose(pipe);
  if (status != 0) output += "exit status " + std::to_string(status) + "\n";
  return output;
}

// The probe host in folder, with nothing on the library path or with path.
std::string Probe(const std::string& folder, const std::string& libraryPath, const std::string& extra = "",
                  const std::string& plugin = TQ_VELNOR_LIBRARY) {
  const std::string env =
      libraryPath.empty() ? "env -u LD_LIBRARY_PATH" : "env LD_LIBRARY_PATH=" + libraryPath;
  return Run("cd '" + folder + "' && " + env + " '" TQ_PLUGIN_PROBE "' '" + plugin + "' '" + folder +
             "/m1.xml' " + extra + " 2>&1");
}

const std::string kWithReader =
    "reader loaded with plug-in: 0\nfiles: 3\nfile: libVelnor.so\nfile: libKDXReader.so\n"
    "file: libtq_named_objects.so\n";
const std::string kWithoutReader = "reader loaded with plug-in: 0\nfiles: 0\n";
// The reader is released with the last stream, unless a KDX read bound it.
const std::string kReleased = "mapped with one stream: 1\nmapped with none: 0\n";
const std::string kKeptByBinding = "mapped with one stream: 1\nmapped with none: 1\n";
const std::string kNeverMapped = "mapped with one stream: 0\nmapped with none: 0\n";

TEST(PluginLibrary, GetStreamerAndDllMainAreFoundByPlainName) {
  void* library = dlopen(TQ_VELNOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto getStreamer = reinterpret_cast<GetStreamerFunction>(dlsym(library, kGetStreamerSymbol));
  const auto dllMain = reinterpret_cast<DllMainFunction>(dlsym(library, kDllMainSymbol));
  ASSERT_NE(getStreamer, nullptr);
  ASSERT_NE(dllMain, nullptr);
  for (std::uint32_t reason : {0u, 1u, 2u, 3u, 99u}) EXPECT_TRUE(dllMain(nullptr, reason, nullptr)) << reason;

  const std::string dir = tqtest::MakeTempDir("velnor");
  tqIMachineStream* stream = getStreamer(tqtest::U((dir + "/m1.xml").c_str()));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetMachineName(), tqtest::U("m1"));
  EXPECT_TRUE(stream->UseStlEOSValidation());
  EXPECT_TRUE(stream->UseInitialAxisValueOutOfLimit());
  delete stream;

  // Only the listed classes leave the library.
  EXPECT_NE(dlsym(library, "_ZTV18tqZelMachineStream"), nullptr);
  EXPECT_NE(dlsym(library, "_ZTV20tqZelMachineDefaults"), nullptr);
  EXPECT_NE(dlsym(library, "_ZTI15tqmiscException"), nullptr);
  EXPECT_NE(dlsym(library, "_ZTV17basic_ifstream_exIwSt11char_traitsIwEE"), nullptr);
  EXPECT_NE(dlsym(library, "_ZNK17basic_ofstream_exIwSt11char_traitsIwEE9GetFailedEv"), nullptr);
  EXPECT_NE(dlsym(library, "_ZN6cadcammlERKNS_8tqMatrixIfLm4ELm4EEERKNS_8tqVectorIfLm4EEE"), nullptr);
  EXPECT_NE(dlsym(library, "_ZNK6cadcam8tqMatrixIfLm4ELm4EE7GetDataEv"), nullptr);
  EXPECT_EQ(dlsym(library, "_ZNK6cadcam10tqTPoint3dIdEcoEv"), nullptr) << "the double length is not listed";
  // Of the logger and the tokenizer only the construction; of the streams
  // not the constructors over a file name or a stream.
  EXPECT_NE(dlsym(library, "_ZN4misc8tqLoggerC1ERSt13basic_ostreamIwSt11char_traitsIwEE"), nullptr);
  EXPECT_EQ(dlsym(library, "_ZN4misc8tqLoggerlsERKi"), nullptr);
  EXPECT_EQ(dlsym(library, "_ZN4misc17tqStringTokenizer8TokenizeERKNS_8tqstringE"), nullptr);
  EXPECT_EQ(dlsym(library, "_ZN4misc16tqStdInputStreamC1ERKNS_8tqstringE"), nullptr);
  EXPECT_EQ(dlsym(library, "_ZTV16tqIMachineStream"), nullptr);
  EXPECT_EQ(dlsym(library, "_ZTV17tqMachineDefaults"), nullptr);
  EXPECT_EQ(dlsym(library,
                  "_ZN6detail15ReadKdxMeshFileERKNS_"
                  "12KdxReaderApiERKN4misc8tqstringEN8measures14tqUnitsFactory5UnitsE"),
            nullptr);
  // A library template whose demangled name starts with an exported class.
  EXPECT_EQ(
      dlsym(library,
            "_ZSt16__do_uninit_copyIN9__gnu_cxx17__normal_iteratorIPKN4misc11tqException12HistoryEntryESt6"
            "vectorIS4_SaIS4_EEEEPS4_ET0_T_SD_SC_"),
      nullptr);
  EXPECT_EQ(dlclose(library), 0);
  // Linked with nodelete: the library stays mapped after its last close.
  EXPECT_NE(dlopen(TQ_VELNOR_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(PluginLibrary, NoReaderReachable) {
  const std::string dir = tqtest::MakeTempDir("noreader");
  EXPECT_EQ(Probe(dir, ""), kWithoutReader + kNeverMapped);
}

TEST(PluginLibrary, ReaderFoundByPlainNameAlongTheLibraryPath) {
  const std::string dir = tqtest::MakeTempDir("pathreader");
  const std::string readerFolder = std::filesystem::path(TQ_KDX_READER_LIBRARY).parent_path().string();
  EXPECT_EQ(Probe(dir, readerFolder), kWithReader + kReleased);
}

TEST(PluginLibrary, ReaderFoundBesideTheParentOfTheWorkingFolder) {
  const std::string dir = tqtest::MakeTempDir("parentreader");
  std::filesystem::create_directories(dir + "/work");
  std::filesystem::copy_file(TQ_KDX_READER_LIBRARY, dir + "/libKDXReader.so");
  KdxFileWriter w;
  w.Header(KdxFileWriter::MakeHeader("(converted from STL)", 3, 0, 1));
  w.Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0).Polygon(0, 1, 2);
  ASSERT_TRUE(w.Save(dir + "/work/base.kdx"));
  EXPECT_EQ(Probe(dir + "/work", "", "base"), kWithReader + "points: 3 triangles: 1\n" + kKeptByBinding);
}

TEST(PluginLibrary, AReaderWithoutTheOperationsCountsAsMissing) {
  // Some other library under the reader's name.
  const std::string dir = tqtest::MakeTempDir("wrongreader");
  std::filesystem::create_directories(dir + "/work");
  std::filesystem::copy_file(TQ_NAMED_OBJECTS_LIBRARY, dir + "/libKDXReader.so");
  EXPECT_EQ(Probe(dir + "/work", ""), kWithoutReader + kNeverMapped);
}

// A copy of the plug-in with its companions in a folder of their own finds
// the reader beside itself, with nothing on the library path.
TEST(PluginLibrary, ReaderFoundBesideACopyOfThePlugin) {
  const std::string dir = tqtest::MakeTempDir("copied");
  std::filesystem::create_directories(dir + "/lib");
  std::filesystem::create_directories(dir + "/work");
  for (const char* library : {TQ_VELNOR_LIBRARY, TQ_NAMED_OBJECTS_LIBRARY, TQ_KDX_READER_LIBRARY})
    std::filesystem::copy_file(library, dir + "/lib/" + std::filesystem::path(library).filename().string());
  EXPECT_EQ(Probe(dir + "/work", "", "", dir + "/lib/libVelnor.so"), kWithReader + kReleased);
}

}  // namespace
