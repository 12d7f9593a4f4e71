// misc::tqParamStorageException: a failure of a parameter store. The code is
// always 0; handlers tell the kinds apart by GetErrorType. The message is the
// kind's opening text, the thrower's detail and ")".
#pragma once

#include <cstdint>

#include "runtime/exception.h"

namespace misc {

class TQ_API tqParamStorageException : public tqException {
 public:
  enum ErrorType : std::int32_t { OpenError = 0, ReadError = 1, WriteError = 2, DeleteError = 3 };

  tqParamStorageException(int errorType, const tqstring& detail);
  tqParamStorageException(const tqParamStorageException& other);
  tqParamStorageException& operator=(const tqParamStorageException& other);
  ~tqParamStorageException() override;

  [[noreturn]] void Throw() const override;
  const tqAutoPointer<tqException> GetCopy() const override;

  int GetErrorType() const { return errorType; }
  const tqstring& GetErrorDetail() const { return detail; }

 private:
  std::int32_t errorType;
  tqstring detail;
};

}  // namespace misc
