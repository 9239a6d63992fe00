// Connection settings, status, metadata, file controls, statement walks,
// the connection mutex and WAL checkpoints, as a host sees them.
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

constexpr int SQLITE_OPEN_READONLY = 1;

// A connection to a fresh database file.
class FileDatabase : public Database {
 protected:
  // The counter lives as long as the process and is shared by the fixtures derived from this one,
  // so each test in a run opens a file name of its own. This opens db itself and does not go
  // through Database::SetUp. A failed open is a fatal assertion, and GoogleTest then skips the
  // test body.
  void SetUp() override {
    static int serial = 0;
    path = scratch_path("settings-" + std::to_string(++serial) + ".db");
    ASSERT_EQ(sqh_open(path.c_str(), &db), 0);
  }
  // Kept so that a test can open a second connection to the same file, or compare the tail of the
  // name SQLite reports.
  std::string path;
};

// Null text never matches. The length test has to come first: with a suffix longer than the text,
// the unsigned subtraction would wrap and compare would throw. An empty suffix matches every
// non-null text, so a caller that means "exactly empty" needs a further check.
bool ends_with(const char *text, const std::string &suffix) {
  if (text == nullptr) return false;
  const std::string s = text;
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// ---- Limits --------------------------------------------------------------

class Limits : public Database {};

constexpr int SQLITE_LIMIT_LENGTH = 0;
constexpr int SQLITE_LIMIT_WORKER_THREADS = 11;

// Each call returns the value in force before it, and a negative new value only reads. The tests
// therefore see the effect of a change one call later: setting 50 still answers 1000000000, and
// the read after it answers 50.
TEST_F(Limits, ReadSetAndClamp) {
  EXPECT_EQ(sqh_limit(db, SQLITE_LIMIT_LENGTH, -1), 1000000000);
  EXPECT_EQ(sqh_limit(db, SQLITE_LIMIT_LENGTH, 50), 1000000000);
  EXPECT_EQ(sqh_limit(db, SQLITE_LIMIT_LENGTH, -1), 50);
  // The limit is SQLite's: a longer value is refused.
  EXPECT_EQ(sqh_exec(db, "SELECT zeroblob(51)", nullptr, nullptr, nullptr),
            SQH_TOOBIG);  // SQLITE_TOOBIG
  // Exactly at the limit is still allowed: 50 bytes pass where 51 were refused.
  exec("SELECT zeroblob(50)");

  // Above the compile-time bound: lowered to it.
  sqh_limit(db, SQLITE_LIMIT_LENGTH, 2000000000);
  EXPECT_EQ(sqh_limit(db, SQLITE_LIMIT_LENGTH, -1), 1000000000);

  // The default is 0. Setting 100 answers that old 0, and the call that sets 0 again answers 8,
  // which shows that 100 had been lowered to the bound of 8.
  EXPECT_EQ(sqh_limit(db, SQLITE_LIMIT_WORKER_THREADS, -1), 0);
  EXPECT_EQ(sqh_limit(db, SQLITE_LIMIT_WORKER_THREADS, 100), 0);
  EXPECT_EQ(sqh_limit(db, SQLITE_LIMIT_WORKER_THREADS, 0), 8);
}

// The list holds the nearest value on either side of the valid range 0 to 12, one far above it,
// and the smallest int. That last one is written as a subtraction because 2147483648 does not fit
// an int.
TEST_F(Limits, CategoriesOutsideTheRangeAnswerMinusOne) {
  // 12 is SQLITE_LIMIT_PARSER_DEPTH since SQLite 3.53.
  for (int category : {-1, 13, 1000, -2147483647 - 1}) {
    EXPECT_EQ(sqh_limit(db, category, -1), -1) << category;
    // Offering a new value gets the same -1 as asking, so a caller cannot mistake the answer for
    // an old limit.
    EXPECT_EQ(sqh_limit(db, category, 5), -1) << category;
  }
}

// ---- Fixed-option configuration --------------------------------------------

class DbConfig : public Database {};

// The steps depend on their order, since each one starts from the state the previous one left.
// Negative values only ask, zero turns the switch off and any positive value turns it on: 7 is
// reported back as 1, and -5 after an off reports 0.
TEST_F(DbConfig, SwitchesStoreTheResultingStateOrSkipTheSlot) {
  const struct {
    const decltype(sqh_db_config_enable_fkey) &entry;
    int onoff;
    int state;
  } steps[] = {
      {sqh_db_config_enable_fkey, -1, 0},  // asks only: off by default
      {sqh_db_config_enable_fkey, 1, 1},     {sqh_db_config_enable_fkey, -1, 1},
      {sqh_db_config_enable_fkey, 7, 1},     {sqh_db_config_enable_fkey, 0, 0},
      {sqh_db_config_enable_trigger, -1, 1},  // on by default
      {sqh_db_config_enable_trigger, 0, 0},  {sqh_db_config_enable_trigger, -5, 0},
      {sqh_db_config_enable_trigger, 1, 1},
  };
  for (const auto &s : steps) {
    // A pattern that is neither 0 nor 1, so a slot the call failed to write cannot pass for a
    // state.
    int state = 0x5A5A5A5A;
    EXPECT_EQ(s.entry(db, s.onoff, &state), 0) << s.onoff;
    EXPECT_EQ(state, s.state) << s.onoff;
  }
  // Without a slot: the switch still applies, nothing is stored.
  EXPECT_EQ(sqh_db_config_enable_fkey(db, 1, nullptr), 0);
  // The table left foreign keys off and triggers on. Both calls without a slot therefore flip
  // their switch, and the two questions below must answer 1 and 0, the opposite of what the loop
  // ended with.
  EXPECT_EQ(sqh_db_config_enable_trigger(db, 0, nullptr), 0);
  int state = -1;
  sqh_db_config_enable_fkey(db, -1, &state);
  EXPECT_EQ(state, 1);
  sqh_db_config_enable_trigger(db, -1, &state);
  EXPECT_EQ(state, 0);
}

TEST_F(DbConfig, SwitchesChangeWhatSqlDoes) {
  exec(
      "CREATE TABLE parent(id INTEGER PRIMARY KEY);"
      "CREATE TABLE child(p REFERENCES parent(id));"
      "CREATE TABLE log(n); CREATE TRIGGER t AFTER INSERT ON parent BEGIN INSERT INTO log "
      "VALUES(1); END");
  // Parent 9 does not exist, yet the row goes in. Turning enforcement on later does not recheck
  // rows already stored, so this orphan does not disturb the steps that follow.
  exec("INSERT INTO child VALUES(9)");  // no enforcement yet
  ASSERT_EQ(sqh_db_config_enable_fkey(db, 1, nullptr), 0);
  EXPECT_EQ(sqh_exec(db, "INSERT INTO child VALUES(10)", nullptr, nullptr, nullptr),
            SQH_CONSTRAINT);

  ASSERT_EQ(sqh_db_config_enable_trigger(db, 0, nullptr), 0);
  // The trigger is skipped, not postponed: the log stays at 0 here, and after the second insert it
  // holds 1 row, not 2.
  exec("INSERT INTO parent VALUES(1)");
  EXPECT_EQ(first_value(db, "SELECT count(*) FROM log"), "0");
  ASSERT_EQ(sqh_db_config_enable_trigger(db, 1, nullptr), 0);
  exec("INSERT INTO parent VALUES(2)");
  EXPECT_EQ(first_value(db, "SELECT count(*) FROM log"), "1");
}

constexpr int SQLITE_DBSTATUS_LOOKASIDE_USED = 0;

// The buffer is handed over straight after opening, because SQLite refuses to change the lookaside
// while any slot is handed out. The statement then takes slots from it, and both the counters and
// the buffer's bytes must show that.
TEST(Lookaside, HostBufferIsUsedWithTheGivenSlotSizeAndCount) {
  handle db = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  // Four slots of 128 bytes in host memory. Had size and count been swapped,
  // SQLite would have no usable slot (8 bytes is below its minimum).
  alignas(16) static unsigned char buffer[4 * 128];
  // Filled with a known byte so that any write by SQLite shows up in the scan below.
  std::memset(buffer, 0xA5, sizeof buffer);
  ASSERT_EQ(sqh_db_config_lookaside(db, buffer, 128, 4), 0);

  // The statement stays open through the checks on purpose: its own allocations keep slots in use,
  // which the refused reconfiguration further down relies on.
  handle stmt = nullptr;
  ASSERT_EQ(sqh_prepare_v2(db, "SELECT 1, 2, 3 UNION ALL SELECT 4, 5, 6", -1, &stmt, nullptr), 0);
  int used = -1, highest = -1;
  ASSERT_EQ(sqh_db_status(db, SQLITE_DBSTATUS_LOOKASIDE_USED, &used, &highest, 0), 0);
  EXPECT_GT(highest, 0);
  // The high-water mark cannot pass the four slots that exist. Requests beyond them, or larger
  // than 128 bytes, go to the ordinary allocator.
  EXPECT_LE(highest, 4);
  EXPECT_LE(used, highest);
  bool touched = false;
  for (unsigned char b : buffer) touched |= b != 0xA5;
  EXPECT_TRUE(touched) << "SQLite did not use the host's buffer";

  // While slots are in use the lookaside cannot be reconfigured.
  ASSERT_GT(used, 0);
  EXPECT_EQ(sqh_db_config_lookaside(db, nullptr, 64, 10), SQH_BUSY);  // SQLITE_BUSY
  EXPECT_EQ(sqh_finalize(stmt), 0);
  EXPECT_EQ(sqh_close(db), 0);  // before the buffer goes

  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  EXPECT_EQ(sqh_db_config_lookaside(db, nullptr, 128, 50), 0);  // SQLite allocates
  EXPECT_EQ(sqh_close(db), 0);
}

TEST_F(Limits, ParserDepthStopsDeeplyNestedSql) {
  // SQLITE_LIMIT_PARSER_DEPTH, new in SQLite 3.53: 2500 by default. The
  // parser's first stack entries are its own; the limit caps its growth.
  EXPECT_EQ(sqh_limit(db, SQH_LIMIT_PARSER_DEPTH, -1), 2500);
  // 200 nested parentheses lie well within the default of 2500 but beyond the lowered limit of
  // 120, while the ten levels tried later fit under both. The same text thus parses before the
  // change and fails after it.
  const std::string nested = "SELECT " + std::string(200, '(') + "1" + std::string(200, ')');
  EXPECT_EQ(first_value(db, nested.c_str()), "1");
  EXPECT_EQ(sqh_limit(db, SQH_LIMIT_PARSER_DEPTH, 120), 2500);
  EXPECT_EQ(sqh_limit(db, SQH_LIMIT_PARSER_DEPTH, -1), 120);
  EXPECT_EQ(first_value(db, "SELECT ((((((((((1))))))))))"), "1");
  handle stmt = nullptr;
  EXPECT_EQ(sqh_prepare_v2(db, nested.c_str(), -1, &stmt, nullptr), SQH_ERROR);
  // A failed prepare leaves no statement behind, so there is nothing to finalize.
  EXPECT_EQ(stmt, nullptr);
  EXPECT_STREQ(sqh_errmsg(db), "Recursion limit");
}

// ---- Status ------------------------------------------------------------------

class Status : public Database {};

constexpr int SQLITE_DBSTATUS_SCHEMA_USED = 2;
constexpr int SQLITE_DBSTATUS_CACHE_HIT = 7;
constexpr int SQLITE_DBSTATUS_CACHE_USED_SHARED = 11;

TEST_F(Status, ValidCodesFillBothSlots) {
  exec("CREATE TABLE t(a, b, c); CREATE INDEX i ON t(a)");
  // Both slots start at -7, a value these counters do not produce. The schema counter keeps no
  // high-water mark, so a 0 in the second slot proves that it was written and not skipped.
  int current = -7, highest = -7;
  ASSERT_EQ(sqh_db_status(db, SQLITE_DBSTATUS_SCHEMA_USED, &current, &highest, 0), 0);
  EXPECT_GT(current, 0);
  EXPECT_EQ(highest, 0);

  // Codes that SQLite 3.46.1 added after 10 are answered like the others.
  current = highest = -7;
  ASSERT_EQ(sqh_db_status(db, SQLITE_DBSTATUS_CACHE_USED_SHARED, &current, &highest, 0), 0);
  EXPECT_GE(current, 0);
  EXPECT_EQ(highest, 0);
}

TEST_F(Status, ResetFlagClearsTheCounter) {
  exec("CREATE TABLE t(a); INSERT INTO t VALUES(1)");
  // Repeated reads of the same table find their pages in the cache, which makes the hit counter
  // positive.
  for (int i = 0; i < 3; ++i) exec("SELECT * FROM t");
  int current = 0, highest = 0;
  // The reset flag acts after the value is read: this call still delivers the old count, and only
  // the next one sees 0. No SQL may run between the two calls, or new hits would be counted.
  ASSERT_EQ(sqh_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &current, &highest, 1), 0);
  EXPECT_GT(current, 0);
  ASSERT_EQ(sqh_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &current, &highest, 0), 0);
  EXPECT_EQ(current, 0);
}

