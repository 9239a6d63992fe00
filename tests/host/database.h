// A host-side fixture: a fresh in-memory connection per test, and the few
// entry points every test program uses to get statements from it.
#pragma once

#include <gtest/gtest.h>

#include <string>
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
  Entry<text(handle, int)> column_text{"sqh_column_text"};
};

inline const Core &core() {
  static const Core c;
  return c;
}

// The first column of the first row of a query on any connection, as text
// ("NULL" for a null value); the statement is finalized at once.
inline std::string first_value(handle db, const char *sql) {
  handle stmt = nullptr;
  EXPECT_EQ(core().prepare_v2(db, sql, -1, &stmt, nullptr), 0) << core().errmsg(db);
  EXPECT_EQ(core().step(stmt), 100) << core().errmsg(db);
  const char *value = core().column_text(stmt, 0);
  std::string result = value ? value : "NULL";
  core().finalize(stmt);
  return result;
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
