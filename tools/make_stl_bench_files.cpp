// make_stl_bench_files <folder> [facets...]: writes the STL files that
// bench/stl_read_bench reads, for each facet count (default 1000000 and
// 5000000), in <folder>:
//   sphere_<n>.bin.stl, sphere_<n>.txt.stl: a closed sphere, every point
//     shared by its neighbouring facets (about n / 2 points);
//   soup_<n>.bin.stl, soup_<n>.txt.stl: n small facets scattered through a
//     box, no two corners alike (3 n points).
// <n> is the count in millions ("1m", "5m") when it is whole, else the count.
// Files already there with the right size are kept.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Facet {
  float n[3];
  float c[3][3];
};

// Sphere of radius 100 around the origin: rings of latitude and segments of
// longitude; the corner of (ring, segment) is computed in one place, so every
// facet that shares it carries the same bits.
class Sphere {
 public:
  explicit Sphere(std::uint64_t facets) {
    // 2 bands segments facets, about twice as many segments as bands; the
    // band count divides facets / 2 where it can, so the count is exact.
    const std::uint64_t half = std::max<std::uint64_t>(facets / 2, 6);
    std::uint64_t bands = std::max<std::uint64_t>(2, static_cast<std::uint64_t>(std::sqrt(half / 2.0)));
    for (std::uint64_t b = bands; b >= 2 && b * 2 > bands; --b) {
      if (half % b == 0) {
        bands = b;
        break;
      }
    }
    bandCount = static_cast<std::uint32_t>(bands);
    segments = static_cast<std::uint32_t>(std::max<std::uint64_t>(3, half / bands));
  }
  std::uint64_t Facets() const { return std::uint64_t{2} * segments * bandCount; }

  template <class F>
  void ForEach(F&& f) const {
    Facet facet{};
    for (std::uint32_t b = 0; b < bandCount; ++b) {
      for (std::uint32_t s = 0; s < segments; ++s) {
        const std::uint32_t t = (s + 1) % segments;
        float a[3], bb[3], c[3], d[3];
        Corner(b, s, a);
        Corner(b, t, bb);
        Corner(b + 1, t, c);
        Corner(b + 1, s, d);
        // At the poles one of the two facets has two equal corners: it is
        // replaced by a second facet of the band next to it, so the count
        // stays and every facet is valid.
        if (b != 0) Emit(f, facet, a, bb, c);
        if (b + 1 != bandCount) Emit(f, facet, a, c, d);
        if (b == 0) Emit(f, facet, a, c, d, true);
        if (b + 1 == bandCount) Emit(f, facet, a, bb, c, true);
      }
    }
  }

 private:
  void Corner(std::uint32_t band, std::uint32_t segment, float* p) const {
    const double pi = 3.14159265358979323846;
    const double theta = pi * band / bandCount;
    const double phi = 2 * pi * segment / segments;
    const double r = 100.0;
    if (band == 0 || band == bandCount) {
      p[0] = 0;
      p[1] = 0;
      p[2] = static_cast<float>(band == 0 ? r : -r);
      return;
    }
    p[0] = static_cast<float>(r * std::sin(theta) * std::cos(phi));
    p[1] = static_cast<float>(r * std::sin(theta) * std::sin(phi));
    p[2] = static_cast<float>(r * std::cos(theta));
  }
  template <class F>
  static void Emit(F& f, Facet& facet, const float* a, const float* b, const float* c, bool twin = false) {
    std::memcpy(facet.c[0], a, 12);
    std::memcpy(facet.c[1], b, 12);
    std::memcpy(facet.c[2], c, 12);
    if (twin) {
      // The same corners, shifted inward a little: a facet of its own.
      for (auto& corner : facet.c)
        for (float& v : corner) v *= 0.999f;
    }
    Normal(facet);
    f(facet);
  }
  static void Normal(Facet& facet) {
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = double(facet.c[1][k]) - facet.c[0][k];
      v[k] = double(facet.c[2][k]) - facet.c[0][k];
    }
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k) facet.n[k] = static_cast<float>(len > 0 ? n[k] / len : 0);
  }

  std::uint32_t bandCount = 0;
  std::uint32_t segments = 0;
};

// n facets with edges of about 1 at places drawn from a fixed random
// sequence in a box of 1000: the corners are all different.
class Soup {
 public:
  explicit Soup(std::uint64_t facets) : count(facets) {}
  std::uint64_t Facets() const { return count; }