TEST_F(Status, UnknownCodesAndMissingSlots) {
  // 13 is SQLITE_DBSTATUS_TEMPBUF_SPILL since SQLite 3.53.
  for (int code : {-1, 14, 1000}) {
    // A different pattern in each slot shows that an unknown code leaves both of them alone.
    int current = 0x11111111, highest = 0x22222222;
    EXPECT_EQ(sqh_db_status(db, code, &current, &highest, 0), SQH_ERROR) << code;
    EXPECT_EQ(current, 0x11111111) << code;
    EXPECT_EQ(highest, 0x22222222) << code;
  }
  // This build checks its arguments: a missing slot is misuse, not a crash.
  int current = 0;
  EXPECT_EQ(sqh_db_status(db, SQLITE_DBSTATUS_SCHEMA_USED, &current, nullptr, 0), SQH_MISUSE);
  EXPECT_EQ(sqh_db_status(db, SQLITE_DBSTATUS_SCHEMA_USED, nullptr, &current, 0), SQH_MISUSE);
}

// Asks for every code twice, first through the 32-bit entry and then through the 64-bit one, and
// compares. Neither call passes the reset flag and nothing runs in between, so both read the same
// counters.
TEST_F(Status, SixtyFourBitSlotsHoldWhatTheThirtyTwoBitOnesDo) {
  exec("CREATE TABLE t(a, b); CREATE INDEX i ON t(a); INSERT INTO t VALUES(1, 2)");
  exec("SELECT * FROM t; SELECT * FROM t");
  // 13 is SQLITE_DBSTATUS_TEMPBUF_SPILL, new in SQLite 3.53.
  for (int code = 0; code <= 13; ++code) {
    if (code == 4 || code == 5 || code == 6) continue;  // lookaside: this connection has none
    int current = -7, highest = -7;
    // Two 64-bit slots side by side, at offsets 0 and 8. With the fill byte in all 16 positions, a
    // call that wrote only 32 bits would leave the upper half dirty and read_int64 would not
    // match.
    alignas(8) unsigned char slots[16];
    std::memset(slots, 0xA5, sizeof slots);
    ASSERT_EQ(sqh_db_status(db, code, &current, &highest, 0), 0) << code;
    ASSERT_EQ(sqh_db_status64(db, code, slots, slots + 8, 0), 0) << code;
    EXPECT_EQ(read_int64(slots), current) << code;
    EXPECT_EQ(read_int64(slots + 8), highest) << code;
  }
  alignas(8) unsigned char slots[16];
  std::memset(slots, 0xA5, sizeof slots);
  for (int code : {-1, 14, 1000})
    EXPECT_EQ(sqh_db_status64(db, code, slots, slots + 8, 0), SQH_ERROR) << code;
  EXPECT_EQ(slots[0], 0xA5) << "an unknown code stores nothing";
  EXPECT_EQ(slots[8], 0xA5);
  EXPECT_EQ(sqh_db_status64(db, 1, slots, nullptr, 0), SQH_MISUSE);
  EXPECT_EQ(sqh_db_status64(db, 1, nullptr, slots, 0), SQH_MISUSE);
  EXPECT_EQ(sqh_db_status64(nullptr, 1, slots, slots + 8, 0), SQH_MISUSE);
}

