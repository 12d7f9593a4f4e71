// tqgen::FormatEmbeddedGrammarSource: the C++ source that embeds a table's
// bytes in read-only data behind cadcam::GetASTLGrammarData/Size. The text is
// stable (fixed layout, already clang-formatted) so it can be compared byte
// for byte with the committed file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tqgen {

std::string FormatEmbeddedGrammarSource(const std::vector<std::uint8_t>& bytes);

}  // namespace tqgen
