// Preparing with flags and looking into statements: their SQL with the bound
// values, normalized, as EXPLAIN, their scan counters, the origin of their
// columns, where an error was found; and whole-result tables.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

// The value of SQLITE_TRANSIENT, with which SQLite copies bound text before the bind call returns,
// so a string literal or temporary need not outlive the statement.
void *const kTransient = reinterpret_cast<void *>(intptr_t{-1});

// Bits of the flags word of sqh_prepare_v3, combined with |.
constexpr unsigned PERSISTENT = 1, NORMALIZE = 2, NO_VTAB = 4;

// The expanded SQL as text, its block released the documented way.
std::string expanded(handle stmt) {
  // A null result becomes "(none)", because building a std::string from a null pointer is
  // undefined. The text is copied before its block is released.
  char *sql = sqh_expanded_sql(stmt);
  if (sql == nullptr) return "(none)";
  std::string text = sql;
  sqh_free(sql);
  return text;
}

class Prepare3 : public Database {};

// The final 0 leaves SQLite's high-water mark as it is. Both counters start at -1, so a call that
// stores nothing cannot pass for a count of zero.
int lookaside_in_use(handle db) {
  int current = -1, highest = -1;
  EXPECT_EQ(sqh_db_status(db, 0, &current, &highest, 0), 0);  // LOOKASIDE_USED
  return current;
}

// Compares the lookaside slots in use before and after each prepare. The idle count is read once
// the table exists, so that creating it does not distort the difference.
TEST_F(Prepare3, PersistentStatementsKeepOutOfTheLookaside) {
  exec("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2)");
  const char sql[] = "SELECT a + b, b * 2 FROM t WHERE a > 0 ORDER BY b";
  const int idle = lookaside_in_use(db);
  handle once = nullptr, kept = nullptr;
  ASSERT_EQ(sqh_prepare_v3(db, sql, -1, 0, &once, nullptr), 0);
  const int with_once = lookaside_in_use(db);
  EXPECT_GT(with_once, idle);
  ASSERT_EQ(sqh_prepare_v3(db, sql, -1, PERSISTENT, &kept, nullptr), 0);
  // The first statement is still open and holds its slots, so an unchanged count means the
  // persistent one added none.
  EXPECT_EQ(lookaside_in_use(db), with_once);
  for (handle stmt : {once, kept}) {
    ASSERT_EQ(sqh_step(stmt), SQH_ROW);
    EXPECT_STREQ(sqh_column_text(stmt, 0), "3");
    EXPECT_EQ(sqh_finalize(stmt), 0);
  }
}

TEST_F(Prepare3, FlagsAndTail) {
  const char sql[] = "SELECT 1; SELECT 2";
  handle stmt = nullptr;
  const char *tail = nullptr;
  ASSERT_EQ(sqh_prepare_v3(db, sql, -1, PERSISTENT | NORMALIZE, &stmt, &tail), 0);
  // "SELECT 1;" takes bytes 0 to 8, so the tail starts at byte 9, the space before the second
  // SELECT.
  EXPECT_EQ(tail, sql + 9);
  EXPECT_EQ(sqh_finalize(stmt), 0);

  // The flags word reaches SQLite whole: NO_VTAB refuses a table-valued function.
  ASSERT_EQ(sqh_prepare_v3(db, "SELECT * FROM pragma_page_size", -1, 0, &stmt, nullptr), 0);
  EXPECT_EQ(sqh_finalize(stmt), 0);
  // A non-null filler that is never dereferenced: only a failed prepare that writes null itself
  // can satisfy the check below.
  stmt = reinterpret_cast<handle>(1);
  EXPECT_EQ(sqh_prepare_v3(db, "SELECT * FROM pragma_page_size", -1, NO_VTAB, &stmt, nullptr),
            SQH_ERROR);
  EXPECT_EQ(stmt, nullptr);
}

class Inspection : public Database {};