TEST_F(Status, TempBufferSpillCountsBytesOfTempTablesOnDisk) {
  exec(
      "PRAGMA temp_store = FILE; PRAGMA temp.cache_size = 2;"
      "CREATE TEMP TABLE big(x);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
      "  INSERT INTO big SELECT randomblob(100) FROM n");
  alignas(8) unsigned char slots[16];
  // With the reset flag set, this call returns the count and then clears it for the second call.
  ASSERT_EQ(sqh_db_status64(db, SQH_DBSTATUS_TEMPBUF_SPILL, slots, slots + 8, 1), 0);
  EXPECT_GT(read_int64(slots), 100 * 1000);
  EXPECT_EQ(read_int64(slots + 8), 0);  // no high-water mark
  ASSERT_EQ(sqh_db_status64(db, SQH_DBSTATUS_TEMPBUF_SPILL, slots, slots + 8, 0), 0);
  EXPECT_EQ(read_int64(slots), 0) << "the reset flag cleared it";
}

TEST_F(Status, ReleaseMemoryAnswersOk) {
  exec("CREATE TABLE t(a); INSERT INTO t VALUES(randomblob(10000))");
  EXPECT_EQ(sqh_db_release_memory(db), 0);
  exec("SELECT * FROM t");
}

// ---- Database names ------------------------------------------------------------

