// A fresh registry root for one test, restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/environment.h"
#include "tests/support/tq_test.h"

namespace tqtest {

class FreshRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before the variable is overwritten below, since TearDown writes this value back.
    tq::platform::ReadNativeEnvironment("TQ_REGISTRY_ROOT", savedRoot);
    registryRoot = MakeTempDir("reg");
    // If this fails, the test body is skipped and cannot touch the registry root set outside,
    // while TearDown still runs.
    ASSERT_TRUE(tq::platform::WriteNativeEnvironment("TQ_REGISTRY_ROOT", registryRoot.c_str()));
  }
  void TearDown() override { tq::platform::WriteNativeEnvironment("TQ_REGISTRY_ROOT", savedRoot.c_str()); }

  std::string savedRoot, registryRoot;
};

}  // namespace tqtest
