#include "services/streams/buffered_binary_ifstream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/exception.h"
#include "tests/services/file_test_support.h"
#include "tests/support/process_threads.h"

using misc::tqBufferedBinaryIFStream;

namespace {

// A reader that hangs fails the run instead of stalling it.
template <class F>
void WithinWatchdog(F body) {
  std::packaged_task<void()> task(body);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "read-ahead reader hangs\n");
    std::_Exit(1);
  }
  runner.join();
  done.get();
}

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

class BufferedReaderTest : public tqtest::FileTest {};

TEST_F(BufferedReaderTest, DeliversEveryByteInOrder) {
  WithinWatchdog([this] {
    for (std::size_t size : {0, 5, 16, 32, 33, 64, 1000}) {
      const std::string content = Pattern(size);
      WriteBytes("f.bin", content);
      for (std::uint64_t chunk : {1, 3, 7, 16, 50}) {
        tqBufferedBinaryIFStream in(Path("f.bin"), 32, 16);
        std::string got;
        std::vector<char> buf(chunk);
        for (;;) {
          const std::uint64_t n = in.ReadBuffered(buf.data(), chunk);
          ASSERT_LE(n, chunk);
          if (n == 0) break;
          // Only the last read of the file comes back short.
          if (n < chunk) {
            EXPECT_EQ(got.size() + n, size) << size << "/" << chunk;
          }
          got.append(buf.data(), n);
        }
        EXPECT_EQ(got, content) << "size " << size << ", chunk " << chunk;
        EXPECT_EQ(in.ReadBuffered(buf.data(), chunk), 0u);
      }
    }
  });
}

// Reads of every small size, inside and across the look-ahead word and the
// pages, keep the order and the count of bytes still to come.
TEST_F(BufferedReaderTest, MixedReadSizesAndRemainingLength) {
  WithinWatchdog([this] {
    const std::string content = Pattern(300);
    WriteBytes("m.bin", content);
    tqBufferedBinaryIFStream in(Path("m.bin"), 32, 16);
    EXPECT_EQ(in.GetRemainingLength(), 300u);
    std::string got;
    char buf[20];
    for (std::uint64_t k = 0;; ++k) {
      const std::uint64_t chunk = k % 10;  // 0 to 9: inside, at and past the word's end
      const std::uint64_t n = in.ReadBuffered(buf, chunk);
      got.append(buf, n);
      ASSERT_EQ(in.GetRemainingLength(), content.size() - got.size()) << "after read " << k;
      if (chunk != 0 && n == 0) break;
    }
    EXPECT_EQ(got, content);
  });
}

// Back to the start from anywhere: inside the first page (the ring still
// holds it), after pages went back to the worker, and at the end.
TEST_F(BufferedReaderTest, RewindStartsOver) {
  WithinWatchdog([this] {
    const std::string content = Pattern(1000);
    WriteBytes("r.bin", content);
    tqBufferedBinaryIFStream in(Path("r.bin"), 32, 16);
    char buf[1001];
    for (std::uint64_t first : {0, 3, 12, 100, 1000}) {
      ASSERT_EQ(in.ReadBuffered(buf, first), first);
      in.Rewind();
      EXPECT_EQ(in.GetRemainingLength(), content.size()) << "after " << first;
      const std::uint64_t n = in.ReadBuffered(buf, sizeof buf);
      EXPECT_EQ(std::string(buf, n), content) << "after " << first;
      in.Rewind();
    }
  });
}

// A peek shows the bytes ReadBuffered would give and consumes none; a skip
// of a part of them leaves the reader exactly where ReadBuffered of as many
// bytes leaves it (the ring reads that bypass the look-ahead tell).
TEST_F(BufferedReaderTest, PeekAndSkipAsReadBuffered) {
  WithinWatchdog([this] {
    for (std::size_t size : {0, 5, 8, 9, 16, 300}) {
      const std::string content = Pattern(size);
      WriteBytes("p.bin", content);
      for (std::uint64_t want : {1, 3, 8, 9, 40}) {
        SCOPED_TRACE("size " + std::to_string(size) + ", peek " + std::to_string(want));
        tqBufferedBinaryIFStream peeking(Path("p.bin"), 32, 16);
        tqBufferedBinaryIFStream reading(Path("p.bin"), 32, 16);
        std::string got;
        char buf[64], same[64];
        for (std::uint64_t k = 0;; ++k) {
          const std::uint64_t n = peeking.PeekBuffered(buf, want);
          ASSERT_LE(n, want);
          ASSERT_EQ(content.compare(got.size(), n, buf, n), 0);
          // The same bytes again: nothing was consumed.
          ASSERT_EQ(peeking.PeekBuffered(same, want), n);
          ASSERT_EQ(std::string(buf, n), std::string(same, n));
          if (n == 0) {
            EXPECT_EQ(got.size(), size);
            break;
          }
          const std::uint64_t skip = k % 3 == 0 ? n : 1 + k % n;
          peeking.SkipBuffered(skip);
          ASSERT_EQ(reading.ReadBuffered(same, skip), skip);
          got.append(buf, skip);
          ASSERT_EQ(peeking.GetRemainingLength(), reading.GetRemainingLength());
        }
      }
      // A skip leaves the ring where a read leaves it.
      tqBufferedBinaryIFStream peeking(Path("p.bin"), 32, 16);
      tqBufferedBinaryIFStream reading(Path("p.bin"), 32, 16);
      char buf[64], same[64];
      const std::uint64_t n = peeking.PeekBuffered(buf, 11);
      peeking.SkipBuffered(n);
      ASSERT_EQ(reading.ReadBuffered(same, n), n);
      const std::int32_t r = peeking.Read(buf, 5);
      ASSERT_EQ(r, reading.Read(same, 5));
      EXPECT_EQ(std::string(buf, r), std::string(same, r)) << size;
    }
  });
}