TEST_F(Inspection, ExpandedSqlShowsBoundValues) {
  handle stmt = prepare("SELECT ?1, ?2, ?3, ?4, :name");
  EXPECT_EQ(expanded(stmt), "SELECT NULL, NULL, NULL, NULL, NULL");
  // The smallest 64-bit integer. It is written as a subtraction because 9223372036854775808
  // without its sign does not fit the signed type.
  const value_cell big = value_cell::of_int64(-9223372036854775807 - 1);
  // 2 to the power 40 is 1099511627776, whose low 32 bits are all zero; a value cut to 32 bits
  // would show up as 0.
  const value_cell beyond_32_bits = value_cell::of_int64(int64_t{1} << 40);
  const value_cell half = value_cell::of_double(0.5);
  ASSERT_EQ(sqh_bind_int64(stmt, 1, big.address()), 0);
  ASSERT_EQ(sqh_bind_int64(stmt, 2, beyond_32_bits.address()), 0);
  ASSERT_EQ(sqh_bind_text(stmt, 3, "it's \"quoted\"", -1, kTransient), 0);
  ASSERT_EQ(sqh_bind_double(stmt, 4, half.address()), 0);
  // :name gets index 5, one above the highest numbered parameter before it.
  ASSERT_EQ(sqh_bind_text(stmt, 5, "a\nb", -1, kTransient), 0);
  EXPECT_EQ(expanded(stmt),
            "SELECT -9223372036854775808, 1099511627776, 'it''s \"quoted\"', 0.5, 'a\nb'");
  EXPECT_EQ(sqh_expanded_sql(nullptr), nullptr);
}

TEST_F(Inspection, NormalizedSqlHidesLiterals) {
  exec("CREATE TABLE t(a, b)");
  handle stmt = prepare("select a from t where b = 5 and a = 'x'");
  // The number and the string both become ?, keywords are put in upper case, spaces that are not
  // needed go, and a semicolon is added.
  EXPECT_STREQ(sqh_normalized_sql(stmt), "SELECT a FROM t WHERE b=?AND a=?;");
}

TEST_F(Inspection, ExplainModes) {
  exec("CREATE TABLE t(a)");
  EXPECT_EQ(sqh_stmt_isexplain(prepare("SELECT a FROM t")), 0);
  EXPECT_EQ(sqh_stmt_isexplain(prepare("EXPLAIN SELECT a FROM t")), 1);
  EXPECT_EQ(sqh_stmt_isexplain(prepare("EXPLAIN QUERY PLAN SELECT a FROM t")), 2);

  handle stmt = prepare("SELECT a FROM t");
  // Switches a statement that is already prepared, without a new handle. Its column count changes
  // with the mode: four for the query plan, one for the query itself.
  ASSERT_EQ(sqh_stmt_explain(stmt, 2), 0);
  EXPECT_EQ(sqh_stmt_isexplain(stmt), 2);
  EXPECT_EQ(sqh_column_count(stmt), 4);  // id, parent, notused, detail
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 3), "SCAN t");
  // The reset has to come first: SQLite answers SQLITE_BUSY when the mode of a statement is
  // changed in the middle of a run.
  ASSERT_EQ(sqh_reset(stmt), 0);
  ASSERT_EQ(sqh_stmt_explain(stmt, 0), 0);
  EXPECT_EQ(sqh_column_count(stmt), 1);
  EXPECT_EQ(sqh_stmt_explain(stmt, 3), SQH_ERROR);  // no such mode
}

// The operation decides what SQLite writes to the slot: a 64-bit integer for NLOOP and NVISIT, a
// double for EST, a text pointer for NAME and EXPLAIN, and an int for SELECTID.
constexpr int NLOOP = 0, NVISIT = 1, EST = 2, NAME = 3, EXPLAIN = 4, SELECTID = 5;

