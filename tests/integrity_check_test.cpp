// SQLite's incremental integrity check as a host drives it: a sound
// database checked to the end, one whose index lost its rows found out step
// by step, an error kept by the check, the test SQL, and its SQL function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

constexpr int SQLITE_OK = 0, SQLITE_ERROR = 1, SQLITE_DONE = 101;

class IntegrityCheck : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    exec(
        "CREATE TABLE t(a, b); CREATE INDEX t_a ON t(a);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
        "INSERT INTO t SELECT i, i * 2 FROM n");
  }
  void TearDown() override {
    sqh_intck_close(check);
    Database::TearDown();
  }

  // Steps to the end (unlocking after each step if asked), returning the
  // messages and the number of steps.
  std::vector<std::string> run(int &steps, bool unlock) {
    std::vector<std::string> messages;
    steps = 0;
    int rc;
    while ((rc = sqh_intck_step(check)) == SQLITE_OK) {
      if (const char *message = sqh_intck_message(check)) messages.push_back(message);
      ++steps;
      if (unlock) {
        EXPECT_EQ(sqh_intck_unlock(check), SQLITE_OK);
      }
    }
    EXPECT_EQ(rc, SQLITE_DONE);
    return messages;
  }

  handle check = nullptr;
};

TEST_F(IntegrityCheck, SoundDatabaseHasNoMessages) {
  for (bool unlock : {false, true}) {
    ASSERT_EQ(sqh_intck_open(db, nullptr, &check), SQLITE_OK);
    ASSERT_NE(check, nullptr);
    int steps = 0;
    EXPECT_TRUE(run(steps, unlock).empty()) << unlock;
    EXPECT_GE(steps, 2) << "the table and its index";
    const char *error = "unset";
    EXPECT_EQ(sqh_intck_error(check, &error), SQLITE_OK);
    EXPECT_EQ(error, nullptr);
    sqh_intck_close(check);
    check = nullptr;
  }
}

TEST_F(IntegrityCheck, IndexThatLostRowsIsReported) {
  // The index's schema says it holds b, which it never did: every row is
  // missing from it.
  exec(
      "PRAGMA writable_schema = ON;"
      "UPDATE sqlite_schema SET sql = 'CREATE INDEX t_a ON t(b)' WHERE name = 't_a';"
      "PRAGMA writable_schema = RESET");
  ASSERT_EQ(sqh_intck_open(db, "main", &check), SQLITE_OK);
  int steps = 0;
  const std::vector<std::string> messages = run(steps, true);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages[0].find("t_a"), std::string::npos) << messages[0];
}

TEST_F(IntegrityCheck, ErrorIsKeptByTheCheck) {
  ASSERT_EQ(sqh_intck_open(db, "nosuch", &check), SQLITE_OK);
  const int rc = sqh_intck_step(check);
  EXPECT_EQ(rc, SQLITE_ERROR);
  EXPECT_EQ(sqh_intck_step(check), rc) << "every later step answers the same";
  EXPECT_EQ(sqh_intck_unlock(check), rc);
  const char *error = nullptr;
  EXPECT_EQ(sqh_intck_error(check, &error), rc);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("nosuch"), std::string::npos) << error;
  EXPECT_EQ(sqh_intck_error(check, nullptr), rc);
}

// The test SQL of an object, then of none: the text of the first call is
// freed once (SQLite's intck freed it twice before the check reached an
// object).
TEST_F(IntegrityCheck, TestSqlOfAnObjectThenOfNone) {
  ASSERT_EQ(sqh_intck_open(db, "main", &check), SQLITE_OK);
  const char *sql = sqh_intck_test_sql(check, "t_a");
  ASSERT_NE(sql, nullptr);
  EXPECT_NE(std::string(sql).find("t_a"), std::string::npos) << sql;
  EXPECT_EQ(sqh_intck_test_sql(check, nullptr), nullptr);
  EXPECT_EQ(sqh_intck_test_sql(check, nullptr), nullptr);
  EXPECT_NE(sqh_intck_test_sql(check, "t"), nullptr);
  int steps = 0;
  EXPECT_TRUE(run(steps, false).empty());
}

TEST_F(IntegrityCheck, RegisterAddsAndRemovesItsFunction) {
  const char *sql = "SELECT parse_create_index('CREATE INDEX i ON t(a, b)', 1)";
  handle stmt = nullptr;
  EXPECT_NE(sqh_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
  EXPECT_EQ(sqh_intck_register(db, 1), SQLITE_OK);
  EXPECT_EQ(first_value(db, sql), "b");
  EXPECT_EQ(sqh_intck_register(db, 0), SQLITE_OK);
  EXPECT_NE(sqh_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
}

}  // namespace
