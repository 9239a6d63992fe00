// Opening, closing and errors, as a host sees them.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

using row_callback = int (*)(void *, int, char **, char **);
// Messages that SQLite allocates for the host go back to SQLite's allocator.
void free_message(char *message) { sqh_free(message); }

// SQLite's public open flags are single bits to be joined with |. For example 2 | 4 gives 6: read
// and write, creating the file if it is absent.
constexpr int SQLITE_OPEN_READONLY = 1;
constexpr int SQLITE_OPEN_READWRITE = 2;
constexpr int SQLITE_OPEN_CREATE = 4;

TEST(Open, MemoryDatabaseGivesAHandle) {
  handle db = reinterpret_cast<handle>(1);
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  EXPECT_NE(db, nullptr);
  EXPECT_EQ(sqh_close(db), 0);
}

TEST(Open, FileThatCannotBeCreatedLeavesAHandleToClose) {
  handle db = nullptr;
  const std::string path = scratch_path("no-such-dir/x/db.sqlite");
  EXPECT_EQ(sqh_open(path.c_str(), &db), SQH_CANTOPEN);  // SQLITE_CANTOPEN
  // A failed open still hands over a handle, which holds the code and message read below. The test
  // stops here on null, because a null handle would report a different error.
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(sqh_errcode(db), SQH_CANTOPEN);
  EXPECT_STREQ(sqh_errmsg(db), "unable to open database file");
  EXPECT_EQ(sqh_close(db), 0);
}