  template <class F>
  void ForEach(F&& f) const {
    std::uint64_t state = 0x243F6A8885A308D3ull;
    Facet facet{};
    for (std::uint64_t i = 0; i < count; ++i) {
      float base[3];
      for (float& v : base) v = static_cast<float>(Next(state) * 1000.0);
      for (int k = 0; k < 3; ++k) {
        facet.c[0][k] = base[k];
        facet.c[1][k] = base[k] + (k == 0 ? 1.0f : 0.0f) + static_cast<float>(Next(state) * 0.1);
        facet.c[2][k] = base[k] + (k == 1 ? 1.0f : 0.0f) + static_cast<float>(Next(state) * 0.1);
      }
      facet.n[0] = 0;
      facet.n[1] = 0;
      facet.n[2] = 1;
      f(facet);
    }
  }

 private:
  // splitmix64, as a fraction in [0, 1).
  static double Next(std::uint64_t& s) {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
  }
  std::uint64_t count;
};

std::uint64_t SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

template <class Shape>
bool WriteBinary(const Shape& shape, const std::string& path) {
  const std::uint64_t expected = 84 + 50 * shape.Facets();
  if (SizeOf(path) == expected) return true;
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return false;
  char header[80] = {};
  std::snprintf(header, sizeof header, "benchmark mesh, %llu facets",
                static_cast<unsigned long long>(shape.Facets()));
  std::fwrite(header, 1, sizeof header, f);
  const auto count = static_cast<std::uint32_t>(shape.Facets());
  std::fwrite(&count, 4, 1, f);
  std::vector<unsigned char> block;
  block.reserve(50 * 4096);
  shape.ForEach([&](const Facet& facet) {
    unsigned char record[50] = {};
    std::memcpy(record, facet.n, 12);
    std::memcpy(record + 12, facet.c, 36);
    block.insert(block.end(), record, record + 50);
    if (block.size() >= 50 * 4096) {
      std::fwrite(block.data(), 1, block.size(), f);
      block.clear();
    }
  });
  std::fwrite(block.data(), 1, block.size(), f);
  const bool ok = std::fclose(f) == 0 && SizeOf(part) == expected;
  return ok && std::rename(part.c_str(), path.c_str()) == 0;
}

template <class Shape>
bool WriteAscii(const Shape& shape, const std::string& path) {
  if (SizeOf(path) != 0) return true;
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return false;
  std::fputs("solid benchmark\n", f);
  shape.ForEach([f](const Facet& facet) {
    std::fprintf(f,
                 "  facet normal %e %e %e\n    outer loop\n      vertex %e %e %e\n      vertex %e %e %e\n"
                 "      vertex %e %e %e\n    endloop\n  endfacet\n",
                 facet.n[0], facet.n[1], facet.n[2], facet.c[0][0], facet.c[0][1], facet.c[0][2],
                 facet.c[1][0], facet.c[1][1], facet.c[1][2], facet.c[2][0], facet.c[2][1], facet.c[2][2]);
  });
  std::fputs("endsolid benchmark\n", f);
  const bool ok = std::fclose(f) == 0;
  return ok && std::rename(part.c_str(), path.c_str()) == 0;
}

std::string CountName(std::uint64_t n) {
  if (n % 1000000 == 0) return std::to_string(n / 1000000) + "m";
  return std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [facets...]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  ::mkdir(folder.c_str(), 0755);
  std::vector<std::uint64_t> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
  if (counts.empty()) counts = {1000000, 5000000};
  bool ok = true;
  for (const std::uint64_t n : counts) {
    const Sphere sphere(n);
    const Soup soup(n);
    const std::string tag = CountName(n);
    ok = WriteBinary(sphere, folder + "/sphere_" + tag + ".bin.stl") && ok;
    ok = WriteAscii(sphere, folder + "/sphere_" + tag + ".txt.stl") && ok;
    ok = WriteBinary(soup, folder + "/soup_" + tag + ".bin.stl") && ok;
    ok = WriteAscii(soup, folder + "/soup_" + tag + ".txt.stl") && ok;
    std::printf("%s: sphere of %llu facets, soup of %llu facets\n", tag.c_str(),
                static_cast<unsigned long long>(sphere.Facets()), static_cast<unsigned long long>(soup.Facets()));
  }
  if (!ok) std::fprintf(stderr, "could not write every file in %s\n", folder.c_str());
  return ok ? 0 : 1;
}
