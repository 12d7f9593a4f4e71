// Shared test helpers.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <typeinfo>

#include "runtime/exception.h"
#include "runtime/tqstring.h"

namespace tqtest {

// UTF-8 literal to UTF-16 text, for readable expectations.
misc::tqstring U(const char* utf8);

// A fresh folder per call under the test run's temporary root.
std::string MakeTempDir(const std::string& hint = "t");
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Swaps a narrow standard stream's buffer for a string buffer while alive.
class StreamCapture {
 public:
  explicit StreamCapture(std::ostream& s) : stream_(s), old_(s.rdbuf(text_.rdbuf())) {}
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  ~StreamCapture() { stream_.rdbuf(old_); }
  std::string Text() const { return text_.str(); }

 private:
  std::ostream& stream_;
  std::ostringstream text_;
  std::streambuf* old_;
};

template <class E>
::testing::AssertionResult CheckThrown(const E& e, const std::type_info& expected, int code,
                                       const misc::tqstring& message) {
  ::testing::AssertionResult r = ::testing::AssertionSuccess();
  if (typeid(e) != expected) {
    return ::testing::AssertionFailure() << "class " << typeid(e).name() << ", expected "
                                         << expected.name();
  }
  if (e.GetErrorCode() != code) {
    return ::testing::AssertionFailure() << "code " << e.GetErrorCode() << ", expected " << code
                                         << " (message \"" << misc::tqstring(e.GetErrorMessage())
                                         << "\")";
  }
  if (misc::tqstring(e.GetErrorMessage()) != message) {
    return ::testing::AssertionFailure() << "message \"" << misc::tqstring(e.GetErrorMessage())
                                         << "\", expected \"" << message << "\"";
  }
  return r;
}

}  // namespace tqtest

// Asserts that stmt throws exactly class cls (caught as cls), with the code
// and the exact message (a UTF-8 or UTF-16 literal, or a tqstring).
#define TQ_CHECK_THROW_(stmt, cls, code, msg, fail)                                       \
  do {                                                                                    \
    bool tq_thrown_ = false;                                                              \
    try {                                                                                 \
      stmt;                                                                               \
    } catch (const cls& tq_e_) {                                                          \
      tq_thrown_ = true;                                                                  \
      ::testing::AssertionResult tq_r_ =                                                  \
          ::tqtest::CheckThrown(tq_e_, typeid(cls), (code), ::tqtest::Msg(msg));          \
      if (!tq_r_) fail() << #stmt << ": " << tq_r_.message();                             \
    } catch (...) {                                                                       \
      tq_thrown_ = true;                                                                  \
      fail() << #stmt << " threw something other than " #cls;                            \
    }                                                                                     \
    if (!tq_thrown_) fail() << #stmt << " threw nothing, expected " #cls;                 \
  } while (0)

#define EXPECT_TQ_THROW(stmt, cls, code, msg) TQ_CHECK_THROW_(stmt, cls, code, msg, ADD_FAILURE)
#define ASSERT_TQ_THROW(stmt, cls, code, msg) TQ_CHECK_THROW_(stmt, cls, code, msg, GTEST_FAIL)

namespace tqtest {
inline misc::tqstring Msg(const char* utf8) { return U(utf8); }
inline misc::tqstring Msg(const char16_t* s) { return misc::tqstring(s); }
inline misc::tqstring Msg(const misc::tqstring& s) { return s; }
inline misc::tqstring Msg(const std::u16string& s) { return misc::tqstring(s); }
}  // namespace tqtest