class Names : public FileDatabase {};

// The temporary table brings the temp database into being, so its file name is the empty string
// here and not null. Null is the answer for a name that matches no database, and the empty name
// counts as such: only a null name stands for main.
TEST_F(Names, FilenameAndReadonlyForEachName) {
  const std::string aux = scratch_path("names-aux.db");
  exec(("ATTACH '" + aux + "' AS aux").c_str());
  exec("CREATE TEMP TABLE scratch(a)");
  // Only the last path component is compared, because SQLite reports a full path that may differ
  // from the one passed in. If there is no separator, npos + 1 wraps to 0 and the whole path is
  // kept.
  const std::string main_file = path.substr(path.find_last_of("/\\") + 1);
  const struct {
    const char *name;
    const char *file;  // how the file name ends; "" for none, 0 for no database
    int readonly;
  } cases[] = {
      {nullptr, main_file.c_str(), 0},  // main
      {"main", main_file.c_str(), 0},  {"MAIN", main_file.c_str(), 0},
      {"aux", "names-aux.db", 0},      {"temp", "", 0},
      {"nosuch", nullptr, -1},         {"", nullptr, -1},
  };
  for (const auto &c : cases) {
    const std::string label = c.name ? c.name : "(null)";
    const char *file = sqh_db_filename(db, c.name);
    if (c.file == nullptr) {
      EXPECT_EQ(file, nullptr) << label;
    } else {
      EXPECT_TRUE(ends_with(file, c.file)) << label << ": " << (file ? file : "(null)");
      // ends_with accepts any non-null text for an empty suffix, so "no file" needs this exact
      // comparison.
      if (*c.file == '\0') {
        EXPECT_STREQ(file, "") << label;
      }
    }
    EXPECT_EQ(sqh_db_readonly(db, c.name), c.readonly) << label;
  }
}

