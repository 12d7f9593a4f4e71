// The ASCII STL grammar table embedded in read-only data, in the
// class-compressed output-table format the syntax checker loads. Its start
// state is 7; a read that ends in state 39 (outside, after a complete comment
// or end-solid line) is a complete file; 470 is the error state.
#pragma once

#include <cstdint>

namespace cadcam {

// Address of the table's first byte; valid for the life of the program.
const unsigned char* GetASTLGrammarData();
// Size of the block in bytes (the last byte is a NUL the loader does not read).
std::uint32_t GetASTLGrammarSize();

// State numbers of the embedded table that readers test.
constexpr unsigned short kASTLGrammarOutsideState = 39;
constexpr unsigned short kASTLGrammarErrorState = 470;

}  // namespace cadcam
