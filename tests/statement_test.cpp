// Statement execution and result columns, as a host sees them.
#include <cstring>
#include <string>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

// The wide column readers return their result in a cell that the caller must free. Reading before
// freeing lets a check use such a call directly without leaking the cell.
int64_t take_int64(void *cell) {
  const int64_t v = read_int64(cell);
  free_cell(cell);
  return v;
}

double take_double(void *cell) {
  const double v = read_double(cell);
  free_cell(cell);
  return v;
}

class Prepare : public Database {};

TEST_F(Prepare, TailSlotWalksThroughSeveralStatements) {
  const char sql[] = "SELECT 1; SELECT 2";
  handle stmt = nullptr;
  const char *tail = nullptr;
  ASSERT_EQ(sqh_prepare_v2(db, sql, -1, &stmt, &tail), 0);
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(tail, sql + 9);  // just after the first semicolon
  EXPECT_STREQ(sqh_sql(stmt), "SELECT 1;");
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_column_int(stmt, 0), 1);
  EXPECT_EQ(sqh_finalize(stmt), 0);

  // The tail can be both input and output here: its value is passed before the call overwrites the
  // slot.
  ASSERT_EQ(sqh_prepare_v2(db, tail, -1, &stmt, &tail), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_column_int(stmt, 0), 2);
  // The end of the script is the terminating zero, which is where a loop over several statements
  // can stop.
  EXPECT_EQ(tail, sql + std::strlen(sql));
  EXPECT_EQ(*tail, '\0');
  EXPECT_EQ(sqh_finalize(stmt), 0);
}

TEST_F(Prepare, ByteCountLimitsTheText) {
  const char sql[] = "SELECT 1; SELECT 2";
  handle stmt = nullptr;
  const char *tail = nullptr;
  // Eight bytes end just before the semicolon, so the statement is complete without it and the
  // tail stops there, not at the end of the buffer.
  ASSERT_EQ(sqh_prepare_v2(db, sql, 8, &stmt, &tail), 0);
  EXPECT_EQ(tail, sql + 8);
  EXPECT_STREQ(sqh_sql(stmt), "SELECT 1");
  EXPECT_EQ(sqh_finalize(stmt), 0);
}

TEST_F(Prepare, TextWithoutAStatementGivesNoHandle) {
  // Blank text and comments are a success without a statement, so callers must check the handle as
  // well as the code.
  for (const char *sql : {"   ", "-- only a comment", "/* block */ ", ""}) {
    handle stmt = reinterpret_cast<handle>(1);
    EXPECT_EQ(sqh_prepare_v2(db, sql, -1, &stmt, nullptr), 0) << sql;
    EXPECT_EQ(stmt, nullptr) << sql;
  }
}

TEST_F(Prepare, MisuseAndErrors) {
  handle stmt = reinterpret_cast<handle>(1);
  EXPECT_EQ(sqh_prepare_v2(nullptr, "SELECT 1", -1, &stmt, nullptr), SQH_MISUSE);
  EXPECT_EQ(stmt, nullptr);
  stmt = reinterpret_cast<handle>(1);
  EXPECT_EQ(sqh_prepare_v2(db, nullptr, -1, &stmt, nullptr), SQH_MISUSE);
  EXPECT_EQ(stmt, nullptr);

  stmt = reinterpret_cast<handle>(1);
  EXPECT_EQ(sqh_prepare_v2(db, "SELEC 1", -1, &stmt, nullptr), SQH_ERROR);
  EXPECT_EQ(stmt, nullptr);
  EXPECT_EQ(sqh_errcode(db), SQH_ERROR);
  EXPECT_STREQ(sqh_errmsg(db), "near \"SELEC\": syntax error");

  // A misspelt keyword and an unknown table give the same code, so only the message tells them
  // apart.
  EXPECT_EQ(sqh_prepare_v2(db, "SELECT * FROM nowhere", -1, &stmt, nullptr), SQH_ERROR);
  EXPECT_STREQ(sqh_errmsg(db), "no such table: nowhere");
}

