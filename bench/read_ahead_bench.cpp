// Reading a large file in 50-byte records: the read-ahead reader against a
// plain fread of the same file. TQ_BENCH_FILE_MB sets the size (default 500).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/tqstring.h"
#include "services/streams/buffered_binary_ifstream.h"

namespace {

constexpr std::size_t kRecord = 50;

// Ties the test file's lifetime to the object: the constructor writes it, the destructor removes
// it. The process id in the name keeps concurrent runs from overwriting each other's file.
struct BenchFile {
  std::string path;
  std::uint64_t size = 0;

  BenchFile() {
    const char* mb = std::getenv("TQ_BENCH_FILE_MB");
    // The shift turns MiB into bytes: 500 becomes 524288000. A value that does not start with a
    // number reads as 0 and gives an empty file.
    size = static_cast<std::uint64_t>(mb ? std::atoll(mb) : 500) << 20;
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tq_read_ahead_bench_" + std::to_string(::getpid()) +
           ".bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::vector<char> block(1 << 20);
    // The narrowing cast keeps the low byte, so the pattern repeats every 256 bytes.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    for (std::uint64_t left = size; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
      std::fwrite(block.data(), 1, n, f);
      left -= n;
    }
    std::fclose(f);
  }
  ~BenchFile() { std::remove(path.c_str()); }
};

// The static is built on the first call and then shared by both benchmarks. Each calls this before
// its timed loop, so writing the file is not measured.
const BenchFile& File() {
  static BenchFile file;
  return file;
}

void ReadAheadReader(benchmark::State& state) {
  const BenchFile& file = File();
  const misc::tqstring name(file.path);
  char record[kRecord];
  for (auto _ : state) {
    // Built anew per iteration, so each pass starts at the beginning of the file and the cost of
    // opening it is included.
    misc::tqBufferedBinaryIFStream in(name, static_cast<std::uint32_t>(state.range(0)),
                                      static_cast<std::uint32_t>(state.range(1)));
    std::uint64_t total = 0;
    while (const std::uint64_t n = in.ReadBuffered(record, kRecord)) total += n;
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
}
// The STL reader's sizes, then a smaller ring.
BENCHMARK(ReadAheadReader)->Args({0x100000, 0x20000})->Args({0x10000, 0x1000})->Unit(benchmark::kMillisecond);

void PlainFread(benchmark::State& state) {
  const BenchFile& file = File();
  char record[kRecord];
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.path.c_str(), "rb");
    // The item size of 1 makes fread return bytes, so a short last record still counts. With 1 MiB
    // that is 20971 full records and one of 26 bytes.
    std::uint64_t total = 0;
    while (const std::size_t n = std::fread(record, 1, kRecord, f)) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
}
BENCHMARK(PlainFread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
