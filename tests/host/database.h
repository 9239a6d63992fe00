// A host-side fixture: a fresh in-memory connection per test, and the few
// entry points every test program uses to get statements from it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"

namespace host {

// The first column of the first row of a query on any connection, as text
// ("NULL" for a null value); the statement is finalized at once.
inline std::string first_value(handle db, const char *sql) {
  handle stmt = nullptr;
  EXPECT_EQ(sqh_prepare_v2(db, sql, -1, &stmt, nullptr), 0) << sqh_errmsg(db);
  EXPECT_EQ(sqh_step(stmt), SQH_ROW) << sqh_errmsg(db);
  const char *value = sqh_column_text(stmt, 0);
  std::string result = value ? value : "NULL";
  sqh_finalize(stmt);
  return result;
}

class Database : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sqh_open(":memory:", &db), 0); }
  void TearDown() override {
    for (handle stmt : statements) sqh_finalize(stmt);
    EXPECT_EQ(sqh_close(db), 0);
  }

  // Runs SQL that must succeed.
  void exec(const char *sql) {
    ASSERT_EQ(sqh_exec(db, sql, nullptr, nullptr, nullptr), 0) << sqh_errmsg(db);
  }

  // Prepares a statement that is finalized after the test.
  handle prepare(const char *sql) {
    handle stmt = nullptr;
    EXPECT_EQ(sqh_prepare_v2(db, sql, -1, &stmt, nullptr), 0) << sqh_errmsg(db);
    if (stmt != nullptr) statements.push_back(stmt);
    return stmt;
  }

  // Prepares and steps to the first row.
  handle row(const char *sql) {
    handle stmt = prepare(sql);
    EXPECT_EQ(sqh_step(stmt), SQH_ROW) << sqh_errmsg(db);
    return stmt;
  }

  handle db = nullptr;
  std::vector<handle> statements;
};

}  // namespace host
