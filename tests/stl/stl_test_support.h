// Binary STL bytes for the reader tests, and handlers that record or cancel.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "services/progress/update_handler.h"

namespace tqtest {

struct StlFacet {
  float n[3];
  float c[3][3];
  std::uint16_t attribute = 0;
};

inline StlFacet UnitFacet(float nx = 0, float ny = 0, float nz = 0, float dx = 0) {
  return StlFacet{{nx, ny, nz}, {{dx, 0, 0}, {dx + 1, 0, 0}, {dx, 1, 0}}, 0};
}

class StlBytes {
 public:
  StlBytes() : bytes(80, '\0') {}
  StlBytes& HeaderAt(std::size_t offset, const std::string& text) {
    bytes.replace(offset, text.size(), text);
    return *this;
  }
  StlBytes& Add(const StlFacet& f) {
    facets.push_back(f);
    return *this;
  }
  // The file; count defaults to the facets added.
  std::string Bytes(std::int64_t count = -1) const {
    std::string out = bytes.substr(0, 80);
    const std::uint32_t n =
        count < 0 ? static_cast<std::uint32_t>(facets.size()) : static_cast<std::uint32_t>(count);
    out.append(reinterpret_cast<const char*>(&n), 4);
    for (const StlFacet& f : facets) {
      out.append(reinterpret_cast<const char*>(f.n), 12);
      out.append(reinterpret_cast<const char*>(f.c), 36);
      out.append(reinterpret_cast<const char*>(&f.attribute), 2);
    }
    return out;
  }

 private:
  std::string bytes;
  std::vector<StlFacet> facets;
};

// Records progress; cancels once a progress value above cancelAbove arrived.
class StlHandler : public interact::tqUpdateHandlerBase {
 public:
  void SetProgress(double value) override { progress.push_back(value); }
  bool IsCancelled() override {
    ++queries;
    return cancelAtOnce || (!progress.empty() && progress.back() > cancelAbove);
  }
  bool cancelAtOnce = false;
  double cancelAbove = 1e9;
  int queries = 0;
  std::vector<double> progress;
};

}  // namespace tqtest
