/*
 * Checks that exceptions carry a code, a message and a history of the exceptions they wrap, and
 * that this state survives copying, moving, assigning and rethrowing. A new exception takes an
 * optional pointer to a previous one, whose own entry and history become its history. GetCopy,
 * CopyTo and Throw let an exception be held through a base pointer and thrown later, so the tests
 * check the dynamic class as well as the values. The later tests pin the messages that the derived
 * classes choose for their codes.
 */
#include "runtime/exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "tests/support/tq_test.h"

namespace {

using misc::tqException;
using misc::tqstring;
using tqtest::U;

TEST(Exception, WithoutPreviousTheHistoryIsEmpty) {
  const tqException e(4, u"plain", nullptr);
  EXPECT_TRUE(e.GetHistory().empty());
  EXPECT_EQ(e.GetFullErrorMessage(), tqstring(u"plain"));
  EXPECT_TRUE(e.HasErrorCode(4));
  EXPECT_FALSE(e.HasErrorCode(0));
}

TEST(Exception, WrappingBuildsTheHistoryNewestFirst) {
  const tqException x(1, u"B", nullptr);
  const tqException y(2, u"A", &x);
  const tqException z(3, u"Z", &y);
  ASSERT_EQ(z.GetHistory().size(), 2u);
  EXPECT_EQ(z.GetHistory()[0].code, 2);
  EXPECT_EQ(z.GetHistory()[0].message, tqstring(u"A"));
  EXPECT_EQ(z.GetHistory()[1].code, 1);
  EXPECT_EQ(z.GetHistory()[1].message, tqstring(u"B"));
  EXPECT_TRUE(z.HasErrorCode(1));
  EXPECT_TRUE(z.HasErrorCode(2));
  EXPECT_FALSE(z.HasErrorCode(4));
  // The history's first entry is not indented, and each older one gets one more space. A colon
  // ends each message that has another below it, so the oldest has none.
  EXPECT_EQ(z.GetFullErrorMessage(), tqstring(u"Z:\nA:\n B"));

  const tqException w(4, u"W", &z);
  EXPECT_EQ(w.GetFullErrorMessage(), tqstring(u"W:\nZ:\n A:\n  B"));
}

TEST(Exception, EqualityComparesCodeMessageAndHistory) {
  const tqException inner(1, u"B", nullptr);
  // Differs from inner only in the case of its message, so the comparison has to look inside the
  // history entries.
  const tqException innerOther(1, u"b", nullptr);
  const tqException a(2, u"A", &inner);
  const tqException copy(a);
  EXPECT_TRUE(copy == a);
  EXPECT_FALSE(copy != a);
  EXPECT_NE(a, tqException(2, u"A", &innerOther));
  EXPECT_NE(a, tqException(2, u"A", nullptr));
  EXPECT_NE(a, tqException(3, u"A", &inner));
  EXPECT_NE(a, tqException(2, u"a", &inner));
}

TEST(Exception, SettersAndAssignment) {
  tqException e(1, u"one", nullptr);
  e.SetErrorCode(7);
  e.SetErrorMessage(u"seven");
  EXPECT_EQ(e.GetErrorCode(), 7);
  EXPECT_EQ(e.GetErrorMessage(), tqstring(u"seven"));
  const tqException other(2, u"two", &e);
  // The history of other was built from e, which is overwritten here. The entry with code 7 must
  // therefore be a value of its own, not a link back to e.
  e = other;
  EXPECT_EQ(e, other);
  const tqException& same = e;
  // Self-assignment through an alias: code, message and history must all survive it.
  e = same;
  EXPECT_EQ(e, other);
}

TEST(Exception, MovingLeavesTheSourceUnchanged) {
  const tqException inner(1, u"B", nullptr);
  tqmiscException source(6000, &inner);
  // Taken before the move, as the reference value for both the source and the target.
  const tqmiscException before(source);
  tqmiscException moved(std::move(source));
  EXPECT_EQ(source, before);
  EXPECT_EQ(moved, before);
  tqmiscException target(1);
  target = std::move(moved);
  EXPECT_EQ(moved, before);
  EXPECT_EQ(target, before);
}

// Each class's Throw rethrows its own class; GetCopy keeps the class.
template <class E>
void ExpectCopyRethrowsAs(const E& e, const char* name) {
  const misc::tqAutoPointer<tqException> copy = e.GetCopy();
  EXPECT_EQ(copy.GetRefCount(), 1) << name;
  const tqException& copied = *copy;
  // typeid on a reference to a polymorphic class gives the dynamic type, so a copy cut down to
  // tqException fails here.
  EXPECT_EQ(typeid(copied), typeid(E)) << name;
  EXPECT_TRUE(*copy == e) << name;
  // Stays false both when nothing is thrown and when another class lands in the catch-all, so one
  // check after the block covers both.
  bool caught = false;
  try {
    copy->Throw();
  } catch (const E& thrown) {
    caught = true;
    // The handler also accepts classes derived from E; this check demands E itself.
    EXPECT_EQ(typeid(thrown), typeid(E)) << name;
    EXPECT_TRUE(thrown == e) << name;
  } catch (...) {
  }
  EXPECT_TRUE(caught) << name;
}

TEST(Exception, CopiesRethrowAsTheirOwnClass) {
  const tqException prev(9, u"prev", nullptr);
  ExpectCopyRethrowsAs(tqException(1, u"base", &prev), "tqException");
  ExpectCopyRethrowsAs(tqmiscException(6000, &prev), "tqmiscException");
  ExpectCopyRethrowsAs(tqcadcamException(2255, &prev), "tqcadcamException");
  ExpectCopyRethrowsAs(tqmeasuresException(2141, &prev), "tqmeasuresException");
  ExpectCopyRethrowsAs(misc::tqParserException(misc::tqParserException::UnknownKeyword, &prev, u"x"),
                       "tqParserException");
  ExpectCopyRethrowsAs(cadcam::tqSTLParserException(3510, &prev), "tqSTLParserException");
  ExpectCopyRethrowsAs(misc::tqIdxRangeException<std::uint64_t>(9, 12), "tqIdxRangeException");
  ExpectCopyRethrowsAs(misc::tqMathException(7101, &prev), "tqMathException");
}

TEST(Exception, CancellationIsCaughtAsMiscExceptionByCode) {
  const tqmiscException cancel(6000);
  EXPECT_TQ_THROW(cancel.Throw(), tqmiscException, 6000, "USER_BREAK");
  // The pointer from GetCopy is a temporary that goes away as the throw unwinds, so the thrown
  // object must not depend on it.
  EXPECT_TQ_THROW(cancel.GetCopy()->Throw(), tqmiscException, 6000, "USER_BREAK");
}

TEST(Exception, MeasuresCopyToReplacesTheTarget) {
  const tqException prev(5, u"five", nullptr);
  const tqmeasuresException e(2146, &prev);
  misc::tqAutoPointer<tqException> target(new tqException(1, u"old", nullptr));
  // Shares the old object with target. CopyTo must repoint target alone: each pointer then counts
  // one owner, and other still reads "old".
  misc::tqAutoPointer<tqException> other(target);
  e.CopyTo(target);
  const tqException& copied = *target;
  EXPECT_EQ(typeid(copied), typeid(tqmeasuresException));
  EXPECT_TRUE(*target == e);
  EXPECT_EQ(target.GetRefCount(), 1);
  EXPECT_EQ(other.GetRefCount(), 1);
  EXPECT_EQ(other->GetErrorMessage(), tqstring(u"old"));
  EXPECT_TQ_THROW(target->Throw(), tqmeasuresException, 2146, "Undefined ScaleFactor");
}

TEST(Exception, ParserMessagesByCode) {
  using P = misc::tqParserException;
  EXPECT_TQ_THROW(P(P::UnknownException).Throw(), P, 0, "Unknown exception");
  // A code outside the named ones is kept as given, and its text ends in a full stop, unlike that
  // of code 0.
  EXPECT_TQ_THROW(P(static_cast<P::Code>(5)).Throw(), P, 5, "Unknown exception.");
  EXPECT_TQ_THROW(P(P::ParserNotImplemented).Throw(), P, 6250, "Parser not implemented");
  EXPECT_TQ_THROW(P(P::UnknownKeyword).Throw(), P, 6251, "Unknown keyword!");
  // The extra text goes in front of the code's message, joined by " - ".
  EXPECT_TQ_THROW(P(P::UnknownKeyword, nullptr, u"solidx").Throw(), P, 6251, "solidx - Unknown keyword!");
  EXPECT_TQ_THROW(P(42u, u"own text").Throw(), P, 42, "own text");
  const tqException prev(3, u"three", nullptr);
  EXPECT_TRUE(P(P::ParserNotImplemented, &prev).HasErrorCode(3));
}

TEST(Exception, StlParserTakesItsOwnCodeOverTheParserBase) {
  const tqException prev(7, u"seven", nullptr);
  const cadcam::tqSTLParserException e(3510, &prev);
  EXPECT_EQ(e.GetErrorCode(), 3510);
  EXPECT_EQ(e.GetErrorMessage(), tqstring(u"Invalid Syntax"));
  ASSERT_EQ(e.GetHistory().size(), 1u);
  EXPECT_EQ(e.GetHistory()[0].code, 7);
  EXPECT_EQ(e.GetHistory()[0].message, tqstring(u"seven"));
  // 6251 is the base class's code for an unknown keyword; it must be neither the exception's own
  // code nor left in its history.
  EXPECT_FALSE(e.HasErrorCode(6251));
  // Caught as a parser exception too.
  EXPECT_TQ_THROW(e.Throw(), cadcam::tqSTLParserException, 3510, "Invalid Syntax");
  bool asParser = false;
  try {
    e.Throw();
  } catch (const misc::tqParserException&) {
    asParser = true;
  }
  EXPECT_TRUE(asParser);
}

TEST(Exception, IndexRangeMessage) {
  const misc::tqIdxRangeException<std::uint64_t> e(9, 12);
  EXPECT_EQ(e.GetMaxIndex(), 9u);
  EXPECT_EQ(e.GetIndex(), 12u);
  EXPECT_TQ_THROW(e.Throw(), misc::tqIdxRangeException<std::uint64_t>, 0,
                  "Index out of bounds. Max index accepted: 9, index given: 12.");
  // The largest 64-bit value must print unsigned, in all 20 digits. Index 0 is within bounds, so
  // building the exception does not itself test the range.
  const misc::tqIdxRangeException<std::uint64_t> big(UINT64_MAX, 0);
  EXPECT_EQ(big.GetErrorMessage(),
            U("Index out of bounds. Max index accepted: 18446744073709551615, index given: 0."));
}

TEST(Exception, MathExceptionTakesTheMiscMathRows) {
  EXPECT_TQ_THROW(misc::tqMathException(7110).Throw(), misc::tqMathException, 7110, "Matrix not square");
  // A code without a message of its own keeps its number and gets this fallback text.
  EXPECT_TQ_THROW(misc::tqMathException(7102).Throw(), misc::tqMathException, 7102,
                  "Undefined MATH EXCEPTION TYPE!!! Please review tqMathException");
  misc::tqMathException a(7101);
  const misc::tqMathException b(7113);
  a = b;
  // Assignment must carry over the type too, from 7101 to 7113.
  EXPECT_EQ(a.GetType(), 7113);
  EXPECT_EQ(a, b);
}

}  // namespace
