/*
 * Makes one scratch folder per process on first use, writes input files into it and removes it at
 * normal exit.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tqfuzz {

const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tqfuzz.XXXXXX";
    if (!mkdtemp(&pattern[0])) Fail("cannot make a scratch folder", pattern);
    return pattern;
  }();
  // Registered after dir is built, so the handler runs before dir is destroyed; abort() skips it
  // and leaves the folder.
  static const bool removeAtExit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return true;
  }();
  (void)removeAtExit;
  return dir;
}

std::string WriteScratchFile(const std::string& name, const std::string& bytes) {
  const std::string path = ScratchDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close(), so a failed open or flush counts too.
  if (!out) Fail("cannot write a scratch file", path);
  return path;
}

}  // namespace tqfuzz
