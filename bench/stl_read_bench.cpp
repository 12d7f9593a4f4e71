// Reading STL files, every path side by side on the files that
// tools/make_stl_bench_files writes (a shared-point sphere and a soup of
// distinct corners, 1M and 5M facets, binary and ASCII):
//   raw          the whole file read into fresh memory of its size;
//   tokenizer    (ASCII) the numbers read with std::from_chars, nothing kept;
//   unwelded     cadcam::ReadSTLFile without welding;
//   welded       cadcam::ReadSTLFile with welding;
//   welded/1     the same on one thread (binary);
//   road         tqIMachineStream::GetGeometryMesh through libVelnor.so;
//   road/1       the same on one thread (binary).
// Every run is a child process of its own (this program, started again), so
// the peak RSS (getrusage) belongs to that one path. A file's paths run in
// five rounds, each round every path once, so the runs a ratio compares were
// taken side by side in time even when the shared machine's load drifts.
// Google Benchmark then reports the recorded runs; the summary after its
// table gives the medians, the goal ratios (of the medians and the median of
// the per-round ratios) and peak RSS.
//
// Files come from TQ_STL_BENCH_DIR, else from stl_bench_files in the build
// folder; missing ones are generated first. TQ_STL_BENCH_SIZES picks the
// facet counts ("1m", "5m", "1m,5m": the default).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "platform/large_buffer.h"
#include "platform/module_loader.h"
#include "plugin/velnor.h"
#include "runtime/encoding.h"
#include "stl/stl_import.h"

namespace {

enum class Path { kRaw, kTokenizer, kUnwelded, kWelded, kWeldedOneThread, kRoad, kRoadOneThread };

const char* PathName(Path p) {
  switch (p) {
    case Path::kRaw: return "raw";
    case Path::kTokenizer: return "tokenizer";
    case Path::kUnwelded: return "unwelded";
    case Path::kWelded: return "welded";
    case Path::kWeldedOneThread: return "welded/1";
    case Path::kRoad: return "road";
    case Path::kRoadOneThread: return "road/1";
  }
  return "?";
}

bool ParsePath(const std::string& name, Path& p) {
  for (Path q : {Path::kRaw, Path::kTokenizer, Path::kUnwelded, Path::kWelded, Path::kWeldedOneThread,
                 Path::kRoad, Path::kRoadOneThread}) {
    if (name == PathName(q)) {
      p = q;
      return true;
    }
  }
  return false;
}

std::string Folder() {
  if (const char* d = std::getenv("TQ_STL_BENCH_DIR")) {
    if (*d) return d;
  }
  return TQ_STL_BENCH_DEFAULT_DIR;
}

std::uint64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool IsAscii(const std::string& file) { return file.find(".txt.") != std::string::npos; }

// --- the measured paths, run in the child --------------------------------

struct Outcome {
  double seconds = 0;
  std::uint64_t points = 0, triangles = 0;
};

// The whole file into fresh memory of its size, as one large read: what any
// reader that keeps the bytes pays at least.
std::uint64_t RawRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  const std::uint64_t size = FileSize(path);
  // Huge pages where the system gives them, as the readers' vectors ask.
  const tq::platform::LargeBuffer bytes(size + 1);
  char* const data = static_cast<char*>(bytes.data());
  std::uint64_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return done + static_cast<unsigned char>(data[size / 2]);
}

// The tokenizer: every number of an ASCII STL file through std::from_chars,
// the words skipped; reports the number count and a sum of the values so
// nothing is optimised away. (This is the yardstick of the ASCII reader: a
// faster yardstick may take its place.)
std::uint64_t TokenizerRead(const std::string& path, double& sum) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  constexpr std::size_t kBlock = 1 << 20;
  std::vector<char> buffer(kBlock + 256);
  std::size_t kept = 0;
  std::uint64_t numbers = 0;
  bool end = false;
  while (!end) {
    const ssize_t n = ::read(fd, buffer.data() + kept, kBlock);
    end = n <= 0;
    const std::size_t size = kept + (n > 0 ? static_cast<std::size_t>(n) : 0);
    const char* p = buffer.data();
    const char* const stop = p + size;
    // A token that may continue past the block waits for the next one.
    const char* last = stop;
    if (!end) {
      while (last > p && last[-1] != ' ' && last[-1] != '\n' && last[-1] != '\t' && last[-1] != '\r') --last;
    }
    while (p < last) {
      while (p < last && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
      if (p == last) break;
      const char c = *p;
      if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        float v;
        const auto r = std::from_chars(p + (c == '+'), last, v);
        if (r.ec == std::errc()) {
          sum += v;
          ++numbers;
          p = r.ptr;
          continue;
        }
      }
      while (p < last && *p != ' ' && *p != '\n' && *p != '\t' && *p != '\r') ++p;
    }
    kept = static_cast<std::size_t>(stop - last);
    std::memmove(buffer.data(), last, kept);
  }
  ::close(fd);
  return numbers;
}

