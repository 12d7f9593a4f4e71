#include "runtime/constants.h"

#include <cmath>
#include <limits>

#include "platform/wide_stdout.h"

namespace misc {

const float FloatZeroLengthThreshold = std::sqrt(std::numeric_limits<float>::min());
const double DoubleZeroLengthThreshold = std::sqrt(std::numeric_limits<double>::min());

std::wostream* GetDefaultOutputStream() { return &tq::platform::WideOut(); }

const tqstring LineEnd = from_ansi("\n", -1);

const tqstring TypeNameInt("int");
const tqstring TypeNameUnsigned("unsigned");
const tqstring TypeNameFloat("float");
const tqstring TypeNameDouble("double");
const tqstring TypeNameTqstring("tqstring");
const tqstring TypeNameSizeT("size_t");
const tqstring TypeNameBool("bool");

}  // namespace misc