TEST(Open, V2FlagsAndVfs) {
  const std::string missing = scratch_path("missing.db");
  handle db = nullptr;
  // A read-only open does not create files, so a missing one is an error.
  EXPECT_EQ(sqh_open_v2(missing.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQH_CANTOPEN);
  EXPECT_NE(db, nullptr);
  EXPECT_EQ(sqh_close(db), 0);

  // Flags that name no valid mode: SQLite 3.46.1 answers 21 and leaves a
  // handle that must be closed.
  db = nullptr;
  EXPECT_EQ(sqh_open_v2(":memory:", &db, 0, nullptr), SQH_MISUSE);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(sqh_errcode(db), SQH_MISUSE);
  EXPECT_EQ(sqh_close(db), 0);

  const std::string created = scratch_path("created.db");
  // This step leaves a file with table t on disk, which the read-only open below depends on.
  ASSERT_EQ(sqh_open_v2(created.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            0);
  EXPECT_EQ(sqh_exec(db, "CREATE TABLE t(a)", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(sqh_close(db), 0);

  // Opening an existing file read-only succeeds; the refusal comes later, when a statement tries
  // to write.
  ASSERT_EQ(sqh_open_v2(created.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), 0);
  char *message = nullptr;
  EXPECT_EQ(sqh_exec(db, "INSERT INTO t VALUES(1)", nullptr, nullptr, &message), SQH_READONLY);
  EXPECT_STREQ(message, "attempt to write a readonly database");
  free_message(message);
  EXPECT_EQ(sqh_close(db), 0);

  // The file exists and the flags are valid, so the unknown VFS name is what fails. The message is
  // read from the new handle, which then has to be closed like the others.
  EXPECT_NE(sqh_open_v2(created.c_str(), &db, SQLITE_OPEN_READWRITE, "no-such-vfs"), 0);
  EXPECT_STREQ(sqh_errmsg(db), "no such vfs: no-such-vfs");
  EXPECT_EQ(sqh_close(db), 0);
}

TEST(Close, NullHandleIsAccepted) {
  // Both forms treat null as nothing to do, so a host can close a handle that was never opened.
  EXPECT_EQ(sqh_close(nullptr), 0);
  EXPECT_EQ(sqh_close_v2(nullptr), 0);
}

TEST(Close, UnfinalizedStatementKeepsTheConnectionOpen) {
  handle db = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  handle stmt = nullptr;
  ASSERT_EQ(sqh_prepare_v2(db, "SELECT 1", -1, &stmt, nullptr), 0);
  // A refused close tears nothing down. The message can be read, the statement still steps, and
  // the same close succeeds once the statement is finalized.
  EXPECT_EQ(sqh_close(db), SQH_BUSY);  // SQLITE_BUSY
  EXPECT_STREQ(sqh_errmsg(db),
               "unable to close due to unfinalized statements or unfinished backups");
  EXPECT_EQ(sqh_step(stmt), SQH_ROW) << "the connection must still be open";
  EXPECT_EQ(sqh_finalize(stmt), 0);
  EXPECT_EQ(sqh_close(db), 0);
}

TEST(Close, V2ClosesWhenTheLastStatementIsFinalized) {
  handle db = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  handle stmt = nullptr;
  ASSERT_EQ(sqh_prepare_v2(db, "SELECT 1", -1, &stmt, nullptr), 0);
  // This form succeeds at once and puts off the real closing. From here on the test uses the
  // statement alone, because the connection handle has been given up.
  EXPECT_EQ(sqh_close_v2(db), 0);
  EXPECT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_finalize(stmt), 0);  // releases the connection too
}

TEST(Errors, NullHandleReportsOutOfMemory) {
  // A null handle has no place to store an error. SQLite reads it as out of memory, the one case
  // in which an open cannot supply a handle.
  EXPECT_EQ(sqh_errcode(nullptr), SQH_NOMEM);
  EXPECT_EQ(sqh_extended_errcode(nullptr), SQH_NOMEM);
  EXPECT_STREQ(sqh_errmsg(nullptr), "out of memory");
}

TEST(Errors, ErrstrGivesSqlitesTexts) {
  // An extended code normally shares the text of its low byte: 261 is 0x105, so it reads like 5.
  // The code 516 is 0x204 but has a text of its own.
  const struct {
    int code;
    const char *text;
  } cases[] = {
      {0, "not an error"},
      {5, "database is locked"},
      {261, "database is locked"},
      {516, "abort due to ROLLBACK"},
      {21, "bad parameter or other API misuse"},
      {100, "another row available"},
      {101, "no more rows available"},
      {255, "unknown error"},
      {9999, "locking protocol"},  // SQLite reads only the low byte: 15
  };
  for (const auto &c : cases) EXPECT_STREQ(sqh_errstr(c.code), c.text) << c.code;
}

class Exec : public Database {};

// Calls are counted from 1, so a stop_after of -1 never matches and the query runs to its end.
// Values gather over all rows, whereas names holds those of the latest row.
struct Rows {
  int calls = 0;
  int stop_after = -1;
  std::vector<std::vector<std::string>> values;
  std::vector<std::string> names;
};

// Copies each row into strings, because SQLite's pointers are good just for the duration of the
// call. An SQL NULL arrives as a null pointer, from which no string may be built, so it is
// recorded as "<null>".
int collect_rows(void *arg, int columns, char **values, char **names) {
  Rows *rows = static_cast<Rows *>(arg);
  ++rows->calls;
  rows->values.emplace_back();
  // Without the clearing, the names of each further row would pile up behind the earlier ones.
  rows->names.clear();
  for (int i = 0; i < columns; ++i) {
    rows->values.back().push_back(values[i] ? values[i] : "<null>");
    rows->names.push_back(names[i]);
  }
  // A result other than zero tells SQLite to abandon the query.
  return rows->calls == rows->stop_after ? 1 : 0;
}

TEST_F(Exec, RunsEveryStatementAndCountsChanges) {
  // The slot starts with a value other than null, so the check below proves that success writes
  // null into it.
  char *message = reinterpret_cast<char *>(1);
  EXPECT_EQ(sqh_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)",
                     nullptr, nullptr, &message),
            0);
  EXPECT_EQ(message, nullptr);
  // The change count covers the second INSERT alone, while the total counts both; CREATE TABLE
  // adds nothing to either.
  EXPECT_EQ(sqh_changes(db), 1);
  EXPECT_EQ(sqh_total_changes(db), 2);
  // The row number comes in a cell that belongs to the caller, so it is freed after reading.
  void *rowid = sqh_last_insert_rowid(db);
  EXPECT_EQ(read_int64(rowid), 2);
  free_cell(rowid);

  exec("UPDATE t SET a = a + 1");
  EXPECT_EQ(sqh_changes(db), 2);
  // Two inserted rows and two updated ones make 4.
  EXPECT_EQ(sqh_total_changes(db), 4);
}

TEST_F(Exec, CallbackGetsEachRowAsText) {
  Rows rows;
  // Both queries in the text report to the same callback, one row each. A column without an alias
  // is named after its expression, hence the name "2.5".
  ASSERT_EQ(sqh_exec(db, "SELECT 1, NULL; SELECT 'x' AS name, 2.5", collect_rows, &rows, nullptr),
            0);
  ASSERT_EQ(rows.calls, 2);
  EXPECT_EQ(rows.values[0], (std::vector<std::string>{"1", "<null>"}));
  EXPECT_EQ(rows.values[1], (std::vector<std::string>{"x", "2.5"}));
  EXPECT_EQ(rows.names, (std::vector<std::string>{"name", "2.5"}));
}

TEST_F(Exec, CallbackThatStopsAbortsTheQuery) {
  Rows rows;
  // The callback asks to stop on its first row, so the second is not delivered and the call
  // reports an abort.
  rows.stop_after = 1;
  char *message = nullptr;
  EXPECT_EQ(sqh_exec(db, "SELECT 1 UNION ALL SELECT 2", collect_rows, &rows, &message), SQH_ABORT);
  EXPECT_EQ(rows.calls, 1);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "query aborted");  // SQLite 3.46.1's text
  free_message(message);
}