TEST_F(Inspection, ScanStatusThroughTheEightByteSlot) {
  // Has to precede the prepare below, since a statement collects counters only if the setting was
  // on when it was prepared.
  ASSERT_EQ(sqh_db_config_stmt_scanstatus(db, 1, nullptr), 0);
  // The recursion adds i + 1 while i is below 10, so the table holds the rows 1 to 10.
  exec(
      "CREATE TABLE t(a);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)"
      " INSERT INTO t SELECT i FROM n");
  handle stmt = prepare("SELECT a FROM t");
  // Runs to the end so that the counters cover the whole scan: one loop started, ten rows visited.
  while (sqh_step(stmt) == SQH_ROW) {
  }
  alignas(8) unsigned char slot[8];
  // Refills the slot before each read, so that bytes SQLite leaves alone still show 0xA5 and no
  // value can linger from the previous read. The index picks the loop; this statement has only
  // loop 0.
  auto read = [&](int op, int index = 0) {
    std::memset(slot, 0xA5, sizeof slot);
    return sqh_stmt_scanstatus_v2(stmt, index, op, 0, slot);
  };
  ASSERT_EQ(read(NLOOP), 0);
  EXPECT_EQ(read_int64(slot), 1);
  ASSERT_EQ(read(NVISIT), 0);
  EXPECT_EQ(read_int64(slot), 10);
  ASSERT_EQ(read(EST), 0);
  const double estimate = read_double(slot);
  // The estimate is the planner's guess, so only its sign is checked here; its value is kept for
  // the float forms further down.
  EXPECT_GT(estimate, 0.0);
  ASSERT_EQ(read(NAME), 0);
  const char *name;
  // The slot holds a pointer to the text, not the text. Copying the bytes avoids reading the
  // character array through a pointer of another type.
  std::memcpy(&name, slot, sizeof name);
  EXPECT_STREQ(name, "t");
  ASSERT_EQ(read(EXPLAIN), 0);
  std::memcpy(&name, slot, sizeof name);
  EXPECT_STREQ(name, "SCAN t");
  ASSERT_EQ(read(SELECTID), 0);
  EXPECT_EQ(word(slot, 1), 0xA5A5A5A5u);  // an int fills only the first 4 bytes

  // A loop that does not exist: nothing is stored.
  EXPECT_EQ(read(NLOOP, 1), 1);
  EXPECT_EQ(word(slot, 0), 0xA5A5A5A5u);
  EXPECT_EQ(word(slot, 1), 0xA5A5A5A5u);

  // The legacy form reads the same; the float forms narrow only the estimate.
  ASSERT_EQ(sqh_stmt_scanstatus(stmt, 0, NVISIT, slot), 0);
  EXPECT_EQ(read_int64(slot), 10);
  // Offset 1 leaves bytes 1 to 4 for the float and 5 to 8 as a guard. A full double would spill
  // into byte 5, which must still be 0xA5.
  unsigned char unaligned[9];
  std::memset(unaligned, 0xA5, sizeof unaligned);
  ASSERT_EQ(sqh_stmt_scanstatus_f(stmt, 0, EST, unaligned + 1), 0);
  float narrowed;
  std::memcpy(&narrowed, unaligned + 1, 4);
  EXPECT_EQ(narrowed, static_cast<float>(estimate));
  EXPECT_EQ(unaligned[5], 0xA5);
  ASSERT_EQ(sqh_stmt_scanstatus_v2_f(stmt, 0, EST, 0, unaligned + 1), 0);
  std::memcpy(&narrowed, unaligned + 1, 4);
  EXPECT_EQ(narrowed, static_cast<float>(estimate));
  // Any operation other than the estimate keeps its full width, so this one needs the eight-byte
  // slot again.
  ASSERT_EQ(sqh_stmt_scanstatus_v2_f(stmt, 0, NVISIT, 0, slot), 0);
  EXPECT_EQ(read_int64(slot), 10);
  EXPECT_EQ(sqh_stmt_scanstatus_v2_f(stmt, 5, EST, 0, unaligned + 1), SQH_ERROR);
  // Without a slot SQLite refuses, in either form.
  EXPECT_EQ(sqh_stmt_scanstatus_v2(stmt, 0, EST, 0, nullptr), SQH_ERROR);
  EXPECT_EQ(sqh_stmt_scanstatus_v2_f(stmt, 0, EST, 0, nullptr), SQH_ERROR);

  // Clears the counters without running the statement, so the ten visits read before become 0.
  sqh_stmt_scanstatus_reset(stmt);
  ASSERT_EQ(read(NVISIT), 0);
  EXPECT_EQ(read_int64(slot), 0);
}