TEST_F(BufferedReaderTest, ShortFilesAndLargeRings) {
  WithinWatchdog([this] {
    WriteBytes("empty", "");
    tqBufferedBinaryIFStream empty(Path("empty"), 0x100000, 0x20000);
    char buf[64];
    EXPECT_EQ(empty.ReadBuffered(buf, 50), 0u);

    WriteBytes("five", "12345");
    tqBufferedBinaryIFStream five(Path("five"), 0x100000, 0x20000);
    EXPECT_EQ(five.ReadBuffered(buf, 50), 5u);
    EXPECT_EQ(std::string(buf, 5), "12345");
    EXPECT_EQ(five.ReadBuffered(buf, 50), 0u);

    // Ten pages through a ring of eight.
    const std::string ten = Pattern(10 * 4096 + 17);
    WriteBytes("ten", ten);
    tqBufferedBinaryIFStream big(Path("ten"), 8 * 4096, 4096);
    std::string got(ten.size(), '\0');
    EXPECT_EQ(big.ReadBuffered(got.data(), got.size()), ten.size());
    EXPECT_EQ(got, ten);
  });
}

TEST_F(BufferedReaderTest, RingReadsBypassTheLookAhead) {
  WithinWatchdog([this] {
    WriteBytes("r", "0123456789ABCDEFGHIJ");
    tqBufferedBinaryIFStream in(Path("r"), 16, 8);
    char buf[8] = {};
    // The first eight bytes sit in the look-ahead word.
    EXPECT_EQ(in.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "89AB");
    EXPECT_EQ(in.Read(buf, -1), 0);
    std::uint32_t v4 = 0;
    EXPECT_EQ(in.ReadValue(v4), 4u);
    EXPECT_EQ(v4, 0x46454443u);  // "CDEF", first byte lowest
    std::uint64_t v8 = 0;
    EXPECT_EQ(in.ReadValue(v8), 4u);
    EXPECT_EQ(v8, 0x4A494847ull);
    EXPECT_EQ(in.ReadBuffered(buf, 8), 8u);
    EXPECT_EQ(std::string(buf, 8), "01234567");
  });
}