TEST_F(Exec, SqlErrorsComeBackWithTheirMessage) {
  char *message = nullptr;
  EXPECT_EQ(sqh_exec(db, "SELEC 1", nullptr, nullptr, &message), SQH_ERROR);
  ASSERT_NE(message, nullptr);
  EXPECT_NE(std::string(message).find("SELEC"), std::string::npos) << message;
  free_message(message);

  // The earlier message was freed first, as this call overwrites the slot and the old pointer
  // would be lost.
  EXPECT_EQ(sqh_exec(db, "SELECT * FROM missing", nullptr, nullptr, &message), SQH_ERROR);
  EXPECT_STREQ(message, "no such table: missing");
  EXPECT_STREQ(sqh_errmsg(db), "no such table: missing");
  EXPECT_EQ(sqh_errcode(db), SQH_ERROR);
  free_message(message);

  // The first failing statement stops the rest.
  EXPECT_EQ(sqh_exec(db, "CREATE TABLE a(x); SELECT * FROM missing; CREATE TABLE b(x)", nullptr,
                     nullptr, nullptr),
            1);
  Rows rows;
  // A plain query still runs after the failure, so the error has not stuck to the connection.
  exec("SELECT 1");
  ASSERT_EQ(
      sqh_exec(db, "SELECT name FROM sqlite_schema ORDER BY name", collect_rows, &rows, nullptr),
      0);
  ASSERT_EQ(rows.calls, 1);
  // Outside a transaction each statement commits by itself. Table a therefore survives the later
  // error, and b was not reached.
  EXPECT_EQ(rows.values[0][0], "a");
}

TEST_F(Exec, NullHandleAndNullText) {
  // This address is just compared, not followed. It shows that a call without a connection is
  // turned down before the message slot is written.
  char *message = reinterpret_cast<char *>(0x1234);
  EXPECT_EQ(sqh_exec(nullptr, "SELECT 1", nullptr, nullptr, &message), SQH_MISUSE);
  EXPECT_EQ(message, reinterpret_cast<char *>(0x1234)) << "the message slot was touched";
  Rows rows;
  // Null text counts as empty: the call succeeds and the callback does not run.
  EXPECT_EQ(sqh_exec(db, nullptr, collect_rows, &rows, nullptr), 0);
  EXPECT_EQ(rows.calls, 0);
}

TEST_F(Exec, AutocommitFollowsTransactions) {
  // Any value other than zero means autocommit, so the test does not insist on 1.
  EXPECT_NE(sqh_get_autocommit(db), 0);
  exec("BEGIN");
  EXPECT_EQ(sqh_get_autocommit(db), 0);
  exec("COMMIT");
  EXPECT_NE(sqh_get_autocommit(db), 0);
}

TEST_F(Exec, ExtendedResultCodes) {
  exec("CREATE TABLE u(a UNIQUE); INSERT INTO u VALUES(1)");
  // By default the call returns the primary code, while the connection remembers the finer one:
  // 2067 is 8 * 256 + 19, and its low byte 19 is the primary code.
  EXPECT_EQ(sqh_exec(db, "INSERT INTO u VALUES(1)", nullptr, nullptr, nullptr), SQH_CONSTRAINT);
  EXPECT_EQ(sqh_errcode(db), SQH_CONSTRAINT);
  EXPECT_EQ(sqh_extended_errcode(db), SQH_CONSTRAINT_UNIQUE);  // SQLITE_CONSTRAINT_UNIQUE
  // Once this is on, the calls themselves return the full code; turning it off brings back the
  // primary one.
  EXPECT_EQ(sqh_extended_result_codes(db, 1), 0);
  EXPECT_EQ(sqh_exec(db, "INSERT INTO u VALUES(1)", nullptr, nullptr, nullptr),
            SQH_CONSTRAINT_UNIQUE);
  EXPECT_EQ(sqh_extended_result_codes(db, 0), 0);
  EXPECT_EQ(sqh_exec(db, "INSERT INTO u VALUES(1)", nullptr, nullptr, nullptr), SQH_CONSTRAINT);
}

