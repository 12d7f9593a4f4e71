// cadcam::ParseASTLStream<TTranslator, TStream, b1, b2>: the ASCII STL reader.
// Constructing it reads the stream to its end (or to its first zero byte):
// every byte but 0x1A goes through the grammar, each facet to the collector,
// and the mesh is handed over at the end. Progress in percent on the caller's
// handler (0 and 100), the byte loop as a sub-operation (10% to 75%), with
// cancel tests every 1000 bytes for a binary input stream of known length.
//
// Failures: a syntax error throws misc::tqException 0 with its three-line
// text; an input that ends outside a complete file with no facet collected
// throws cadcam::tqSTLParserException 3501; a cancel throws tqmiscException
// 6000; exhausted memory leaves as std::bad_alloc. The mesh is only touched
// by the hand-over. A binary input stream of known length gets room for its
// length / 80 facets ahead, at most 65,536.
#pragma once

#include <istream>

#include "stl/astl_syntax_checker.h"
#include "stl/facet_collector.h"

namespace cadcam {

template <class TTranslator, class TStream, bool b1, bool b2>
class ParseASTLStream : public ParseSTLStream<TTranslator, TStream, b1, b2>,
                        public tqASTLParser<typename TTranslator::value_type> {
  using Collector = ParseSTLStream<TTranslator, TStream, b1, b2>;
  using Parser = tqASTLParser<typename TTranslator::value_type>;

 public:
  using Mesh = typename Collector::Mesh;
  using Handler = typename Collector::Handler;
  using Point = typename Parser::Point;

  // handler must hold a handler (an empty one where the caller has none).
  ParseASTLStream(TStream& stream, Mesh& mesh, Handler handler);
  ~ParseASTLStream() override;

  void OnTriangle(const Point& normal, const Point& first, const Point& second, const Point& third) override;

 private:
  void Read(TStream& stream, Mesh& mesh, const Handler& handler);
};

#define TQ_ASTL_READER_MEMBERS(T, S)                                                                        \
  extern template class ParseASTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, true, true>;  \
  extern template class ParseASTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, true, false>; \
  extern template class ParseASTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, false, true>; \
  extern template class ParseASTLStream<tqTSTLTranslator<T, tqTPoint3d<T>, tqTPoint3d<T>>, S, false, false>;
TQ_STL_FOR_EACH_STREAM(TQ_ASTL_READER_MEMBERS)
#undef TQ_ASTL_READER_MEMBERS

}  // namespace cadcam
