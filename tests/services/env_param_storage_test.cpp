/*
 * Checks a parameter store that keeps values as text in the process environment, under names such
 * as TQ_Plimbar_Env_X. Writing formats a value and sets the variable; reading fetches the text and
 * parses it to the type asked for, throwing boost::bad_lexical_cast when it does not fit. Reads
 * that take a default use it for missing or empty variables. The environment outlives a store, so
 * the fixture clears its variables after each test.
 */
#include "services/params/env_param_storage.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/lexical_cast.hpp>
#include <typeinfo>

#include "tests/support/tq_test.h"

namespace {

using misc::tqEnvParamStorage;
using misc::tqLong;
using misc::tqstring;
using misc::tqULong;
using tqtest::U;

class EnvStore : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* v : {"TQ_Plimbar_Env_X", "TQ_Plimbar_Env_Y", "TQ_Plimbar_Caching_Enabled"})
      ::unsetenv(v);
  }
  tqEnvParamStorage store{U("TQ"), U("Plimbar"), U("Env")};
};

TEST_F(EnvStore, VariableNamesJoinThePartsWithUnderscores) {
  tqEnvParamStorage caching(U("TQ"), U("Plimbar"), U("Caching"));
  ::setenv("TQ_Plimbar_Caching_Enabled", "1", 1);
  EXPECT_EQ(caching.ReadIntParam(U("Enabled")), 1);
  caching.SetSectionName(U("Other"));
  EXPECT_EQ(caching.ReadIntParam(U("Enabled")), 1) << "the prefix stays as constructed";
  EXPECT_FALSE(caching.GetStorageFlag());
}

TEST_F(EnvStore, WrittenTextsAndReadBack) {
  const auto written = [&] { return std::string(::getenv("TQ_Plimbar_Env_X")); };
  store.WriteParam(U("X"), 0.1f);
  EXPECT_EQ(written(), "0.100000");
  // Floating values are written with six decimals, so 1e-7 becomes 0.000000 and reads back as 0.
  store.WriteParam(U("X"), 1e-7);
  EXPECT_EQ(written(), "0.000000");
  EXPECT_EQ(store.ReadDoubleParam(U("X")), 0.0);
  store.WriteParam(U("X"), true);
  EXPECT_EQ(written(), "1");
  EXPECT_TRUE(store.ReadBoolParam(U("X")));
  store.WriteParam(U("X"), ~std::uint64_t{0});
  EXPECT_EQ(written(), "18446744073709551615");
  EXPECT_EQ(store.ReadUInt64Param(U("X")), ~std::uint64_t{0});
  // Written as a subtraction because 2147483648 does not fit a 32-bit int before the minus is
  // applied.
  store.WriteParam(U("X"), tqLong{-2147483647 - 1});
  EXPECT_EQ(written(), "-2147483648");
  EXPECT_EQ(store.ReadLongParam(U("X")), tqLong{-2147483647 - 1});
  store.WriteParam(U("X"), tqULong{0xFFFFFFFFu});
  EXPECT_EQ(written(), "4294967295");
  EXPECT_EQ(store.ReadULongParam(U("X")), tqULong{0xFFFFFFFFu});
  store.WriteParam(U("X"), char{-5});
  EXPECT_EQ(written(), "-5");
  EXPECT_EQ(store.ReadCharParam(U("X")), char{-5}) << "characters travel as numbers both ways";
  store.WriteParam(U("X"), static_cast<unsigned char>(250));
  EXPECT_EQ(store.ReadUCharParam(U("X")), 250);
  store.WriteParam(U("X"), short{-300});
  // The type of the default picks the overload, so short{0} asks for a short.
  EXPECT_EQ(store.ReadParam(U("X"), short{0}), -300);
  store.WriteParam(U("X"), U("some text \u00e9"));
  EXPECT_EQ(store.ReadStringParam(U("X")), U("some text \u00e9"));
}

