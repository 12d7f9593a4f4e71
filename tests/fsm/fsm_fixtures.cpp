/*
 * Puts bytes into a named file in a temporary folder; the stream closes on return, so callers find
 * the file complete.
 */
#include "tests/fsm/fsm_fixtures.h"

#include <fstream>

#include "tests/support/tq_test.h"

namespace fsmtest {

std::string WriteTempFile(const std::string& bytes, const std::string& name) {
  const std::string path = tqtest::MakeTempDir("fsm") + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace fsmtest