Outcome RunOnce(Path path, const std::string& file) {
  using Clock = std::chrono::steady_clock;
  Outcome out;
  const auto start = Clock::now();
  switch (path) {
    case Path::kRaw:
      benchmark::DoNotOptimize(RawRead(file));
      break;
    case Path::kTokenizer: {
      double sum = 0;
      out.points = TokenizerRead(file, sum);
      benchmark::DoNotOptimize(sum);
      break;
    }
    case Path::kUnwelded:
    case Path::kWelded:
    case Path::kWeldedOneThread: {
      cadcam::tqTMesh<float> mesh(measures::tqUnitsFactory::METRIC);
      // b1 as on the road: file normals for binary, computed ones for ASCII.
      cadcam::ReadSTLFile(misc::from_utf8(file), mesh, !IsAscii(file), false, path != Path::kUnwelded,
                          cadcam::STLUpdateHandler());
      out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      out.points = mesh.GetPoints().size();
      out.triangles = mesh.GetTriangles().size();
      return out;  // the mesh's release is not timed
    }
    case Path::kRoad:
    case Path::kRoadOneThread: {
      static const misc::tqstring library = misc::from_utf8(TQ_VELNOR_LIBRARY);
      static const tq::platform::ModuleHandle module = tq::platform::LoadModule(library.wstr());
      if (!module) std::abort();
      const auto getStreamer =
          reinterpret_cast<GetStreamerFunction>(tq::platform::FindModuleSymbol(module, kGetStreamerSymbol));
      const std::size_t slash = file.rfind('/');
      tqZelMachineStream* stream = getStreamer(misc::from_utf8(file.substr(0, slash) + "/Bench.xml"));
      const auto begin = Clock::now();
      {
        tqIMachineStream::MeshPtr mesh = stream->GetGeometryMesh(
            misc::from_utf8(file.substr(slash + 1)), measures::tqUnitsFactory::METRIC,
            misc::tqAutoPointer<tqIMachineStream::HeaderData>());
        out.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        out.points = mesh->GetPoints().size();
        out.triangles = mesh->GetTriangles().size();
        // The mesh and the stream stay: their release is not timed.
        static tqIMachineStream::MeshPtr keep;
        keep = mesh;
      }
      return out;
    }
  }
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return out;
}

int ChildMain(const std::string& pathName, const std::string& file) {
  Path path;
  if (!ParsePath(pathName, path)) return 2;
  const Outcome out = RunOnce(path, file);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%.9f %ld %llu %llu\n", out.seconds, usage.ru_maxrss, static_cast<unsigned long long>(out.points),
              static_cast<unsigned long long>(out.triangles));
  std::fflush(stdout);
  std::_Exit(0);
}

// --- the parent: one child per run ---------------------------------------

std::string selfPath;

// A busy machine: one process per core that spins until the bench ends.
bool busy = false;
std::vector<pid_t> spinners;

void StartSpinners() {
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  for (long c = 0; c < cores; ++c) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      volatile std::uint64_t spins = 0;
      for (;;) spins = spins + 1;
    }
    if (pid > 0) spinners.push_back(pid);
  }
}

void StopSpinners() {
  for (const pid_t pid : spinners) ::kill(pid, SIGKILL);
  for (const pid_t pid : spinners) ::waitpid(pid, nullptr, 0);
}

struct ChildResult {
  bool ok = false;
  double seconds = 0;
  double peakMB = 0;
  std::uint64_t points = 0, triangles = 0;
};