// The first two checks must run before anything on this connection uses temporary storage, since
// that would create the temp database and change both answers.
TEST_F(Names, TempBeforeUseAndReadOnlyConnections) {
  // Until the connection needs its temporary database, SQLite has none.
  EXPECT_EQ(sqh_db_filename(db, "temp"), nullptr);
  EXPECT_EQ(sqh_db_readonly(db, "temp"), -1);

  exec("CREATE TABLE t(a)");
  handle reader = nullptr;
  ASSERT_EQ(sqh_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), 0);
  EXPECT_EQ(sqh_db_readonly(reader, nullptr), 1);
  EXPECT_EQ(sqh_db_readonly(reader, "main"), 1);
  EXPECT_EQ(sqh_close(reader), 0);

  handle memory = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &memory), 0);
  // An in-memory database exists but has no file: its name is empty, not null, and it counts as
  // writable.
  EXPECT_STREQ(sqh_db_filename(memory, "main"), "");
  EXPECT_EQ(sqh_db_readonly(memory, "main"), 0);
  EXPECT_EQ(sqh_close(memory), 0);
}

// ---- Column metadata -------------------------------------------------------------

class Metadata : public Database {
 protected:
  // The schema gives each kind of answer a source: an alias for the rowid, a column with its own
  // collation, one without a declared type, a table with only an implicit rowid, a temporary table
  // and a view.
  void SetUp() override {
    Database::SetUp();
    exec(
        "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " name TEXT NOT NULL COLLATE NOCASE, v);"
        "CREATE TABLE u(a, b, PRIMARY KEY(a, b));"
        "CREATE TEMP TABLE tt(x VARCHAR(3));"
        "CREATE VIEW w AS SELECT 1");
  }
};

// A null database name searches all databases, and names match in any case. In t, rowid stands for
// id, so it reports id's autoincrement flag as well. In u no column stands for the rowid, so oid
// gets fixed answers. The primary key slot is a flag and not a position: b is second in its key
// and still gives 1.
TEST_F(Metadata, FiveSlotsPerColumn) {
  const struct {
    const char *database, *table, *column;
    const char *type, *collation;
    int not_null, primary_key, autoinc;
  } cases[] = {
      {"main", "t", "id", "INTEGER", "BINARY", 0, 1, 1},
      {nullptr, "t", "name", "TEXT", "NOCASE", 1, 0, 0},
      {nullptr, "T", "NAME", "TEXT", "NOCASE", 1, 0, 0},
      {nullptr, "t", "v", nullptr, "BINARY", 0, 0, 0},
      {nullptr, "t", "rowid", "INTEGER", "BINARY", 0, 1, 1},  // the INTEGER PRIMARY KEY
      {nullptr, "u", "b", nullptr, "BINARY", 0, 1, 0},
      {nullptr, "u", "oid", "INTEGER", "BINARY", 0, 1, 0},  // implicit rowid
      {"temp", "tt", "x", "VARCHAR(3)", "BINARY", 0, 0, 0},
      {nullptr, "tt", "x", "VARCHAR(3)", "BINARY", 0, 0, 0},
  };
  for (const auto &c : cases) {
    const std::string label = std::string(c.table) + "." + c.column;
    // Every slot starts with a value no row expects, so an expected null or 0 passes only if the
    // call stored it.
    const char *type = "x", *collation = "x";
    int not_null = -1, primary_key = -1, autoinc = -1;
    ASSERT_EQ(sqh_table_column_metadata(db, c.database, c.table, c.column, &type, &collation,
                                        &not_null, &primary_key, &autoinc),
              0)
        << label << ": " << sqh_errmsg(db);
    if (c.type == nullptr) {
      EXPECT_EQ(type, nullptr) << label;
    } else {
      EXPECT_STREQ(type, c.type) << label;
    }
    EXPECT_STREQ(collation, c.collation) << label;
    EXPECT_EQ(not_null, c.not_null) << label;
    EXPECT_EQ(primary_key, c.primary_key) << label;
    EXPECT_EQ(autoinc, c.autoinc) << label;
  }
}

