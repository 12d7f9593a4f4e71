// The records of a table file as the loaders read them. A header's state
// count would size the cell tables (up to 65,536 x 256 cells and as many
// output lists) before a record is read; the records are kept here instead,
// checked as they arrive, and applied once the whole input has been read, so
// a damaged or cut-off file costs no more than its own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace misc {
namespace detail {

// Both formats' records as (from-state, class, ...): a plain cell index
// becomes its state and its byte, which is class number below 256.
struct CellRecord {
  std::uint16_t from;
  std::uint16_t cls;
  std::uint16_t target;
};

// The symbols of an output record follow those of the records before it.
struct OutputRecord {
  std::uint16_t from;
  std::uint16_t cls;
  std::uint8_t length;
};

struct TableRecords {
  std::vector<CellRecord> cells;
  // The member bytes of each stored class without repeats (class-compressed).
  std::vector<std::vector<unsigned char>> distinct;
  std::vector<OutputRecord> outputs;
  std::vector<unsigned char> symbols;
};

// Room for at most this many records (or names) ahead of the read; the rest
// grows with what the input delivers.
constexpr std::size_t kReserveAhead = 4096;

}  // namespace detail
}  // namespace misc
