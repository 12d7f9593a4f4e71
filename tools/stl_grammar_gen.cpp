// stl_grammar_gen: writes the embedded ASCII STL grammar table as C++ source.
//   stl_grammar_gen <output.cpp>     e.g. stl/astl_grammar_data.cpp
#include <cstdio>
#include <fstream>
#include <iostream>

#include "tools/stl_grammar/astl_grammar_builder.h"
#include "tools/stl_grammar/embedded_source.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: stl_grammar_gen <output.cpp>\n"
                 "Writes the ASCII STL grammar table as the C++ source of the embedded block.\n";
    return 2;
  }
  const std::string text = tqgen::FormatEmbeddedGrammarSource(tqgen::BuildASTLGrammar().Serialize());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "stl_grammar_gen: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
