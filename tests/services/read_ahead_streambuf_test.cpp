// The read-ahead input stream hands out what a file stream on the same file
// hands out: bytes, counts, lengths, positions and errors, whatever the
// seeks and reads, across the reader's ring and pages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/exception.h"
#include "services/streams/read_ahead_streambuf.h"
#include "services/streams/std_input_stream.h"
#include "tests/services/file_test_support.h"

namespace {

class ReadAheadStream : public tqtest::FileTest {
 protected:
  // Longer than the ring, not a whole number of pages.
  std::string Bytes() const {
    // The half page and the 77 bytes leave the last page partly filled, so the end of the file
    // falls inside a page and not on its edge.
    std::string bytes(misc::kReadAheadBufferSize + 3 * misc::kReadAheadPageSize / 2 + 77, '\0');
    // A fixed seed, because the tests call Bytes() more than once and rely on getting the same
    // content and length back.
    std::uint32_t x = 12345;
    for (char& c : bytes) {
      x = x * 1103515245u + 12345u;
      // Bits 23 to 30 are taken because the low bits of such a generator repeat quickly: the
      // lowest eight have a period of 256, so a read from a wrong place a multiple of 256 bytes
      // away would still match.
      c = static_cast<char>(x >> 23);
    }
    return bytes;
  }
};

struct Step {
  char what;  // r: read n bytes, l: length, s: Seek(n)
  std::int64_t n;
};

// What the steps saw, one line each.
std::string Transcript(misc::tqStdInputStream& in, const std::vector<Step>& steps) {
  std::string out;
  std::vector<char> buffer;
  for (const Step& s : steps) {
    if (s.what == 'l') {
      out += "length " + std::to_string(in.GetDataLength()) + "\n";
    } else if (s.what == 's') {
      in.Seek(static_cast<std::int32_t>(s.n));
      out += "seek\n";
    } else {
      // Refilled with zeros for each read, so bytes of an earlier read cannot pass for new ones.
      buffer.assign(static_cast<std::size_t>(s.n), '\0');
      // A variable of its own, since the transcript takes both the number and the length of the
      // text from its value after the call.
      std::uint64_t count = static_cast<std::uint64_t>(s.n);
      try {
        in.read(buffer.data(), count);
        out += "read " + std::to_string(count) + " " + std::string(buffer.data(), count) + "\n";
      } catch (const misc::tqException& e) {
        out += "error " + std::to_string(e.GetErrorCode()) + "\n";
      }
    }
  }
  return out;
}

TEST_F(ReadAheadStream, ReadsSeeksAndLengthsAsAFileStream) {
  const std::int64_t page = misc::kReadAheadPageSize, ring = misc::kReadAheadBufferSize;
  const std::int64_t size = static_cast<std::int64_t>(Bytes().size());
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"detection, then the whole file in blocks",
       {{'l', 0}, {'r', 160}, {'s', 0}, {'r', 84}, {'r', 50000}, {'r', ring}, {'r', ring}, {'r', 1}}},
      {"length asked in the middle keeps the place", {{'r', page + 5}, {'l', 0}, {'r', 9}, {'l', 0}, {'r', 3}}},
      {"back to the start after the ring moved on", {{'r', ring + page}, {'s', 0}, {'r', 100}}},
      {"back into the page being read", {{'r', page + 10}, {'s', static_cast<std::int32_t>(page + 3)}, {'r', 20}}},
      {"forward over pages without reading them", {{'r', 3}, {'s', static_cast<std::int32_t>(ring + 7)}, {'r', 30}}},
      {"to the last byte, then past the end",
       {{'s', static_cast<std::int32_t>(size - 1)}, {'r', 8}, {'r', 8}, {'s', static_cast<std::int32_t>(size + 9)},
        {'r', 4}, {'s', 2}, {'r', 4}}},
      {"reads straddling the look-ahead word", {{'r', 1}, {'r', 7}, {'r', 8}, {'r', 9}, {'s', 5}, {'r', 3}}},
  };
  WriteBytes("data", Bytes());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    misc::tqStdInputStream file(Path("data"));
    std::unique_ptr<misc::tqStdInputStream> ahead(misc::CreateReadAheadInputStream(Path("data")));
    // Both streams are new for each case, so no position or error carries over from the case
    // before.
    EXPECT_EQ(Transcript(*ahead, c.steps), Transcript(file, c.steps));
  }
}

TEST_F(ReadAheadStream, EmptyAndShortFilesAsAFileStream) {
  // The read of 80 asks for more than the longest of these files holds, the next one starts from
  // there, and the seek then shows whether the stream recovers.
  const std::vector<Step> steps = {{'l', 0}, {'r', 80}, {'r', 1}, {'s', 0}, {'r', 2}};
  for (const char* bytes : {"", "x", "solid"}) {
    SCOPED_TRACE(bytes);
    WriteBytes("short", bytes);
    misc::tqStdInputStream file(Path("short"));
    std::unique_ptr<misc::tqStdInputStream> ahead(misc::CreateReadAheadInputStream(Path("short")));
    EXPECT_EQ(Transcript(*ahead, steps), Transcript(file, steps));
  }
}

TEST_F(ReadAheadStream, OpenFailuresGive3601) {
  // A folder needs its own case: on POSIX systems opening one for reading can succeed, and just
  // the later read fails.
  ASSERT_EQ(::mkdir(Native("sub").c_str(), 0700), 0);
  for (const char* name : {"missing", "sub"}) {
    SCOPED_TRACE(name);
    // The delete frees the stream should the call return one after all.
    EXPECT_TQ_THROW(delete misc::CreateReadAheadInputStream(Path(name)), tqmiscException, 3601,
                    "The requested file couldn't be loaded!");
  }
}

TEST_F(ReadAheadStream, ByteWiseReadsAndTellAsAFileStream) {
  WriteBytes("data", Bytes());
  std::ifstream file(Native("data"), std::ios::binary);
  misc::detail::ReadAheadIStream ahead(Path("data"));
  // Takes the base class, so the same calls run on both streams. Round 0 reads byte 0, peeks at 1,
  // reads 1 to 300 and then 301; tellg gives 302, and two back and one read give byte 300 again.
  const auto steps = [](std::istream& in) {
    std::string out;
    char block[300];
    for (int round = 0; round < 3; ++round) {
      out += std::to_string(in.get()) + " " + std::to_string(in.peek()) + " ";
      in.read(block, sizeof block);
      out += std::to_string(in.gcount()) + std::string(block, sizeof block) + " ";
      out += std::to_string(in.get()) + " " + std::to_string(static_cast<long long>(in.tellg())) + " ";
      in.seekg(-2, std::ios::cur);
      out += std::to_string(in.get()) + " ";
      // Stops one byte before a page edge, so the next round's get takes the last byte of a page
      // and its peek the first of the following one.
      in.seekg(misc::kReadAheadPageSize * (round + 1) - 1, std::ios::beg);
    }
    // The first get returns the last byte, the second meets the end and sets eof.
    in.seekg(-1, std::ios::end);
    out += std::to_string(in.get()) + " " + std::to_string(in.get()) + " " + std::to_string(in.eof());
    return out;
  };
  EXPECT_EQ(steps(ahead), steps(file));
}

}  // namespace