TEST_F(Prepare, LegacyPrepareReportsTheSpecificCodeOnlyAtReset) {
  exec("CREATE TABLE u(a UNIQUE); INSERT INTO u VALUES(1)");
  handle legacy = nullptr, v2 = nullptr;
  ASSERT_EQ(sqh_prepare(db, "INSERT INTO u VALUES(1)", -1, &legacy, nullptr), 0);
  ASSERT_EQ(sqh_prepare_v2(db, "INSERT INTO u VALUES(1)", -1, &v2, nullptr), 0);
  // A statement from the legacy call answers a failed step with the generic error and keeps the
  // specific code for the reset; the v2 form gives it at once.
  EXPECT_EQ(sqh_step(legacy), SQH_ERROR);
  EXPECT_EQ(sqh_reset(legacy), SQH_CONSTRAINT);
  EXPECT_EQ(sqh_step(v2), SQH_CONSTRAINT);
  EXPECT_EQ(sqh_reset(v2), SQH_CONSTRAINT);
  // Finalizing would repeat the error of the last run, but the reset has already ended that run,
  // so the answer is 0.
  EXPECT_EQ(sqh_finalize(legacy), 0);
  EXPECT_EQ(sqh_finalize(v2), 0);
}

TEST_F(Prepare, V2StatementsRecompileAfterASchemaChange) {
  exec("CREATE TABLE t(a); INSERT INTO t VALUES(1)");
  // The * is expanded when the statement is compiled, so the count stays 1 after the ALTER until
  // the step notices the new schema and recompiles. Column counts taken before that step are out
  // of date.
  handle stmt = prepare("SELECT * FROM t");
  EXPECT_EQ(sqh_column_count(stmt), 1);
  exec("ALTER TABLE t ADD COLUMN b DEFAULT 7");
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_column_count(stmt), 2);
  EXPECT_EQ(sqh_column_int(stmt, 1), 7);
}

class Step : public Database {};

TEST_F(Step, RowsThenDoneThenAutomaticRestart) {
  handle stmt = prepare("SELECT 1 UNION ALL SELECT 2");
  EXPECT_EQ(sqh_stmt_busy(stmt), 0);
  // Counts the columns of the current row, so it is 0 before the first step and after the last,
  // unlike sqh_column_count.
  EXPECT_EQ(sqh_data_count(stmt), 0);
  EXPECT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_NE(sqh_stmt_busy(stmt), 0);
  EXPECT_EQ(sqh_data_count(stmt), 1);
  EXPECT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_column_int(stmt, 0), 2);
  EXPECT_EQ(sqh_step(stmt), SQH_DONE);
  EXPECT_EQ(sqh_stmt_busy(stmt), 0);
  EXPECT_EQ(sqh_data_count(stmt), 0);
  EXPECT_EQ(sqh_step(stmt), SQH_ROW);  // restarted by itself
  EXPECT_EQ(sqh_column_int(stmt, 0), 1);
  EXPECT_EQ(sqh_reset(stmt), 0);
  EXPECT_EQ(sqh_stmt_busy(stmt), 0);
}

TEST_F(Step, NullStatementAnswers) {
  // Stepping nothing is a misuse, but reset and finalize accept null and return 0, so cleanup code
  // can call them without a check.
  EXPECT_EQ(sqh_step(nullptr), SQH_MISUSE);
  EXPECT_EQ(sqh_reset(nullptr), 0);
  EXPECT_EQ(sqh_finalize(nullptr), 0);
  EXPECT_EQ(sqh_sql(nullptr), nullptr);
  EXPECT_EQ(sqh_stmt_busy(nullptr), 0);
  EXPECT_NE(sqh_stmt_readonly(nullptr), 0);
  EXPECT_EQ(sqh_db_handle(nullptr), nullptr);
  EXPECT_EQ(sqh_column_count(nullptr), 0);
  EXPECT_EQ(sqh_data_count(nullptr), 0);
  EXPECT_EQ(sqh_column_type(nullptr, 0), SQH_NULL);
  EXPECT_EQ(sqh_column_text(nullptr, 0), nullptr);
  EXPECT_EQ(sqh_column_blob(nullptr, 0), nullptr);
  EXPECT_EQ(sqh_column_bytes(nullptr, 0), 0);
  EXPECT_EQ(sqh_column_int(nullptr, 0), 0);
  // Even without a statement the int64 and double readers hand out a cell holding zero, which
  // still has to be freed.
  EXPECT_EQ(take_int64(sqh_column_int64(nullptr, 0)), 0);
  EXPECT_EQ(take_double(sqh_column_double(nullptr, 0)), 0.0);
  EXPECT_EQ(sqh_column_double_f(nullptr, 0), 0.0f);
}