ChildResult RunChild(Path path, const std::string& file) {
  ChildResult result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    if (path == Path::kWeldedOneThread || path == Path::kRoadOneThread) ::setenv("TQ_Plimbar_OpenmpParams_ThreadCount", "1", 1);
    const char* argv[] = {selfPath.c_str(), "--tq-child", PathName(path), file.c_str(), nullptr};
    ::execv(selfPath.c_str(), const_cast<char* const*>(argv));
    std::_Exit(127);
  }
  ::close(fds[1]);
  std::string text;
  char chunk[256];
  ssize_t n;
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  long rssKB = 0;
  unsigned long long points = 0, triangles = 0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      std::sscanf(text.c_str(), "%lf %ld %llu %llu", &result.seconds, &rssKB, &points, &triangles) == 4) {
    result.ok = true;
    result.peakMB = static_cast<double>(rssKB) / 1024.0;
    result.points = points;
    result.triangles = triangles;
  }
  return result;
}

constexpr int kRounds = 5;

// One path of one file: a run per round, NaN where the child failed.
struct Row {
  std::string file;
  Path path;
  std::uint64_t bytes = 0;
  std::vector<double> seconds, peakMB;
  std::uint64_t points = 0, triangles = 0;
  std::size_t replayed = 0;  // the runs handed to Google Benchmark so far
  bool Ok(std::size_t round) const { return round < seconds.size() && !std::isnan(seconds[round]); }
  bool Any() const {
    for (std::size_t r = 0; r < seconds.size(); ++r) {
      if (Ok(r)) return true;
    }
    return false;
  }
};
std::map<std::string, Row> rows;  // by benchmark name
std::vector<std::string> order;

// A file and the paths measured on it, in the order a round runs them.
struct FileRuns {
  std::string file;
  std::vector<Path> paths;
  bool measured = false;
};
std::map<std::string, FileRuns> files;  // by file name

double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Google Benchmark's filter, applied here too (to the full name it matches),
// so a file's rounds run only the paths that are reported.
bool Selected(const std::string& name) {
  std::string filter = benchmark::GetBenchmarkFilter();
  if (filter.empty() || filter == "all") return true;
  bool negated = false;
  if (filter[0] == '-') {
    negated = true;
    filter.erase(0, 1);
  }
  try {
    const std::string full = name + "/iterations:1/repeats:" + std::to_string(kRounds) + "/manual_time";
    return std::regex_search(full, std::regex(filter, std::regex::extended)) != negated;
  } catch (const std::regex_error&) {
    return true;
  }
}

void MeasureFile(const std::string& base) {
  FileRuns& f = files[base];
  if (f.measured) return;
  f.measured = true;
  std::vector<Row*> selected;
  for (Path p : f.paths) {
    const std::string name = base + "/" + PathName(p);
    if (!Selected(name)) continue;
    Row& row = rows[name];
    row.file = f.file;
    row.path = p;
    row.bytes = FileSize(f.file);
    row.seconds.assign(kRounds, std::nan(""));
    row.peakMB.assign(kRounds, std::nan(""));
    selected.push_back(&row);
  }
  for (int round = 0; round < kRounds; ++round) {
    for (Row* row : selected) {
      const ChildResult r = RunChild(row->path, row->file);
      if (!r.ok) continue;
      row->seconds[round] = r.seconds;
      row->peakMB[round] = r.peakMB;
      row->points = r.points;
      row->triangles = r.triangles;
    }
  }
}

// One repetition reports the next recorded run; the first one of a file
// measures all its rounds.
void Report(benchmark::State& state, std::string name, std::string base) {
  MeasureFile(base);
  Row& row = rows[name];
  const std::size_t round = row.replayed++;
  if (row.seconds.empty()) {
    state.SkipWithError("not measured: the filter reads differently here");
    return;
  }
  if (!row.Ok(round)) {
    state.SkipWithError("the child run failed");
    return;
  }
  for (auto _ : state) {
    state.SetIterationTime(row.seconds[round]);
    state.counters["peak_MB"] = row.peakMB[round];
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * row.bytes));
}

std::vector<std::string> Sizes() {
  std::string list = "1m,5m";
  if (const char* s = std::getenv("TQ_STL_BENCH_SIZES")) list = s;
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start) out.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

std::uint64_t FacetsOf(const std::string& size) {
  return std::strtoull(size.c_str(), nullptr, 10) * (size.back() == 'm' ? 1000000 : 1);
}

