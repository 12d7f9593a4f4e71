/*
 * Builds the shared strings during static initialisation, so other static constructors may find
 * them still empty; the output stream is fetched by a call instead.
 */
#include "runtime/constants.h"

#include "platform/wide_stdout.h"

namespace misc {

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