// A connection starts without scan statistics, however it was opened (they
// cost two clock reads per opcode of every statement); a host that wants them
// turns them on, and statements prepared after that report.
TEST(ScanStatistics, OffUntilTheHostTurnsThemOn) {
  const char16_t memory16[] = u":memory:";
  // One entry for each way to open a connection. The flags 0x06 are SQLITE_OPEN_READWRITE (2) plus
  // SQLITE_OPEN_CREATE (4).
  const struct {
    const char *how;
    std::function<int(handle *)> open;
  } openers[] = {
      {"sqh_open", [](handle *db) { return sqh_open(":memory:", db); }},
      {"sqh_open_v2", [](handle *db) { return sqh_open_v2(":memory:", db, 0x06, nullptr); }},
      {"sqh_open16", [&](handle *db) { return sqh_open16(memory16, db); }},
  };
  for (const auto &opener : openers) {
    SCOPED_TRACE(opener.how);
    handle db = nullptr;
    ASSERT_EQ(opener.open(&db), 0);
    ASSERT_EQ(sqh_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES(1), (2), (3)", nullptr, nullptr,
                       nullptr),
              0);
    int state = -1;
    // A negative setting changes nothing and only reports the current state through the pointer.
    ASSERT_EQ(sqh_db_config_stmt_scanstatus(db, -1, &state), 0);
    EXPECT_EQ(state, 0);
    alignas(8) unsigned char slot[8];
    // Runs the statement to its end and returns the status code of the read; the count itself is
    // left in slot, which keeps its filler if nothing is stored.
    auto visits = [&](handle stmt) {
      while (sqh_step(stmt) == SQH_ROW) {
      }
      std::memset(slot, 0xA5, sizeof slot);
      return sqh_stmt_scanstatus_v2(stmt, 0, NVISIT, 0, slot);
    };
    // The same SQL is prepared three times, because each statement follows the setting in force
    // when it was prepared, not the one at the time it runs.
    handle before = nullptr, after = nullptr, off_again = nullptr;
    ASSERT_EQ(sqh_prepare_v2(db, "SELECT a FROM t", -1, &before, nullptr), 0);
    EXPECT_EQ(visits(before), SQH_ERROR);  // nothing collected: no loop to report
    EXPECT_EQ(word(slot, 0), 0xA5A5A5A5u);

    ASSERT_EQ(sqh_db_config_stmt_scanstatus(db, 1, &state), 0);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(sqh_prepare_v2(db, "SELECT a FROM t", -1, &after, nullptr), 0);
    ASSERT_EQ(visits(after), 0);
    EXPECT_EQ(read_int64(slot), 3);

    ASSERT_EQ(sqh_db_config_stmt_scanstatus(db, 0, &state), 0);
    EXPECT_EQ(state, 0);
    ASSERT_EQ(sqh_prepare_v2(db, "SELECT a FROM t", -1, &off_again, nullptr), 0);
    EXPECT_EQ(visits(off_again), SQH_ERROR);
    // Statements go before their connection, since sqlite3_close answers SQLITE_BUSY while one is
    // still open.
    for (handle stmt : {before, after, off_again}) sqh_finalize(stmt);
    EXPECT_EQ(sqh_close(db), 0);
  }
}

TEST_F(Inspection, ColumnOrigins) {
  exec(
      "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
      "CREATE TEMP TABLE tt(x);"
      "CREATE VIEW v AS SELECT name AS label FROM t");
  handle stmt = prepare(
      "SELECT t.name AS shown, id, 1 + 1, v.label, tt.x, t.rowid"
      " FROM t, v, tt");
  // One entry per result column. An expression such as 1 + 1 has no origin, a view's column leads
  // back to the table beneath it, and rowid reports id because an INTEGER PRIMARY KEY is an alias
  // for it.
  const struct {
    const char *database, *table, *origin;
  } expected[] = {
      {"main", "t", "name"}, {"main", "t", "id"}, {nullptr, nullptr, nullptr},
      {"main", "t", "name"}, {"temp", "tt", "x"}, {"main", "t", "id"},
  };
  for (int i = 0; i < 6; ++i) {
    auto same = [&](const char *got, const char *want) {
      if (want == nullptr) EXPECT_EQ(got, nullptr) << i;
      else EXPECT_STREQ(got, want) << i;
    };
    same(sqh_column_database_name(stmt, i), expected[i].database);
    same(sqh_column_table_name(stmt, i), expected[i].table);
    same(sqh_column_origin_name(stmt, i), expected[i].origin);
  }
  // The six columns have the indexes 0 to 5, so 6 is the first one out of range and gives null.
  EXPECT_EQ(sqh_column_table_name(stmt, 6), nullptr);
  EXPECT_EQ(sqh_column_origin_name(nullptr, 0), nullptr);
}

