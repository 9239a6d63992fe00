// SQLite's index advisor as a host drives it: the index a query lacks
// proposed with its plan, a statement that does not compile refused with its
// message, the report's bounds, and the advisor's life beside its
// connection's.
#include <gtest/gtest.h>

#include <string>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

// Each test gets a fresh advisor built on a connection that already holds the tables, because the
// statements handed to it are compiled against that schema. The calls have a fixed order:
// configure, add SQL, analyze, then read reports by statement number and report kind. Reports come
// back null before the analysis, and adding SQL after it is refused as misuse.
constexpr int SQLITE_OK = 0, SQLITE_ERROR = 1, SQLITE_MISUSE = 21, SQLITE_NOTFOUND = 12;
constexpr int EXPERT_CONFIG_SAMPLE = 1, EXPERT_REPORT_SQL = 1, EXPERT_REPORT_INDEXES = 2,
              EXPERT_REPORT_PLAN = 3, EXPERT_REPORT_CANDIDATES = 4;

class IndexAdvisor : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    exec("CREATE TABLE t(a INTEGER PRIMARY KEY, b, c); CREATE TABLE u(x, y)");
    char *error = nullptr;
    advisor = sqh_expert_new(db, &error);
    ASSERT_NE(advisor, nullptr) << (error ? error : "");
  }
  // The advisor goes first, while the connection it was made from is still in place.
  void TearDown() override {
    sqh_expert_destroy(advisor);
    Database::TearDown();
  }
  // A null report becomes "(none)", since a std::string cannot be built from null and the tests
  // compare absent reports as text.
  std::string report(int statement, int what) {
    const char *text = sqh_expert_report(advisor, statement, what);
    return text ? text : "(none)";
  }

  handle advisor = nullptr;
};

TEST_F(IndexAdvisor, ProposesTheIndexAQueryLacks) {
  EXPECT_EQ(sqh_expert_config(advisor, EXPERT_CONFIG_SAMPLE, 100), SQLITE_OK);
  EXPECT_EQ(sqh_expert_config(advisor, 99, 1), SQLITE_NOTFOUND);
  char *error = nullptr;
  // One string carries two statements, numbered 0 and 1: b has no index, while a is the integer
  // primary key.
  ASSERT_EQ(
      sqh_expert_sql(advisor, "SELECT * FROM t WHERE b = 5; SELECT * FROM t WHERE a = 1", &error),
      SQLITE_OK);
  EXPECT_EQ(sqh_expert_count(advisor), 2);
  EXPECT_EQ(sqh_expert_report(advisor, 0, EXPERT_REPORT_SQL), nullptr) << "before the analysis";
  ASSERT_EQ(sqh_expert_analyze(advisor, &error), SQLITE_OK) << (error ? error : "");
  EXPECT_EQ(report(0, EXPERT_REPORT_SQL), "SELECT * FROM t WHERE b = 5;");
  // Only the prefix is matched, so the test does not depend on the rest of the generated name.
  EXPECT_NE(report(0, EXPERT_REPORT_INDEXES).find("CREATE INDEX t_idx_"), std::string::npos)
      << report(0, EXPERT_REPORT_INDEXES);
  EXPECT_NE(report(0, EXPERT_REPORT_PLAN).find("USING INDEX t_idx_"), std::string::npos)
      << report(0, EXPERT_REPORT_PLAN);
  EXPECT_EQ(report(1, EXPERT_REPORT_INDEXES), "(none)") << "the key serves it";
  EXPECT_NE(report(0, EXPERT_REPORT_CANDIDATES).find("t_idx_"), std::string::npos);
  // With two statements, 2 and -1 fall just outside the valid numbers.
  EXPECT_EQ(report(2, EXPERT_REPORT_SQL), "(none)");
  EXPECT_EQ(report(-1, EXPERT_REPORT_SQL), "(none)");
  EXPECT_EQ(report(0, 9), "(none)");
  EXPECT_EQ(sqh_expert_sql(advisor, "SELECT 1", nullptr), SQLITE_MISUSE) << "after the analysis";
}

TEST_F(IndexAdvisor, StatementThatDoesNotCompileIsRefused) {
  char *error = nullptr;
  EXPECT_EQ(sqh_expert_sql(advisor, "SELECT nosuch FROM t", &error), SQLITE_ERROR);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("nosuch"), std::string::npos) << error;
  sqh_free(error);
  // SQLite writes the message of a failure through the slot unasked: the
  // library refuses a null one.
  EXPECT_EQ(sqh_expert_sql(advisor, "SELECT nosuch FROM t", nullptr), SQLITE_MISUSE);
  EXPECT_EQ(sqh_expert_count(advisor), 0);
  // The freed pointer must be cleared, or the null check below would see the old address.
  error = nullptr;
  EXPECT_EQ(sqh_expert_sql(advisor, nullptr, &error), SQLITE_OK);
  EXPECT_EQ(sqh_expert_analyze(advisor, &error), SQLITE_OK);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(sqh_expert_count(advisor), 0);
}

}  // namespace
