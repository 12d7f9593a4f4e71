// cadcam::tqASTLParser<T>: a syntax checker running the embedded ASCII STL
// grammar. The grammar's ten actions are bound by name; they collect the
// number characters, convert each number (the "C" locale's stream extraction
// decides the value) and assemble the normal and the three corners, handed
// to OnTriangle when a facet's "endloop" is read. A syntax error throws
// misc::tqException (code 0) with a three-line text: line and column (from
// 0 and from 1), the previous line, the current line up to the bad byte.
#pragma once

#include <sstream>
#include <vector>

#include "fsm/syntax_checker.h"
#include "geometry/point.h"

namespace cadcam {

template <class T>
class tqASTLParser : public misc::tqSyntaxChecker {
 public:
  using Point = tqTPoint3d<T>;

  // Loads the embedded grammar and binds the actions; stands in the start state.
  tqASTLParser();
  tqASTLParser(const tqASTLParser&) = delete;
  tqASTLParser& operator=(const tqASTLParser&) = delete;
  ~tqASTLParser() override;

  void ReportError(unsigned short previousState, unsigned char symbol, unsigned short newState) override;
  // The OutputTriangle action; does nothing at this level.
  virtual void OnTriangle(const Point& normal, const Point& first, const Point& second, const Point& third);

 protected:
  std::vector<char> numberBuffer;
  std::istringstream numberStream;
  T value;
  Point current;
  Point normal;
  Point firstPoint;
  Point secondPoint;
  Point thirdPoint;

 private:
  static tqASTLParser& Self(misc::tqFunctionalAsciiFSM* machine) {
    return *static_cast<tqASTLParser*>(machine);
  }
  static void PushCurrentSymbol(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void GetFloat(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetX(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetY(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetZ(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetNormal(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetFirstPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetSecondPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void SetThirdPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
  static void OutputTriangle(misc::tqFunctionalAsciiFSM* machine, unsigned char action);
};

extern template class tqASTLParser<float>;
extern template class tqASTLParser<double>;

}  // namespace cadcam