TEST_F(Metadata, EverySlotMayBeSkipped) {
  EXPECT_EQ(sqh_table_column_metadata(db, nullptr, "t", "name", nullptr, nullptr, nullptr, nullptr,
                                      nullptr),
            0);
  // With a single slot given among the skipped ones, a mix-up in argument order would show up as a
  // wrong value.
  int not_null = -1;
  EXPECT_EQ(sqh_table_column_metadata(db, nullptr, "t", "name", nullptr, nullptr, &not_null,
                                      nullptr, nullptr),
            0);
  EXPECT_EQ(not_null, 1);
}

// A null column name only asks whether the table exists. On failure the slots are cleared rather
// than left alone. Naming a database also confines the search: t lives in main, so looking for it
// in temp fails even though the table exists.
TEST_F(Metadata, MissingTablesAndColumnsZeroTheSlots) {
  EXPECT_EQ(sqh_table_column_metadata(db, nullptr, "t", nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr),
            0);
  const struct {
    const char *database, *table, *column, *message;
  } cases[] = {
      {nullptr, "missing", nullptr, "no such table column: missing."},
      {nullptr, "t", "zz", "no such table column: t.zz"},
      {"temp", "t", "id", "no such table column: t.id"},
      {nullptr, "w", nullptr, "no such table column: w."},  // views have no metadata
  };
  for (const auto &c : cases) {
    const char *type = "x", *collation = "x";
    int not_null = -1, primary_key = -1, autoinc = -1;
    EXPECT_EQ(sqh_table_column_metadata(db, c.database, c.table, c.column, &type, &collation,
                                        &not_null, &primary_key, &autoinc),
              1)
        << c.message;
    EXPECT_STREQ(sqh_errmsg(db), c.message);
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(collation, nullptr);
    EXPECT_EQ(not_null, 0);
    EXPECT_EQ(primary_key, 0);
    EXPECT_EQ(autoinc, 0);
  }
  // A null table name is misuse (21), unlike the plain error 1 for a table that was not found.
  EXPECT_EQ(sqh_table_column_metadata(db, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr),
            21);
}

// ---- File controls -------------------------------------------------------------

class FileControl : public FileDatabase {};

constexpr int SQLITE_FCNTL_FILE_POINTER = 7;
constexpr int SQLITE_FCNTL_PERSIST_WAL = 10;

TEST_F(FileControl, RealCodesReachTheFile) {
  exec("CREATE TABLE t(a)");
  void *file = nullptr;
  // This code stores a pointer through the argument, so the argument is the address of a pointer.
  // The null name and "main" must lead to the same file object.
  EXPECT_EQ(sqh_file_control(db, nullptr, SQLITE_FCNTL_FILE_POINTER, &file), 0);
  ASSERT_NE(file, nullptr);
  void *same = nullptr;
  EXPECT_EQ(sqh_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &same), 0);
  EXPECT_EQ(same, file);
  // The file object starts with its method table.
  EXPECT_NE(*static_cast<void **>(file), nullptr);

  // The same int carries the request in and the answer out. A positive value turns the setting on;
  // a negative one is overwritten with the current state, so the final 1 comes from SQLite and not
  // from the first assignment.
  int persist = 1;
  EXPECT_EQ(sqh_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist), 0);
  persist = -1;  // ask
  EXPECT_EQ(sqh_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist), 0);
  EXPECT_EQ(persist, 1);
}

// The two failures differ: a name that matches no database gives the general error, while a code
// the file does not recognise gives "not found".
TEST_F(FileControl, UnknownNamesAndCodes) {
  int arg = 0;
  EXPECT_EQ(sqh_file_control(db, "nosuch", SQLITE_FCNTL_PERSIST_WAL, &arg), SQH_ERROR);
  EXPECT_EQ(sqh_file_control(db, "main", 999, &arg), SQH_NOTFOUND);  // SQLITE_NOTFOUND
}

// ---- Statement walks -----------------------------------------------------------

class StatementWalk : public Database {
 protected:
  // Passing null yields the first statement, and passing a statement yields the one after it,
  // until null ends the walk. The result is a set because the tests make no claim about the order.
  std::set<handle> walk() {
    std::set<handle> seen;
    for (handle s = sqh_next_stmt(db, nullptr); s != nullptr; s = sqh_next_stmt(db, s)) {
      EXPECT_TRUE(seen.insert(s).second) << "a statement came twice";
      if (seen.size() > 10) break;
    }
    return seen;
  }
};

TEST_F(StatementWalk, VisitsEachOpenStatementOnce) {
  EXPECT_EQ(sqh_next_stmt(db, nullptr), nullptr);
  handle a = prepare("SELECT 1");
  handle b = prepare("SELECT 2");
  handle c = nullptr;
  ASSERT_EQ(sqh_prepare_v2(db, "SELECT 3", -1, &c, nullptr), 0);
  EXPECT_EQ(walk(), (std::set<handle>{a, b, c}));
  // Once finalized, c must be gone from the list. Its handle is dead from here on and may not be
  // passed to any call.
  ASSERT_EQ(sqh_finalize(c), 0);
  EXPECT_EQ(walk(), (std::set<handle>{a, b}));
}

