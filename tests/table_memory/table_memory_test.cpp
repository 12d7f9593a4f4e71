// A damaged or cut-off table file must cost no more memory than its own
// bytes justify, whatever state count its header claims: the loaders are
// measured through every entry point by counting the bytes held through the
// global allocator.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fsm/fsm_specification.h"
#include "fsm/optimized_output_fsm_specification.h"
#include "fsm/output_fsm_specification.h"
#include "runtime/exception.h"
#include "tests/fsm/fsm_fixtures.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/tq_test.h"

namespace {

using namespace fsmtest;
using tqtest::allocator::PeakBytesDuring;
using Table16 =
    misc::tqOptimizedOutputFSMSpecification<unsigned char, unsigned char, unsigned short, unsigned char, 16>;

// The layout a loader reads. A damaged table is tried only on loaders of its own layouts, since
// bytes that are cut short in one layout can be complete in another.
enum class Format { kPlain, kPlainBase, kCompressed, kCompressedBase, kNames };

struct Loader {
  const char* what;
  Format format;
  // Start of the message the exception must carry; the test appends ": malformed or truncated
  // table". The chunked loaders must report the same names as the ordinary output loaders.
  const char* function;
  // Loads the bytes, which the caller has put into a C file, a stream and a
  // file of that path.
  std::function<void(std::FILE*, std::istream&, const std::string& path)> load;
};

misc::tqstring Wide(const std::string& path) { return tqtest::U(path.c_str()); }

// Each lambda loads into a fresh temporary, so nothing is left over from an earlier load and the
// table's own memory falls within the measurement.
std::vector<Loader> Loaders() {
  const char* out = "misc::tqOutputFSMSpecification::Load";
  const char* outCompressed = "misc::tqOutputFSMSpecification::LoadCompressed";
  const char* base = "misc::tqFSMSpecification::Load";
  const char* baseCompressed = "misc::tqFSMSpecification::LoadCompressed";
  const char* names = "misc::tqFSMSpecification::LoadNames";
  using F = std::FILE*;
  using S = std::istream&;
  using P = const std::string&;
  return {
      {"output, C file", Format::kPlain, out, [](F f, S, P) { OutSpec().Load(f); }},
      {"output, stream", Format::kPlain, out, [](F, S in, P) { OutSpec().Load(in); }},
      {"output, file name", Format::kPlain, out, [](F, S, P p) { OutSpec().Load(Wide(p)); }},
      {"output, constructor", Format::kPlain, out, [](F, S, P p) { OutSpec{p}; }},
      {"chunked, stream", Format::kPlain, out, [](F, S in, P) { Table16().Load(in); }},
      {"chunked, file name", Format::kPlain, out, [](F, S, P p) { Table16().Load(Wide(p)); }},
      {"output compressed, C file", Format::kCompressed, outCompressed,
       [](F f, S, P) { OutSpec().LoadCompressed(f); }},
      {"output compressed, stream", Format::kCompressed, outCompressed,
       [](F, S in, P) { OutSpec().LoadCompressed(in); }},
      {"output compressed, file name", Format::kCompressed, outCompressed,
       [](F, S, P p) { OutSpec().LoadCompressed(Wide(p)); }},
      {"chunked compressed, stream", Format::kCompressed, outCompressed,
       [](F, S in, P) { Table16().LoadCompressed(in); }},
      {"chunked compressed, file name", Format::kCompressed, outCompressed,
       [](F, S, P p) { Table16().LoadCompressed(Wide(p)); }},
      {"base, C file", Format::kPlainBase, base, [](F f, S, P) { Spec().Load(f); }},
      {"base, stream", Format::kPlainBase, base, [](F, S in, P) { Spec().Load(in); }},
      {"base, file name", Format::kPlainBase, base, [](F, S, P p) { Spec().Load(Wide(p)); }},
      {"base, stream constructor", Format::kPlainBase, base, [](F, S in, P) { Spec{in}; }},
      {"base, file name constructor", Format::kPlainBase, base, [](F, S, P p) { Spec{Wide(p)}; }},
      {"base compressed, C file", Format::kCompressedBase, baseCompressed,
       [](F f, S, P) {
         // This overload fills a class list owned by the caller. Keeping it local to the lambda
         // makes its memory count towards the peak as well.
         Spec::ClassList classes;
         Spec().LoadCompressed(f, classes);
       }},
      {"base compressed, stream", Format::kCompressedBase, baseCompressed,
       [](F, S in, P) { Spec().LoadCompressed(in); }},
      {"base compressed, file name", Format::kCompressedBase, baseCompressed,
       [](F, S, P p) { Spec().LoadCompressed(Wide(p)); }},
      {"names, C file", Format::kNames, names, [](F f, S, P) { Spec().LoadNames(f); }},
      {"names, stream", Format::kNames, names, [](F, S in, P) { Spec().LoadNames(in); }},
      {"names, file name", Format::kNames, names, [](F, S, P p) { Spec().LoadNames(Wide(p)); }},
  };
}

struct Damaged {
  const char* what;
  // List a format only if the bytes are damaged when read that way, because every loader of that
  // format is expected to throw.
  std::vector<Format> formats;
  std::string bytes;
};

// The 10 bytes that open the state tables: a 32-bit state count and three 16-bit state numbers,
// all zero here. Two empty 32-bit counts after it give the 18 bytes of the first case.
Image Header(std::uint32_t states) {
  Image im;
  im.U32(states).U16(0).U16(0).U16(0);
  return im;
}

std::vector<Damaged> DamagedTables() {
  std::vector<Damaged> v;
  // Header, no classes, no triples: cut before the output records.
  v.push_back({"18 bytes claiming 65,536 states", {Format::kCompressed}, Header(65536).U32(0).U32(0).str()});
  v.push_back({"65,536 states, 2^32-1 output records claimed",
               {Format::kCompressed},
               Header(65536).U32(0).U32(0).U32(0xFFFFFFFFu).U16(0).str()});
  // Classes are numbered from 256, so 65,280 is the most that 16-bit symbol numbers can hold (256
  // + 65,280 = 65,536). The count is therefore possible in itself, and only the missing bytes show
  // that it is false: one class of one byte follows.
  v.push_back({"65,536 states, 65,280 classes claimed",
               {Format::kCompressed, Format::kCompressedBase},
               Header(65536).U32(65280).U32(1).U8('a').str()});
  // One complete 6-byte triple follows the count, so the data runs out at the second triple, not
  // inside the first.
  v.push_back({"65,536 states, 2^32-1 triples claimed",
               {Format::kCompressed, Format::kCompressedBase},
               Header(65536).U32(0).U32(0xFFFFFFFFu).U16(0).U16('a').U16(1).str()});
  v.push_back({"65,536 states, 2^32-1 cell records claimed",
               {Format::kPlain, Format::kPlainBase},
               Header(65536).U32(0xFFFFFFFFu).U32(7).U16(1).str()});
  {
    Image im = Header(65536).U32(0);
    // 100 names are present where 65,536 + 256 are needed.
    for (int s = 0; s < 100; ++s) im.LenName("");
    v.push_back({"65,536 states, cut in the state names", {Format::kPlain, Format::kPlainBase}, im.str()});
  }
  {
    // Every name there: only the output part is missing.
    Image im = Header(65536).U32(0);
    for (int s = 0; s < 65536 + 256; ++s) im.LenName("");
    // Only the plain format with outputs is listed: for the base loaders, which read no output
    // records, these bytes would be a whole table.
    v.push_back({"65,536 states, cut before the output records", {Format::kPlain}, im.str()});
  }
  {
    Image im;
    // In this layout 256 names come before the state count, so the false count is reached only
    // after they have been read.
    for (int c = 0; c < 256; ++c) im.NulName("");
    v.push_back({"65,536 state names claimed", {Format::kNames}, im.U32(65536).NulName("S0").str()});
  }
  return v;
}

// What a load may hold beyond the input itself: the loader's small fixed
// parts, then a few bytes per input byte.
std::size_t Allowance(const std::string& bytes) { return (std::size_t{1} << 20) + 16 * bytes.size(); }

// Offers the same bytes in all three forms, opened before f starts measuring, so the input copies
// stay out of the peak. If the file cannot be opened, the assertion leaves this function without
// calling f, and the test fails.
template <class F>
void WithInputs(const std::string& bytes, F&& f) {
  const std::string path = WriteTempFile(bytes);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::istringstream in(bytes);
  f(file, in, path);
  std::fclose(file);
}

}  // namespace

