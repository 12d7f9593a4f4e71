/*
 * Checks how a parameter storage exception builds its message from a type and a detail, and that
 * it keeps its own class and data when copied or thrown through a base pointer.
 */
#include "services/params/param_storage_exception.h"

#include <gtest/gtest.h>

#include "tests/support/tq_test.h"

namespace {

using misc::tqParamStorageException;
using tqtest::U;

TEST(ParamStorageException, MessageIsOpeningTextDetailAndParenthesis) {
  // Type 4 and the unknown -1 share the "Unhandled" text, and an empty detail still gets its
  // parentheses.
  const struct {
    int type;
    const char* detail;
    const char* message;
  } cases[] = {
      {0, "", "Couldn't open parameter storage: ()"},
      {1, "ABC", "Couldn't read parameter value: (ABC)"},
      {2, "ABC", "Couldn't write parameter value: (ABC)"},
      {3, "ABC", "Couldn't delete parameter/section from the parameter storage: (ABC)"},
      {4, "ABC", "Unhandled parameter storage exception: (ABC)"},
      {-1, "x", "Unhandled parameter storage exception: (x)"},
  };
  for (const auto& c : cases) {
    const tqParamStorageException e(c.type, U(c.detail));
    EXPECT_EQ(e.GetErrorMessage(), U(c.message)) << c.type;
    // The error code is 0 for each type, so callers tell the kinds apart with GetErrorType.
    EXPECT_EQ(e.GetErrorCode(), 0) << c.type;
    EXPECT_TRUE(e.GetHistory().empty()) << c.type;
    EXPECT_EQ(e.GetErrorType(), c.type);
    EXPECT_EQ(e.GetErrorDetail(), U(c.detail));
  }
}

TEST(ParamStorageException, CopyRethrowsAsItsOwnClass) {
  const tqParamStorageException original(tqParamStorageException::DeleteError, U("ABC"));
  // The copy is held as the base class. Its Throw has to raise the derived class, as a plain throw
  // through a base reference would cut off the type and detail.
  const misc::tqAutoPointer<misc::tqException> copy = original.GetCopy();
  EXPECT_TQ_THROW(copy->Throw(), tqParamStorageException, 0,
                  "Couldn't delete parameter/section from the parameter storage: (ABC)");
  try {
    copy->Throw();
  } catch (const tqParamStorageException& e) {
    EXPECT_EQ(e.GetErrorType(), tqParamStorageException::DeleteError);
    EXPECT_EQ(e.GetErrorDetail(), U("ABC"));
  }
  try {
    original.Throw();
  } catch (const misc::tqException& e) {
    // On a caught reference typeid gives the real class, so a sliced exception would show up here.
    EXPECT_EQ(typeid(e), typeid(tqParamStorageException));
  }
}

}  // namespace
