/*
 * Gives a parameter store failure its message, built from the kind and the thrower's detail, and
 * keeps its full type when it is thrown again or copied through the base class.
 */
#include "services/params/param_storage_exception.h"

namespace misc {
namespace {

const char16_t* OpeningText(int type) {
  switch (type) {
    case tqParamStorageException::OpenError:
      return u"Couldn't open parameter storage: (";
    case tqParamStorageException::ReadError:
      return u"Couldn't read parameter value: (";
    case tqParamStorageException::WriteError:
      return u"Couldn't write parameter value: (";
    case tqParamStorageException::DeleteError:
      return u"Couldn't delete parameter/section from the parameter storage: (";
    // The constructor takes a plain int, so a value outside the enum, such as 7, ends here and is
    // still kept as the error type.
    default:
      return u"Unhandled parameter storage exception: (";
  }
}

}  // namespace

tqParamStorageException::tqParamStorageException(int errorType, const tqstring& detail)
    : tqException(0, tqstring(), nullptr), errorType(errorType), detail(detail) {
  SetErrorMessage(OpeningText(errorType) + detail + u")");
}

tqParamStorageException::tqParamStorageException(const tqParamStorageException& other) = default;
tqParamStorageException& tqParamStorageException::operator=(const tqParamStorageException& other) = default;
tqParamStorageException::~tqParamStorageException() = default;

// Throws a copy typed as this class; a copy of the base part alone would lose errorType and
// detail.
void tqParamStorageException::Throw() const { throw tqParamStorageException(*this); }

const tqAutoPointer<tqException> tqParamStorageException::GetCopy() const {
  return tqAutoPointer<tqException>(new tqParamStorageException(*this));
}

}  // namespace misc
