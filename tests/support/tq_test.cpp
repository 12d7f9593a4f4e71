/*
 * Text, folder and file helpers for the tests; the folders go under TQ_TEST_TMP when it is set,
 * otherwise under the system's temporary folder.
 */
#include "tests/support/tq_test.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tqtest {

misc::tqstring U(const char* utf8) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  while (*s) {
    char32_t cp;
    int extra;
    if (*s < 0x80) {
      cp = *s, extra = 0;
    } else if ((*s & 0xE0) == 0xC0) {
      cp = *s & 0x1F, extra = 1;
    } else if ((*s & 0xF0) == 0xE0) {
      cp = *s & 0x0F, extra = 2;
    } else {
      cp = *s & 0x07, extra = 3;
    }
    ++s;
    // Testing *s stops a cut-off sequence at the terminating zero instead of reading past it.
    for (int i = 0; i < extra && *s; ++i, ++s) cp = (cp << 6) | (*s & 0x3F);
    if (cp >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, which gives
      // D83D and DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return misc::tqstring(out);
}

std::string MakeTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  const char* root = std::getenv("TQ_TEST_TMP");
  std::filesystem::path base = root ? root : std::filesystem::temp_directory_path().string();
  for (;;) {
    auto p = base / (hint + "-" + std::to_string(counter++));
    std::error_code ec;
    // The result is false for a folder that already exists, so the next number is tried and each
    // returned folder is new.
    if (std::filesystem::create_directories(p, ec)) return p.string();
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[4096];
  // The last read usually falls short and fails but still delivers bytes: 5000 bytes arrive as
  // 4096 and then 904, which gcount() reports.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace tqtest