TEST_F(Step, InspectingStatements) {
  exec("CREATE TABLE t(a INTEGER, b)");
  handle select = prepare("SELECT a, b, a+1 AS n FROM t");
  handle insert = prepare("INSERT INTO t VALUES(1, 2)");
  // Prepared but not run, so table v is not created; a statement that returns no rows has no
  // result columns.
  handle create = prepare("CREATE TABLE v(x)");
  EXPECT_NE(sqh_stmt_readonly(select), 0);
  EXPECT_EQ(sqh_stmt_readonly(insert), 0);
  EXPECT_EQ(sqh_db_handle(select), db);
  EXPECT_EQ(sqh_column_count(create), 0);
  EXPECT_EQ(sqh_column_count(select), 3);

  const char *names[] = {"a", "b", "n"};
  // A declared type comes from the table definition: b was given none and n is an expression.
  // EXPECT_STREQ counts two null pointers as equal.
  const char *decltypes[] = {"INTEGER", nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(sqh_column_name(select, i), names[i]);
    EXPECT_STREQ(sqh_column_decltype(select, i), decltypes[i]);
  }
  EXPECT_EQ(sqh_column_name(select, 3), nullptr);
  EXPECT_EQ(sqh_column_name(select, -1), nullptr);
}

TEST_F(Step, StatusCountersReadAndReset) {
  handle stmt = prepare("SELECT 1");
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  const int steps = sqh_stmt_status(stmt, 4, 0);  // SQLITE_STMTSTATUS_VM_STEP
  EXPECT_GT(steps, 0);
  // A last argument of 1 returns the counter and then clears it, so this call still sees the old
  // value and the next one sees 0.
  EXPECT_EQ(sqh_stmt_status(stmt, 4, 1), steps);
  EXPECT_EQ(sqh_stmt_status(stmt, 4, 0), 0);

  exec("CREATE TABLE t(a); INSERT INTO t VALUES(3), (1), (2)");
  // There is no index on a, so the rows come from a full scan and need one sort.
  handle scan = prepare("SELECT a FROM t ORDER BY a");
  while (sqh_step(scan) == SQH_ROW) {
  }
  EXPECT_GT(sqh_stmt_status(scan, 1, 0), 0);  // SQLITE_STMTSTATUS_FULLSCAN_STEP
  EXPECT_EQ(sqh_stmt_status(scan, 2, 0), 1);  // SQLITE_STMTSTATUS_SORT
}

class Columns : public Database {};

TEST_F(Columns, IntegerThatNeedsSixtyFourBits) {
  // 4294967297 is 2^32 + 1, so both 32-bit halves are 1 and losing either one would change the
  // result.
  handle stmt = row("SELECT 4294967297");
  EXPECT_EQ(sqh_column_type(stmt, 0), SQH_INTEGER);
  EXPECT_EQ(sqh_column_int(stmt, 0), 1);  // the low 32 bits
  void *cell = sqh_column_int64(stmt, 0);
  EXPECT_EQ(word(cell, 0), 1u);
  EXPECT_EQ(word(cell, 1), 1u);
  // A second read gives a cell of its own, so both have to be freed.
  void *again = sqh_column_int64(stmt, 0);
  EXPECT_NE(cell, again);
  EXPECT_EQ(read_int64(again), 4294967297);
  free_cell(cell);
  free_cell(again);
}

TEST_F(Columns, ConversionsFollowSqlite) {
  handle stmt = row("SELECT 42, 0.1, 'text', x'00ff10', NULL, '12abc', -7.9");
  // The type is asked for before the value, because SQLite leaves it undefined once a read has
  // converted the column.
  EXPECT_EQ(sqh_column_type(stmt, 0), SQH_INTEGER);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "42");
  EXPECT_EQ(sqh_column_bytes(stmt, 0), 2);
  EXPECT_EQ(take_double(sqh_column_double(stmt, 0)), 42.0);

  EXPECT_EQ(sqh_column_type(stmt, 1), SQH_FLOAT);
  // Comparing bits checks that 0.1 was rounded to the nearest float, with no tolerance.
  EXPECT_EQ(float_bits(sqh_column_double_f(stmt, 1)), 0x3DCCCCCDu);
  EXPECT_EQ(take_double(sqh_column_double(stmt, 1)), 0.1);

  EXPECT_EQ(sqh_column_type(stmt, 2), SQH_TEXT);
  EXPECT_STREQ(sqh_column_text(stmt, 2), "text");
  EXPECT_EQ(sqh_column_int(stmt, 2), 0);

  EXPECT_EQ(sqh_column_type(stmt, 3), SQH_BLOB);
  const unsigned char *blob = static_cast<const unsigned char *>(sqh_column_blob(stmt, 3));
  // The first byte is zero, so the length must come from the byte count and not from a search for
  // a terminator.
  ASSERT_EQ(sqh_column_bytes(stmt, 3), 3);
  EXPECT_EQ(blob[0], 0x00);
  EXPECT_EQ(blob[1], 0xFF);
  EXPECT_EQ(blob[2], 0x10);

  EXPECT_EQ(sqh_column_type(stmt, 4), SQH_NULL);
  EXPECT_EQ(sqh_column_text(stmt, 4), nullptr);
  EXPECT_EQ(sqh_column_blob(stmt, 4), nullptr);
  EXPECT_EQ(sqh_column_bytes(stmt, 4), 0);
  // An SQL NULL still has a value object; a null pointer here would mean something else.
  handle value = sqh_column_value(stmt, 4);
  EXPECT_NE(value, nullptr);

  // Text converts by its leading digits, so '12abc' is 12; -7.9 below is cut towards zero to -7,
  // not rounded to -8.
  EXPECT_EQ(sqh_column_int(stmt, 5), 12);
  EXPECT_EQ(take_int64(sqh_column_int64(stmt, 5)), 12);
  EXPECT_EQ(sqh_column_int(stmt, 6), -7);
}