TEST_F(Exec, LastInsertRowidCellsHoldSixtyFourBits) {
  // The row number is 2^32 + 2, so a result cut to 32 bits would read as 2.
  exec("CREATE TABLE t(a); INSERT INTO t(rowid, a) VALUES(4294967298, 1)");
  // Each call makes a cell of its own, so both must be freed and neither is overwritten by the
  // other.
  void *first = sqh_last_insert_rowid(db);
  void *second = sqh_last_insert_rowid(db);
  EXPECT_NE(first, second);
  EXPECT_EQ(read_int64(first), 4294967298);
  EXPECT_EQ(read_int64(second), 4294967298);
  free_cell(first);
  free_cell(second);
}

// Takes a row, ignores it and returns 0 so that the query goes on. It does no waiting itself; the
// timeout on the connection does that.
int wait_forever(void *, int, char **, char **) { return 0; }

TEST(BusyTimeout, WaitsForALockThenGivesUp) {
  const std::string path = scratch_path("busy.db");
  handle writer = nullptr, reader = nullptr;
  ASSERT_EQ(sqh_open(path.c_str(), &writer), 0);
  ASSERT_EQ(sqh_open(path.c_str(), &reader), 0);
  // The transaction is left open on purpose: its exclusive lock keeps the second connection from
  // reading until the COMMIT.
  ASSERT_EQ(sqh_exec(writer, "CREATE TABLE t(a); BEGIN EXCLUSIVE; INSERT INTO t VALUES(1)", nullptr,
                     nullptr, nullptr),
            0);
  // Both connections are used from this one thread, so the writer cannot commit during the 50
  // milliseconds and the wait has to run out.
  EXPECT_EQ(sqh_busy_timeout(reader, 50), 0);
  EXPECT_EQ(sqh_exec(reader, "SELECT * FROM t", wait_forever, nullptr, nullptr), SQH_BUSY);
  // Zero and negative timeouts both turn waiting off, so the next read fails without a delay.
  EXPECT_EQ(sqh_busy_timeout(reader, 0), 0);
  EXPECT_EQ(sqh_busy_timeout(reader, -1), 0);
  EXPECT_EQ(sqh_exec(reader, "SELECT * FROM t", wait_forever, nullptr, nullptr), SQH_BUSY);
  EXPECT_EQ(sqh_exec(writer, "COMMIT", nullptr, nullptr, nullptr), 0);
  // The same read succeeds after the COMMIT, which shows that the lock was the sole obstacle.
  EXPECT_EQ(sqh_exec(reader, "SELECT * FROM t", wait_forever, nullptr, nullptr), 0);
  EXPECT_EQ(sqh_close(reader), 0);
  EXPECT_EQ(sqh_close(writer), 0);
}

struct Spin {
  int rows = 0;
};

// Returning 0 matters here: the callback must not end the query, or the interrupt would not be
// what stops it.
int count_row(void *arg, int, char **, char **) {
  ++static_cast<Spin *>(arg)->rows;
  return 0;
}

TEST_F(Exec, InterruptFromAnotherThreadStopsALongQuery) {
  Spin spin;
  // No SQLite result is -1, so that value means the query has not returned. It is atomic because
  // the worker writes it while this thread polls it.
  std::atomic<int> rc{-1};
  // The lambda holds references to rc and spin, so both must outlive the thread; the join below
  // ensures that.
  std::thread worker([&] {
    rc = sqh_exec(db,
                  "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                  "SELECT x FROM c",
                  count_row, &spin, nullptr);
  });
  // The recursive query never ends by itself; interrupt until it has.
  while (rc == -1) {
    // One call might be lost: an interrupt that comes before the statement starts is cleared when
    // it begins. Repeating it makes sure that one lands while the query runs.
    sqh_interrupt(db);
    std::this_thread::yield();
  }
  // The error on the connection is read after the join, so no other thread is still using the
  // handle.
  worker.join();
  EXPECT_EQ(rc.load(), 9);  // SQLITE_INTERRUPT
  EXPECT_EQ(sqh_errcode(db), SQH_INTERRUPT);
  EXPECT_STREQ(sqh_errmsg(db), "interrupted");
}

}  // namespace