TEST_F(Inspection, ErrorOffsetPointsAtTheFault) {
  exec("CREATE TABLE t(a)");
  handle stmt = nullptr;
  const char sql[] = "SELECT a FROM t WHERE nosuch = 1";
  EXPECT_EQ(sqh_prepare_v2(db, sql, -1, &stmt, nullptr), SQH_ERROR);
  // A byte offset into the SQL text, here 22, the length of "SELECT a FROM t WHERE ".
  EXPECT_EQ(sqh_error_offset(db), static_cast<int>(std::strstr(sql, "nosuch") - sql));
  // A statement that succeeds clears the recorded position, and -1 means there is none.
  exec("SELECT a FROM t");
  EXPECT_EQ(sqh_error_offset(db), -1);
}

TEST_F(Inspection, ZeroblobLengthCellReachesSqliteWhole) {
  // ?1 appears twice but is a single parameter, which is why index 2 is out of range below.
  handle stmt = prepare("SELECT length(?1), typeof(?1)");
  const value_cell ten = value_cell::of_int64(10);
  ASSERT_EQ(sqh_bind_zeroblob64(stmt, 1, ten.address()), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "10");
  EXPECT_STREQ(sqh_column_text(stmt, 1), "blob");
  ASSERT_EQ(sqh_reset(stmt), 0);
  // 4294967306: its low 32 bits are exactly 10, so a length cut to 32 bits would be accepted,
  // while the whole value exceeds SQLite's length limit.
  const value_cell high_word = value_cell::of_int64((int64_t{1} << 32) + 10);
  EXPECT_EQ(sqh_bind_zeroblob64(stmt, 1, high_word.address()), SQH_TOOBIG);  // SQLITE_TOOBIG
  EXPECT_EQ(sqh_bind_zeroblob64(stmt, 2, ten.address()), SQH_RANGE);         // SQLITE_RANGE
}

TEST_F(Inspection, GetTableGivesNamesThenValues) {
  exec("CREATE TABLE t(id, name); INSERT INTO t VALUES(1, 'one'), (2, NULL)");
  char **table = nullptr;
  int rows = -1, columns = -1;
  // A non-null filler, to show that a successful call sets the message to null.
  char *message = reinterpret_cast<char *>(1);
  ASSERT_EQ(
      sqh_get_table(db, "SELECT id, name FROM t ORDER BY id", &table, &rows, &columns, &message),
      0);
  EXPECT_EQ(message, nullptr);
  // These two stop the test on a mismatch, because the loop below reads (2 + 1) * 2 = 6 entries
  // and would run past a smaller table.
  ASSERT_EQ(rows, 2);
  ASSERT_EQ(columns, 2);
  // The array is flat, with the column names as its first row. Row r, column c is at (r + 1) *
  // columns + c, and an SQL NULL is a null pointer.
  const char *expected[] = {"id", "name", "1", "one", "2", nullptr};
  for (int i = 0; i < 6; ++i) {
    if (expected[i] == nullptr) EXPECT_EQ(table[i], nullptr) << i;
    else EXPECT_STREQ(table[i], expected[i]) << i;
  }
  sqh_free_table(table);

  table = nullptr;
  EXPECT_EQ(sqh_get_table(db, "SELECT nosuch FROM t", &table, &rows, &columns, &message),
            SQH_ERROR);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "no such column: nosuch");
  // The message is a block of its own, apart from the table, and is released separately. The table
  // is null after a failure, which sqh_free_table accepts.
  sqh_free(message);
  sqh_free_table(table);
}

}  // namespace
