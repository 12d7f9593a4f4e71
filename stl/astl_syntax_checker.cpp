#include "stl/astl_syntax_checker.h"

#include <locale>
#include <streambuf>
#include <string>

#include "runtime/exception.h"
#include "runtime/tqstring.h"
#include "stl/astl_grammar.h"
#include "stl/astl_number.h"

namespace {

// A read-only stream over a fixed block: the embedded grammar read like a file.
class membuf : public std::streambuf {
 public:
  membuf(const unsigned char* data, std::size_t size) {
    // The get area is never written through: nothing here puts back or overflows.
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(begin, begin, begin + size);
  }
};

class imemstream : private membuf, public std::istream {
 public:
  imemstream(const unsigned char* data, std::size_t size)
      : membuf(data, size), std::istream(static_cast<membuf*>(this)) {}

  std::istream& Stream() { return *this; }
};

}  // namespace

namespace cadcam {

template <class T>
tqASTLParser<T>::tqASTLParser()
    : misc::tqSyntaxChecker(imemstream(GetASTLGrammarData(), GetASTLGrammarSize()).Stream(),
                            misc::tqstring()),
      numberStream(std::ios_base::in),
      value() {
  RegisterFunction("SetNormal", &SetNormal);
  RegisterFunction("SetFirstPoint", &SetFirstPoint);
  RegisterFunction("SetSecondPoint", &SetSecondPoint);
  RegisterFunction("SetThirdPoint", &SetThirdPoint);
  RegisterFunction("OutputTriangle", &OutputTriangle);
  RegisterFunction("SetX", &SetX);
  RegisterFunction("SetY", &SetY);
  RegisterFunction("SetZ", &SetZ);
  RegisterFunction("PushCurrentSymbol", &PushCurrentSymbol);
  RegisterFunction("GetFloat", &GetFloat);
  numberStream.imbue(std::locale::classic());
}

template <class T>
tqASTLParser<T>::~tqASTLParser() = default;

template <class T>
void tqASTLParser<T>::ReportError(unsigned short, unsigned char, unsigned short) {
  std::ostringstream text;
  text << "\tUnexpected symbol at: " << position.GetLine() << ":" << position.GetColumn() << "\n"
       << std::flush;
  text << " Previous line: '" << position.GetPreviousLine() << "'\n" << std::flush;
  text << " Current line: \"" << position.GetCurrentLine() << "\"\n" << std::flush;
  const std::string s = text.str();
  throw misc::tqException(0, misc::from_ansi(s.data(), static_cast<int>(s.size())), nullptr);
}

template <class T>
void tqASTLParser<T>::OnTriangle(const Point&, const Point&, const Point&, const Point&) {}

template <class T>
void tqASTLParser<T>::PushCurrentSymbol(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  tqASTLParser& p = Self(machine);
  p.numberBuffer.push_back(static_cast<char>(p.GetCurrentSymbol()));
}

template <class T>
void tqASTLParser<T>::GetFloat(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  tqASTLParser& p = Self(machine);
  detail::ConvertSTLNumber(p.numberBuffer, p.numberStream, p.value);
  p.numberBuffer.clear();
}

template <class T>
void tqASTLParser<T>::SetX(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).current.x = Self(machine).value;
}
template <class T>
void tqASTLParser<T>::SetY(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).current.y = Self(machine).value;
}
template <class T>
void tqASTLParser<T>::SetZ(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).current.z = Self(machine).value;
}
template <class T>
void tqASTLParser<T>::SetNormal(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).normal = Self(machine).current;
}
template <class T>
void tqASTLParser<T>::SetFirstPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).firstPoint = Self(machine).current;
}
template <class T>
void tqASTLParser<T>::SetSecondPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).secondPoint = Self(machine).current;
}
template <class T>
void tqASTLParser<T>::SetThirdPoint(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  Self(machine).thirdPoint = Self(machine).current;
}
template <class T>
void tqASTLParser<T>::OutputTriangle(misc::tqFunctionalAsciiFSM* machine, unsigned char) {
  tqASTLParser& p = Self(machine);
  p.OnTriangle(p.normal, p.firstPoint, p.secondPoint, p.thirdPoint);
}

template class tqASTLParser<float>;
template class tqASTLParser<double>;

}  // namespace cadcam