bool EnsureFiles(const std::string& folder, const std::vector<std::string>& sizes) {
  std::vector<std::string> missing;
  for (const auto& s : sizes) {
    for (const char* shape : {"sphere_", "soup_"}) {
      for (const char* kind : {".bin.stl", ".txt.stl"}) {
        if (FileSize(folder + "/" + shape + s + kind) == 0) missing.push_back(s);
      }
    }
  }
  if (missing.empty()) return true;
  std::string command = std::string(TQ_STL_BENCH_GENERATOR) + " '" + folder + "'";
  for (const auto& s : sizes) command += " " + std::to_string(FacetsOf(s));
  std::fprintf(stderr, "generating the benchmark files: %s\n", command.c_str());
  return std::system(command.c_str()) == 0;
}

void Register(const std::string& folder, const std::vector<std::string>& sizes) {
  for (const auto& s : sizes) {
    for (const char* shape : {"sphere_", "soup_"}) {
      for (const char* kind : {".bin.stl", ".txt.stl"}) {
        const std::string base = std::string(shape) + s + kind;
        const std::string file = folder + "/" + base;
        const bool ascii = IsAscii(file);
        std::vector<Path> paths = {Path::kRaw};
        if (ascii) paths.push_back(Path::kTokenizer);
        paths.push_back(Path::kUnwelded);
        paths.push_back(Path::kWelded);
        if (!ascii) paths.push_back(Path::kWeldedOneThread);
        paths.push_back(Path::kRoad);
        if (!ascii) paths.push_back(Path::kRoadOneThread);
        files[base] = FileRuns{file, paths};
        for (Path p : paths) {
          const std::string name = base + "/" + PathName(p);
          order.push_back(name);
          benchmark::RegisterBenchmark(name.c_str(), Report, name, base)
              ->Iterations(1)
              ->Repetitions(kRounds)
              ->UseManualTime()
              ->ReportAggregatesOnly(true)
              ->Unit(benchmark::kMillisecond);
        }
      }
    }
  }
}

const Row* Find(const std::string& base, Path p) {
  const auto it = rows.find(base + "/" + PathName(p));
  return it == rows.end() || !it->second.Any() ? nullptr : &it->second;
}

// The median over the rounds in which every one of the rows ran of value(r):
// a ratio of runs taken side by side. NaN when no round has them all.
template <typename Value>
double PerRound(std::initializer_list<const Row*> of, Value value) {
  std::vector<double> v;
  for (std::size_t r = 0; r < static_cast<std::size_t>(kRounds); ++r) {
    if (std::all_of(of.begin(), of.end(), [r](const Row* row) { return row->Ok(r); })) v.push_back(value(r));
  }
  return v.empty() ? std::nan("") : Median(v);
}

void Ratio(const char* what, double value, double goal, bool atMost = true, double perRound = std::nan("")) {
  const bool met = atMost ? value <= goal : value >= goal;
  char rounds[32] = "";
  if (!std::isnan(perRound)) std::snprintf(rounds, sizeof rounds, "%.2f", perRound);
  std::printf("  %-70s %8.2f %9s   goal %s %.2f  %s\n", what, value, rounds, atMost ? "<=" : ">=", goal,
              met ? "met" : "NOT MET");
}