// ---- The connection mutex --------------------------------------------------------

TEST_F(Database, DbMutexSerializesOtherThreads) {
  handle mutex = sqh_db_mutex(db);
  ASSERT_NE(mutex, nullptr) << "serialized mode gives every connection a mutex";
  EXPECT_EQ(sqh_db_mutex(db), mutex);
  handle other = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &other), 0);
  EXPECT_NE(sqh_db_mutex(other), mutex);
  EXPECT_EQ(sqh_close(other), 0);

  // Both functions are looked up by name at run time, so a library without them skips the rest of
  // the test instead of failing it.
  const auto enter = reinterpret_cast<signature::sqh_mutex_enter>(find("sqh_mutex_enter"));
  const auto leave = reinterpret_cast<signature::sqh_mutex_leave>(find("sqh_mutex_leave"));
  if (enter == nullptr || leave == nullptr) GTEST_SKIP() << "this library has no sqh_mutex_enter";

  // Taken before the worker starts, so the worker cannot get into the connection first.
  enter(mutex);
  // The mutex is recursive: the holder keeps using the connection.
  EXPECT_EQ(sqh_exec(db, "SELECT 1", nullptr, nullptr, nullptr), 0);
  std::atomic<bool> done{false};
  // The worker blocks inside sqh_exec until the mutex is released, and sets done only after that.
  // It uses this function's locals by reference, so it must be joined before they go out of scope.
  std::thread worker([&] {
    sqh_exec(db, "CREATE TABLE t(a)", nullptr, nullptr, nullptr);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // This has to stay a non-fatal check. A fatal one would return with the mutex still held and the
  // thread not joined, and destroying a joinable std::thread ends the process.
  EXPECT_FALSE(done.load()) << "another thread got into the connection past its mutex";
  leave(mutex);
  // After the join the worker has certainly finished, so the last check does not depend on timing.
  worker.join();
  EXPECT_TRUE(done.load());
}

// ---- WAL -----------------------------------------------------------------------

constexpr int PASSIVE = 0, FULL = 1, RESTART = 2, TRUNCATE = 3;

class Wal : public FileDatabase {
 protected:
  void SetUp() override {
    FileDatabase::SetUp();
    ASSERT_EQ(first_value(db, "PRAGMA journal_mode=WAL"), "wal");
    exec("CREATE TABLE t(a)");
  }
  // Each insert commits on its own and adds at least one frame, so n calls mean at least n frames
  // as long as nothing restarts the WAL.
  void commits(int n) {
    for (int i = 0; i < n; ++i) exec("INSERT INTO t VALUES(randomblob(100))");
  }
  // WAL size and frames checkpointed, by a passive checkpoint.
  std::pair<int, int> frames() {
    // Asking has an effect: the checkpoint copies what it can into the database file. Once
    // everything is copied and no reader needs the WAL, the next write starts again at its
    // beginning.
    int log = 0, done = 0;
    EXPECT_EQ(sqh_wal_checkpoint_v2(db, "main", PASSIVE, &log, &done), 0);
    return {log, done};
  }
};

TEST_F(Wal, EachModeReportsItsFrames) {
  // With automatic checkpoints off, only the explicit calls below move frames.
  ASSERT_EQ(sqh_wal_autocheckpoint(db, 0), 0);
  const struct {
    int mode;
    bool truncates;
  } modes[] = {{PASSIVE, false}, {FULL, false}, {RESTART, false}, {TRUNCATE, true}};
  for (const auto &m : modes) {
    // Every round needs fresh commits. The round before has checkpointed everything, so the WAL
    // may start over, but five commits still guarantee at least 5 frames. TRUNCATE cuts the file
    // to nothing before reporting, hence 0 and 0.
    commits(5);
    int log = -7, done = -7;
    ASSERT_EQ(sqh_wal_checkpoint_v2(db, nullptr, m.mode, &log, &done), 0) << m.mode;
    if (m.truncates) {
      EXPECT_EQ(log, 0) << m.mode;
      EXPECT_EQ(done, 0) << m.mode;
    } else {
      EXPECT_GE(log, 5) << m.mode;
      EXPECT_EQ(done, log) << m.mode;
    }
  }
  // Slots may be skipped; a name of 0 or "" means every database.
  commits(1);
  EXPECT_EQ(sqh_wal_checkpoint_v2(db, "", FULL, nullptr, nullptr), 0);
  EXPECT_EQ(sqh_wal_checkpoint(db, nullptr), 0);
  EXPECT_EQ(sqh_wal_checkpoint(db, ""), 0);
  EXPECT_EQ(sqh_wal_checkpoint(db, "main"), 0);
}

TEST_F(Wal, PassiveCheckpointStopsAtAReadersSnapshot) {
  ASSERT_EQ(sqh_wal_autocheckpoint(db, 0), 0);
  commits(3);
  handle reader = nullptr;
  ASSERT_EQ(sqh_open(path.c_str(), &reader), 0);
  handle read = nullptr;
  ASSERT_EQ(sqh_prepare_v2(reader, "SELECT * FROM t", -1, &read, nullptr), 0);
  // The statement stays on its first row, which keeps its read transaction open until it is
  // finalized.
  ASSERT_EQ(sqh_step(read), SQH_ROW);  // holds a snapshot of the first commits
  commits(3);
  // The passive checkpoint may copy only the frames the reader's snapshot already includes. Those
  // of the first three commits are copied and those of the last three are not, so done lies above
  // 0 and below log.
  const auto [log, done] = frames();
  EXPECT_GT(log, done);
  EXPECT_GT(done, 0);
  int full_log = 0, full_done = 0;
  // RESTART has to copy the whole WAL and wait until no reader uses it. The open statement
  // prevents that, so the call reports busy.
  EXPECT_EQ(sqh_wal_checkpoint_v2(db, "main", RESTART, &full_log, &full_done),
            SQH_BUSY);  // SQLITE_BUSY
  // The statement goes first, because sqlite3_close refuses a connection that still has one.
  EXPECT_EQ(sqh_finalize(read), 0);
  EXPECT_EQ(sqh_close(reader), 0);
}

TEST_F(Wal, BadModeNameAndNonWalDatabase) {
  // -1 is SQLITE_CHECKPOINT_NOOP since SQLite 3.53.
  for (int mode : {4, -2, 100}) {
    int log = 0, done = 0;
    EXPECT_EQ(sqh_wal_checkpoint_v2(db, "main", mode, &log, &done), SQH_MISUSE) << mode;
    EXPECT_EQ(log, -1) << mode;  // written before the mode is checked
    EXPECT_EQ(done, -1) << mode;
  }
  int log = 0, done = 0;
  EXPECT_EQ(sqh_wal_checkpoint_v2(db, "nosuch", PASSIVE, &log, &done), SQH_ERROR);
  EXPECT_STREQ(sqh_errmsg(db), "unknown database: nosuch");
  // The counts were set to -1 before the name lookup failed, so a caller never reads leftovers as
  // frame counts.
  EXPECT_EQ(log, -1);
  EXPECT_EQ(sqh_wal_checkpoint(db, "nosuch"), SQH_ERROR);

  handle memory = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &memory), 0);
  ASSERT_EQ(
      sqh_exec(memory, "CREATE TABLE t(a); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr), 0);
  for (int mode : {PASSIVE, FULL, RESTART, TRUNCATE}) {
    // Reset to 0 in each round so that the -1 must come from the call. For a database that is not
    // in WAL mode, -1 means "no WAL" and the checkpoint itself still succeeds.
    log = done = 0;
    EXPECT_EQ(sqh_wal_checkpoint_v2(memory, nullptr, mode, &log, &done), 0) << mode;
    EXPECT_EQ(log, -1) << mode;
    EXPECT_EQ(done, -1) << mode;
  }
  EXPECT_EQ(sqh_wal_checkpoint(memory, nullptr), 0);
  EXPECT_EQ(sqh_close(memory), 0);
}

TEST_F(Wal, AutomaticCheckpointsOnAndOff) {
  // A new connection checkpoints by itself once the WAL reaches 1000 frames;
  // a small threshold keeps the WAL small, none lets it grow.
  ASSERT_EQ(sqh_wal_autocheckpoint(db, 0), 0);
  commits(40);
  EXPECT_GE(frames().first, 40);

  // Emptying the WAL keeps the 40 commits above from counting in the next measurement.
  ASSERT_EQ(sqh_wal_checkpoint_v2(db, nullptr, TRUNCATE, nullptr, nullptr), 0);
  // A commit that leaves 4 or more frames in the WAL now triggers a passive checkpoint, and with
  // no reader in the way the next commit writes from the start again. The WAL stays at a handful
  // of frames even after 40 commits.
  ASSERT_EQ(sqh_wal_autocheckpoint(db, 4), 0);
  commits(40);
  EXPECT_LT(frames().first, 10);

  ASSERT_EQ(sqh_wal_autocheckpoint(db, -3), 0);  // off as well
  // Starts from an empty WAL again, so that 40 or more frames can only come from the commits that
  // follow.
  ASSERT_EQ(sqh_wal_checkpoint_v2(db, nullptr, TRUNCATE, nullptr, nullptr), 0);
  commits(40);
  EXPECT_GE(frames().first, 40);
}

}  // namespace
