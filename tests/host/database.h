// A host-side fixture: a fresh in-memory connection per test, and the few
// entry points every test program uses to get statements from it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "host.h"

namespace host {

struct Core {
  Entry<int(text, slot)> open{"sqh_open"};
  Entry<int(handle)> close{"sqh_close"};
  Entry<int(handle, text, void *, void *, slot)> exec{"sqh_exec"};
  Entry<int(handle, text, int, slot, slot)> prepare_v2{"sqh_prepare_v2"};
  Entry<int(handle)> step{"sqh_step"};
  Entry<int(handle)> finalize{"sqh_finalize"};
  Entry<text(handle)> errmsg{"sqh_errmsg"};
};

inline const Core &core() {
  static const Core c;
  return c;
}

class Database : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(core().open(":memory:", &db), 0); }
  void TearDown() override {
    for (handle stmt : statements) core().finalize(stmt);
    EXPECT_EQ(core().close(db), 0);
  }

  // Runs SQL that must succeed.
  void exec(const char *sql) {
    ASSERT_EQ(core().exec(db, sql, nullptr, nullptr, nullptr), 0) << core().errmsg(db);
  }

  // Prepares a statement that is finalized after the test.
  handle prepare(const char *sql) {
    handle stmt = nullptr;
    EXPECT_EQ(core().prepare_v2(db, sql, -1, &stmt, nullptr), 0) << core().errmsg(db);
    if (stmt != nullptr) statements.push_back(stmt);
    return stmt;
  }

  // Prepares and steps to the first row.
  handle row(const char *sql) {
    handle stmt = prepare(sql);
    EXPECT_EQ(core().step(stmt), 100) << core().errmsg(db);
    return stmt;
  }

  handle db = nullptr;
  std::vector<handle> statements;
};

}  // namespace host
