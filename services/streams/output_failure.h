// The one way the binary output streams report a failed write: code 2149.
#pragma once

#include <exception>

#include "runtime/error_codes.h"
#include "runtime/exception.h"

namespace misc::detail {

// Inside a catch block: our own exceptions leave as a misc::tqException copy
// (same code, message and history), anything else as tqmiscException 2149.
[[noreturn]] inline void RethrowOutputFailure() {
  try {
    throw;
  } catch (const tqException& e) {
    throw tqException(e);
  } catch (...) {
    throw tqmiscException(misc::codes::kEndOfOutput);
  }
}

}  // namespace misc::detail