TEST(TableMemory, DamagedTablesAreRefusedWithinWhatTheirBytesJustify) {
  for (const Damaged& d : DamagedTables()) {
    for (const Loader& l : Loaders()) {
      bool applies = false;
      for (Format f : d.formats) applies = applies || f == l.format;
      if (!applies) continue;
      SCOPED_TRACE(std::string(d.what) + " / " + l.what);
      WithInputs(d.bytes, [&](std::FILE* file, std::istream& in, const std::string& path) {
        // The expectation sits inside the measured call, so what is held while throwing and
        // checking the exception counts too.
        const std::size_t peak = PeakBytesDuring([&] {
          EXPECT_TQ_THROW(l.load(file, in, path), misc::tqException, 0,
                          (std::string(l.function) + ": malformed or truncated table").c_str());
        });
        // For the 18-byte case the limit is 1,048,576 + 16 * 18 = 1,048,864 bytes.
        EXPECT_LE(peak, Allowance(d.bytes)) << "input of " << d.bytes.size() << " bytes";
        // A fixed ceiling that does not grow with the input. A cell table for 65,536 states, with
        // 256 two-byte cells each, would take 32 MiB and break it.
        EXPECT_LT(peak, std::size_t{8} << 20);
      });
    }
  }
}

// The meter sees the lists: a sound 26-byte table of 4,096 states still
// gets its full cell table and every per-cell output list.
TEST(TableMemory, ASoundSmallFileStillGetsItsFullTables) {
  // The single triple leads from the last state, 4095, on 'z' to state 1, so the lookup below also
  // shows that the table reaches its final row.
  const std::string bytes = Header(4096).U32(0).U32(1).U16(4095).U16('z').U16(1).U32(0).U32(0).str();
  // Declared outside the measured call so that the loaded table is still there to be checked.
  OutSpec s;
  const std::size_t peak = PeakBytesDuring([&] {
    std::istringstream in(bytes);
    s.LoadCompressed(in);
  });
  EXPECT_EQ(s.cells.size(), 4096u * 256);
  EXPECT_EQ(s.outputs.size(), 4096u * 256);
  EXPECT_EQ(s.GetTransition(4095, 'z'), 1);
  // At least 2 MiB of cells plus 1,048,576 list objects. A meter that missed either would fail
  // here, so the low peaks required above cannot come from uncounted memory.
  EXPECT_GE(peak, 4096u * 256 * (sizeof(unsigned short) + sizeof(OutSpec::OutputList)));
}
