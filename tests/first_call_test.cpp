// A fresh process: SQLite is not initialised until something initialises
// it, a shutdown before that does nothing, and a second initialisation is a
// no-op. This program runs nothing else, so its first call is the process's.
#include <gtest/gtest.h>

#include "library.h"

using namespace host;

namespace {

TEST(FirstCalls, ShutdownBeforeInitialisingThenInitialiseTwice) {
  const auto &sqh = lifecycle();
  ASSERT_FALSE(initialised());
  EXPECT_EQ(sqh.shutdown(), 0);
  EXPECT_FALSE(initialised());

  EXPECT_EQ(sqh.initialize(), 0);
  EXPECT_TRUE(initialised());
  EXPECT_EQ(sqh.initialize(), 0);
  EXPECT_TRUE(initialised());

  EXPECT_EQ(sqh.shutdown(), 0);
  EXPECT_FALSE(initialised());
  EXPECT_EQ(sqh.shutdown(), 0);
}

}  // namespace