TEST_F(Columns, EmptyBlobHasNoAddress) {
  handle stmt = row("SELECT x''");
  EXPECT_EQ(sqh_column_type(stmt, 0), SQH_BLOB);
  // The same null pointer and length 0 as for an SQL NULL, so only the column type tells the two
  // apart.
  EXPECT_EQ(sqh_column_blob(stmt, 0), nullptr);
  EXPECT_EQ(sqh_column_bytes(stmt, 0), 0);
}

TEST_F(Columns, IndexOutOfRangeAnswersAsNullAndRecordsRange) {
  handle stmt = row("SELECT 1");
  for (int index : {-1, 1, 1000}) {
    // Column readers cannot return an error code, so a wrong index shows up only in the
    // connection's last error.
    EXPECT_EQ(sqh_column_type(stmt, index), SQH_NULL);
    EXPECT_EQ(sqh_errcode(db), SQH_RANGE) << index;  // SQLITE_RANGE
    EXPECT_EQ(sqh_column_text(stmt, index), nullptr);
    EXPECT_EQ(sqh_column_int(stmt, index), 0);
    EXPECT_EQ(take_int64(sqh_column_int64(stmt, index)), 0);
    EXPECT_EQ(sqh_column_bytes(stmt, index), 0);
  }
}

TEST_F(Columns, NoRowReadyAnswersAsNull) {
  handle stmt = prepare("SELECT 5");
  EXPECT_EQ(sqh_column_type(stmt, 0), SQH_NULL);
  EXPECT_EQ(sqh_column_int(stmt, 0), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_column_int(stmt, 0), 5);
  ASSERT_EQ(sqh_step(stmt), SQH_DONE);
  EXPECT_EQ(sqh_column_text(stmt, 0), nullptr);
}

TEST_F(Columns, RowsFromATable) {
  exec("CREATE TABLE t(id INTEGER PRIMARY KEY, big INTEGER, name TEXT)");
  // One binding feeds both columns: the integer itself and its text form after the letter n.
  handle insert = prepare("INSERT INTO t(big, name) VALUES(?1, 'n' || ?1)");
  // Both ends of the int64 range, and 2147483648, the first value too large for a signed 32-bit
  // int.
  const int64_t values[] = {-9223372036854775807 - 1, -1, 0, 2147483648, 9223372036854775807};
  for (int64_t v : values) {
    const value_cell c = value_cell::of_int64(v);
    ASSERT_EQ(sqh_bind_int64(insert, 1, c.address()), 0);
    ASSERT_EQ(sqh_step(insert), SQH_DONE);
    // Must precede the next bind; the binding itself survives a reset and is then replaced.
    ASSERT_EQ(sqh_reset(insert), 0);
  }
  // The ids are assigned in rising order, so sorting by id returns the values in the order of the
  // array.
  handle select = prepare("SELECT big, name FROM t ORDER BY id");
  for (int64_t v : values) {
    ASSERT_EQ(sqh_step(select), SQH_ROW);
    EXPECT_EQ(take_int64(sqh_column_int64(select, 0)), v);
    EXPECT_EQ(sqh_column_text(select, 1), "n" + std::to_string(v));
  }
  EXPECT_EQ(sqh_step(select), SQH_DONE);
}

}  // namespace