TEST_F(EnvStore, MissingEmptyAndMalformedVariables) {
  // The first round leaves the variable unset, the second sets it empty; both must behave alike.
  // Without a default, an int read throws while a string read gives an empty string.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) ::setenv("TQ_Plimbar_Env_Y", value, 1);
    EXPECT_THROW(store.ReadIntParam(U("Y")), boost::bad_lexical_cast);
    EXPECT_EQ(store.ReadStringParam(U("Y")), tqstring());
    EXPECT_EQ(store.ReadParam(U("Y"), 7), 7);
    EXPECT_EQ(store.ReadParam(U("Y"), tqULong{9}), tqULong{9});
    EXPECT_EQ(store.ReadParam(U("Y"), U("dflt")), U("dflt"));
    EXPECT_EQ(store.ReadParam(U("Y"), 2.5), 2.5);
  }
  ::setenv("TQ_Plimbar_Env_Y", "abc", 1);
  EXPECT_THROW(store.ReadParam(U("Y"), 7), boost::bad_lexical_cast) << "a default does not cover bad text";
  ::setenv("TQ_Plimbar_Env_Y", "true", 1);
  try {
    // Boost's conversion to bool takes 0 and 1, not words.
    store.ReadBoolParam(U("Y"));
    ADD_FAILURE() << "true is no bool text";
  } catch (const boost::bad_lexical_cast& e) {
    EXPECT_EQ(e.source_type(), typeid(tqstring));
    EXPECT_EQ(e.target_type(), typeid(bool));
  }
  // long is parsed as 32 bits.
  ::setenv("TQ_Plimbar_Env_Y", "4294967296", 1);
  // 4294967296 is 2^32, one more than 32 bits hold, so this read throws while the 64-bit one
  // succeeds.
  EXPECT_THROW(store.ReadULongParam(U("Y")), boost::bad_lexical_cast);
  EXPECT_EQ(store.ReadUInt64Param(U("Y")), 4294967296u);
  ::setenv("TQ_Plimbar_Env_Y", "300", 1);
  // 300 is above 255 and must be refused, not wrapped to 44.
  EXPECT_THROW(store.ReadUCharParam(U("Y")), boost::bad_lexical_cast);
}

TEST_F(EnvStore, LongValuesAreReadWhole) {
  // Long enough to expose a fixed read buffer of, say, 65536 characters.
  const std::string big(70000, 'a');
  ::setenv("TQ_Plimbar_Env_Y", big.c_str(), 1);
  EXPECT_EQ(store.ReadStringParam(U("Y")).size(), 70000u);
}

TEST_F(EnvStore, RefusesNamesAndValuesThatWouldSetAnotherVariable) {
  const char* const kMessage = "misc::tqEnvParamStorage::WriteParam: Can't set the environment variable";
  // The explicit length keeps the zero character inside the name. A C string call would stop there
  // and set TQ_Plimbar_Env_X, which the next check rules out.
  EXPECT_TQ_THROW(store.WriteParam(tqstring(std::u16string(u"X\0Y", 3)), 1), misc::tqException, 0, kMessage);
  EXPECT_EQ(::getenv("TQ_Plimbar_Env_X"), nullptr);
  // Here the cut would fall in the value, storing just "a".
  EXPECT_TQ_THROW(store.WriteParam(U("X"), tqstring(std::u16string(u"a\0b", 3))), misc::tqException, 0,
                  kMessage);
  EXPECT_EQ(::getenv("TQ_Plimbar_Env_X"), nullptr);
  // Environment entries split at the first equals sign, so this name could end up as X with a
  // value starting with Y.
  EXPECT_TQ_THROW(store.WriteParam(U("X=Y"), 1), misc::tqException, 0, kMessage);
}

TEST_F(EnvStore, SectionAndBinaryOperationsAreNotImplemented) {
  ::setenv("TQ_Plimbar_Env_X", "1", 1);
  unsigned char* buffer = nullptr;
  const unsigned char byte = 1;
  EXPECT_TQ_THROW(store.EnumerateSections(), misc::tqException, 0, "Not implemented");
  EXPECT_TQ_THROW(store.EnumerateParams(), misc::tqException, 0, "Not implemented");
  EXPECT_TQ_THROW(store.DeleteSection(U("X")), misc::tqException, 0, "Not implemented");
  EXPECT_TQ_THROW(store.DeleteParam(U("X")), misc::tqException, 0, "Not implemented");
  EXPECT_TQ_THROW(store.ReadBinaryParam(U("X"), buffer), misc::tqException, 0, "Not implemented");
  EXPECT_TQ_THROW(store.WriteBinaryParam(U("X"), &byte, 1), misc::tqException, 0, "Not implemented");
  // The refusal leaves the output pointer alone, so the caller has nothing to free.
  EXPECT_EQ(buffer, nullptr);
}

TEST(ReadEnvironmentVariable, MissingReadsEmpty) {
  ::unsetenv("TQ_NO_SUCH_VARIABLE");
  // Takes the full variable name, with no prefix added.
  EXPECT_EQ(misc::ReadEnvironmentVariable(U("TQ_NO_SUCH_VARIABLE")), tqstring());
  ::setenv("TQ_SOME_VARIABLE", "v", 1);
  EXPECT_EQ(misc::ReadEnvironmentVariable(U("TQ_SOME_VARIABLE")), U("v"));
  ::unsetenv("TQ_SOME_VARIABLE");
}

}  // namespace