TEST_F(BufferedReaderTest, ConstructorChecks) {
  WriteBytes("f", "x");
  ASSERT_EQ(::mkdir(Native("sub").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(Native("fifo").c_str(), 0600), 0);
  EXPECT_TQ_THROW(tqBufferedBinaryIFStream(Path("f"), 100, 200), misc::tqException, 0,
                  "Error! Buffer page size cannot be larger than the overall buffer size");
  EXPECT_TQ_THROW(tqBufferedBinaryIFStream(Path("f"), 0, 0), misc::tqException, 0,
                  "Error! Buffer size cannot be zero");
  EXPECT_TQ_THROW(tqBufferedBinaryIFStream(Path("f"), 0, 1), misc::tqException, 0,
                  "Error! Buffer page size cannot be larger than the overall buffer size");
  EXPECT_TQ_THROW(tqBufferedBinaryIFStream(Path("f"), 100, 0), misc::tqException, 0,
                  "Error! Buffer page size cannot be zero");
  for (const char* name : {"missing", "sub", "fifo"}) {
    EXPECT_TQ_THROW(tqBufferedBinaryIFStream(Path(name), 100, 10), misc::tqException, 0,
                    "Error! File does not exist or is inaccessible");
  }
}

TEST_F(BufferedReaderTest, BytesTheFileNoLongerHasAreAnError) {
  WithinWatchdog([this] {
    // Larger than what the C library may have buffered before the cut.
    const std::string content = Pattern(1 << 20);
    WriteBytes("shrinks", content);
    tqBufferedBinaryIFStream in(Path("shrinks"), 32, 16);
    ASSERT_EQ(::truncate(Native("shrinks").c_str(), 40), 0);
    std::string got;
    bool failed = false;
    try {
      char c;
      while (in.ReadBuffered(&c, 1) == 1) got.push_back(c);
    } catch (const misc::tqException& e) {
      failed = true;
      EXPECT_EQ(e.GetErrorCode(), 0);
      EXPECT_EQ(e.GetErrorMessage(), tqtest::U("Error! File read failed"));
    }
    EXPECT_TRUE(failed);
    ASSERT_LT(got.size(), content.size());
    EXPECT_EQ(got, content.substr(0, got.size()));
  });
}

TEST_F(BufferedReaderTest, DestroyingEarlyStopsTheWorker) {
  WithinWatchdog([this] {
    WriteBytes("big", Pattern(1 << 20));
    for (int i = 0; i < 20; ++i) {
      tqBufferedBinaryIFStream in(Path("big"), 4096, 1024);
      if (i % 2 == 1) {
        char buf[3000];
        in.ReadBuffered(buf, sizeof buf);
      }
    }
  });
}

// The worker comes with the first read after a rewind or past the pages the
// ring holds, and goes a moment after it has nothing to do: readers only
// opened, or read within their first page, keep no thread, nor does a reader
// held half read or read to its end, and a file of one page never needs one.
// The bytes are the file's either way.
TEST_F(BufferedReaderTest, AWorkerOnlyWhileAFileIsRead) {
  WithinWatchdog([this] {
    const std::string content = Pattern(10 * 1024 + 5);  // 11 pages through a ring of 4
    WriteBytes("long", content);
    WriteBytes("short", content.substr(0, 1000));  // one page
    const std::size_t base = tqtest::SettledThreads();
    std::vector<std::unique_ptr<tqBufferedBinaryIFStream>> held;
    char buf[2000];
    for (int i = 0; i < 50; ++i) {
      held.push_back(std::make_unique<tqBufferedBinaryIFStream>(Path(i % 2 ? "long" : "short"), 4096, 1024));
      ASSERT_EQ(held.back()->ReadBuffered(buf, 600), 600u);
      held.back()->Rewind();
    }
    EXPECT_EQ(tqtest::ProcessThreads(), base) << "50 readers read within their first page and rewound";

    for (const char* name : {"long", "short"}) {
      SCOPED_TRACE(name);
      tqBufferedBinaryIFStream& in = *held[name == std::string("long") ? 1 : 0];
      const std::string& want = name == std::string("long") ? content : content.substr(0, 1000);
      for (int round = 0; round < 2; ++round) {
        // Within the first page, but the first read after a rewind.
        std::string got(buf, in.ReadBuffered(buf, 10));
        EXPECT_EQ(tqtest::ProcessThreads(), base + (want.size() > 1024 ? 1 : 0)) << "round " << round;
        // Held: the worker fills the ring, then goes; the reads bring it back.
        EXPECT_EQ(tqtest::ThreadsSettledTo(base), base) << "held half read, round " << round;
        while (const std::uint64_t n = in.ReadBuffered(buf, sizeof buf)) got.append(buf, n);
        EXPECT_EQ(got, want) << "round " << round;
        EXPECT_EQ(tqtest::ThreadsSettledTo(base), base) << "read to its end, round " << round;
        in.Rewind();
      }
    }
  });
}

// The process's descriptors open on this file. Only those: the runtime may
// open others for a moment (the sanitizers do as a thread starts or ends).
std::size_t OpenOn(const std::string& file) {
  const std::filesystem::path target = std::filesystem::canonical(file);
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code gone;  // a descriptor closed meanwhile
    if (std::filesystem::read_symlink(entry.path(), gone) == target) ++n;
  }
  return n;
}

// The worker may still be ending when a stream is gone, the file may not be
// open: it is closed by the time the destructor returns, however far the
// stream had read (the worker frees the rest as it ends).
TEST_F(BufferedReaderTest, AGoneStreamLeavesNoFileOpen) {
  WithinWatchdog([this] {
    WriteBytes("big", Pattern(1 << 20));
    ASSERT_EQ(OpenOn(Native("big")), 0u);
    char buf[5000];
    for (int i = 0; i < 40; ++i) {
      {
        tqBufferedBinaryIFStream in(Path("big"), 4096, 1024);
        ASSERT_EQ(OpenOn(Native("big")), 1u) << "stream " << i;
        if (i % 4 >= 1) in.ReadBuffered(buf, sizeof buf);
        if (i % 4 >= 2) in.Rewind();
        if (i % 4 == 3) {
          while (in.ReadBuffered(buf, sizeof buf) > 0) {
          }
        }
      }
      ASSERT_EQ(OpenOn(Native("big")), 0u) << "stream " << i;
    }
  });
}

// Sizes and counters are 64-bit: a sparse file beyond 4 GiB keeps its length.
TEST_F(BufferedReaderTest, FilesBeyondFourGigabytesKeepTheirLength) {
  WithinWatchdog([this] {
    const std::uint64_t size = (std::uint64_t{1} << 32) + 5;
    WriteBytes("sparse", "abc");
    ASSERT_EQ(::truncate(Native("sparse").c_str(), static_cast<off_t>(size)), 0);
    tqBufferedBinaryIFStream in(Path("sparse"), 64, 16);
    EXPECT_EQ(in.GetRemainingLength(), size);
    char buf[40] = {};
    ASSERT_EQ(in.ReadBuffered(buf, sizeof buf), sizeof buf);
    EXPECT_EQ(std::string(buf, 4), std::string("abc\0", 4));
    EXPECT_EQ(in.GetRemainingLength(), size - sizeof buf);
  });
}

}  // namespace
