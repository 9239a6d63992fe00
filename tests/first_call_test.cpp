// A fresh process: SQLite is not initialised until something initialises
// it, a shutdown before that does nothing, and a second initialisation is a
// no-op. This program runs nothing else, so its first call is the process's.
// The tests run in the order written.
#include <gtest/gtest.h>

#include "library.h"

using namespace host;

namespace {

void never_registered() {}

// Unlike the other auto-extension calls it does not start SQLite; before any
// start SQLite alone would call mutex methods that are not chosen yet.
TEST(FirstCalls, CancellingAnAutoExtensionFirstOfAll) {
  EXPECT_EQ(sqh_cancel_auto_extension(never_registered), 0);
  EXPECT_FALSE(initialised());
}

TEST(FirstCalls, ShutdownBeforeInitialisingThenInitialiseTwice) {
  ASSERT_FALSE(initialised());
  EXPECT_EQ(sqh_shutdown(), 0);
  EXPECT_FALSE(initialised());

  EXPECT_EQ(sqh_initialize(), 0);
  EXPECT_TRUE(initialised());
  EXPECT_EQ(sqh_initialize(), 0);
  EXPECT_TRUE(initialised());

  EXPECT_EQ(sqh_shutdown(), 0);
  EXPECT_FALSE(initialised());
  EXPECT_EQ(sqh_shutdown(), 0);
}

}  // namespace