void Summary(const std::vector<std::string>& sizes) {
  std::printf("\nMedians of %d runs, each run a process of its own, a file's paths run in rounds\n", kRounds);
  std::printf("%-32s %10s %10s %10s %8s %12s %10s\n", "file/path", "ms", "MB/s", "peak MB", "RSS/file",
              "triangles", "points");
  for (const auto& name : order) {
    const auto it = rows.find(name);
    if (it == rows.end() || !it->second.Any()) continue;
    const Row& r = it->second;
    const double t = Median(r.seconds), rss = Median(r.peakMB);
    const double mb = static_cast<double>(r.bytes) / 1e6;
    std::printf("%-32s %10.1f %10.1f %10.1f %8.2f %12llu %10llu\n", name.c_str(), t * 1e3, mb / t, rss,
                rss * 1024 * 1024 / static_cast<double>(r.bytes), static_cast<unsigned long long>(r.triangles),
                static_cast<unsigned long long>(r.points));
  }

  std::printf("\nGoals %64s %8s %9s\n", "", "medians", "per round");
  const auto time = [](const Row* r) { return Median(r->seconds); };
  for (const auto& s : sizes) {
    const std::string asc = "sphere_" + s + ".txt.stl";
    const Row* road = Find(asc, Path::kRoad);
    const Row* tok = Find(asc, Path::kTokenizer);
    if (road) {
      Ratio(("ASCII road MB/s, " + asc).c_str(), static_cast<double>(road->bytes) / 1e6 / time(road), 250, false);
      if (tok)
        Ratio(("ASCII road / tokenizer, " + asc).c_str(), time(road) / time(tok), 2.0, true,
              PerRound({road, tok}, [&](std::size_t r) { return road->seconds[r] / tok->seconds[r]; }));
    }
  }
  for (const auto& s : sizes) {
    for (const char* shape : {"sphere_", "soup_"}) {
      const std::string bin = std::string(shape) + s + ".bin.stl";
      const Row* raw = Find(bin, Path::kRaw);
      const Row* road = Find(bin, Path::kRoad);
      const Row* welded = Find(bin, Path::kWelded);
      const Row* one = Find(bin, Path::kWeldedOneThread);
      if (raw && road)
        Ratio(("binary road / raw read, " + bin).c_str(), time(road) / time(raw),
              std::string(shape) == "sphere_" ? 2.0 : 5.0, true,
              PerRound({road, raw}, [&](std::size_t r) { return road->seconds[r] / raw->seconds[r]; }));
      if (road && welded) {
        const double fastest = std::min(time(welded), one ? time(one) : time(welded));
        const double perRound =
            one ? PerRound({road, welded, one},
                           [&](std::size_t r) {
                             return road->seconds[r] / std::min(welded->seconds[r], one->seconds[r]);
                           })
                : PerRound({road, welded}, [&](std::size_t r) { return road->seconds[r] / welded->seconds[r]; });
        Ratio(("binary road / fastest library welded read, " + bin).c_str(), time(road) / fastest, 1.10, true,
              perRound);
      }
      if (one && raw) {
        const double corners = 3.0 * static_cast<double>(FacetsOf(s));
        Ratio(("M corners/s, one thread, welded read less raw read, " + bin).c_str(),
              corners / (time(one) - time(raw)) / 1e6, 30, false,
              PerRound({one, raw},
                       [&](std::size_t r) { return corners / (one->seconds[r] - raw->seconds[r]) / 1e6; }));
      }
      const Row* roadOne = Find(bin, Path::kRoadOneThread);
      if (road && roadOne)
        Ratio(("binary road / road on one thread, " + bin).c_str(), time(road) / time(roadOne),
              busy ? 1.25 : 1.0, true,
              PerRound({road, roadOne}, [&](std::size_t r) { return road->seconds[r] / roadOne->seconds[r]; }));
      if (road) {
        const double rss = Median(road->peakMB) * 1024 * 1024 / static_cast<double>(road->bytes);
        if (s == "5m")
          Ratio(("road peak RSS / file size, " + bin).c_str(), rss, std::string(shape) == "sphere_" ? 1.5 : 2.5);
      }
    }
  }
  const Row* soup1 = Find("soup_1m.bin.stl", Path::kRoad);
  const Row* soup5 = Find("soup_5m.bin.stl", Path::kRoad);
  // Different files, measured at different times: no per-round figure.
  if (soup1 && soup5) Ratio("binary road, 5M soup / 1M soup", time(soup5) / time(soup1), 5.5);
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) == 3) std::printf("\nload average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  if (busy) std::printf("busy machine: %zu spinning processes, one per core\n", spinners.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--tq-child") == 0) return ChildMain(argv[2], argv[3]);
  // Thread settings from the environment, so no run writes the user's
  // registry settings.
  ::setenv("TQ_USE_ENVIRONMENT_VARS", "1", 0);
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  selfPath = self;

  const std::string folder = Folder();
  const std::vector<std::string> sizes = Sizes();
  if (!EnsureFiles(folder, sizes)) {
    std::fprintf(stderr, "cannot write the benchmark files in %s\n", folder.c_str());
    return 1;
  }
  Register(folder, sizes);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tq-busy") == 0) {
      busy = true;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  }
  if (const char* b = std::getenv("TQ_STL_BENCH_BUSY")) busy = busy || std::strcmp(b, "1") == 0;
  benchmark::Initialize(&argc, argv);
  if (busy) StartSpinners();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (busy) StopSpinners();
  Summary(sizes);
  return 0;
}
