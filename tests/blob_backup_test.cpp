// Blob handles and online backup, as a host sees them.
#include <cstring>
#include <string>
#include <vector>

#include "database.h"
#include "host.h"
#include "library.h"

using namespace host;

namespace {

// ---- Blob handles ----------------------------------------------------------------

// Rows whose ids need all 64 bits of the value cell.
constexpr int64_t above_31_bits = 2147483648;
// Its low 32 bits are all zero, so an entry that took one word of the cell would look for row 0;
// 2147483648, cut to a signed int, would become -2147483648.
constexpr int64_t above_32_bits = 4294967296;

// Fixture with one table whose id column is the rowid that blob handles are opened on. Row 5 holds
// an integer instead of a blob, and UNIQUE gives n an index from the start; the failure cases
// depend on both.
class Blob : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    // Row 1: the bytes 0 to 15. The others: sizes that tell the rows apart.
    exec(
        "CREATE TABLE t(id INTEGER PRIMARY KEY, data, note, n UNIQUE);"
        "INSERT INTO t VALUES(1, x'000102030405060708090A0B0C0D0E0F', 'one', 1);"
        "INSERT INTO t VALUES(2147483648, zeroblob(31), 'two', 2);"
        "INSERT INTO t VALUES(4294967296, zeroblob(32), 'four', 3);"
        "INSERT INTO t VALUES(-3, zeroblob(3), 'minus', 4);"
        "INSERT INTO t VALUES(5, 12345, 'int', 5)");
  }

  // Opens a handle on one value of t, with the rowid passed as the address of an 8-byte cell. A
  // helper that returns a value cannot use ASSERT, so a failed open is recorded and the test goes
  // on with what the call left in blob. The caller has to close the handle.
  handle open(int64_t rowid, int flags, const char *column = "data") {
    const value_cell row = value_cell::of_int64(rowid);
    handle blob = reinterpret_cast<handle>(1);
    EXPECT_EQ(sqh_blob_open(db, "main", "t", column, row.address(), flags, &blob), 0)
        << sqh_errmsg(db);
    return blob;
  }

  std::string hex_of(int64_t rowid) {
    const std::string sql = "SELECT hex(data) FROM t WHERE id = " + std::to_string(rowid);
    return first_value(db, sql.c_str());
  }
};

TEST_F(Blob, ReadOnlyHandleReadsAtOffsets) {
  handle blob = open(1, 0);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(sqh_blob_bytes(blob), 16);
  unsigned char all[16] = {};
  ASSERT_EQ(sqh_blob_read(blob, all, 16, 0), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(all[i], i);
  unsigned char part[4] = {};
  ASSERT_EQ(sqh_blob_read(blob, part, 4, 6), 0);
  EXPECT_EQ(part[0], 6);
  EXPECT_EQ(part[3], 9);
  EXPECT_EQ(sqh_blob_read(blob, part, 0, 16), 0);  // nothing, at the very end

  const unsigned char bytes[2] = {0xEE, 0xEE};
  EXPECT_EQ(sqh_blob_write(blob, bytes, 2, 0), SQH_READONLY);  // SQLITE_READONLY
  // The handle is released, and its last error comes back once more.
  EXPECT_EQ(sqh_blob_close(blob), SQH_READONLY);
  EXPECT_EQ(hex_of(1), "000102030405060708090A0B0C0D0E0F");
}

TEST_F(Blob, ReadWriteHandleWritesAtOffsets) {
  for (int flags : {1, 7, -1}) {  // any non-zero flag opens for writing
    handle blob = open(1, flags);
    // The third byte differs per pass: 1, 7 and, from -1, 0xFF. A pass whose write had no effect
    // would therefore read back the byte of the pass before it.
    const unsigned char bytes[3] = {0xAA, 0xBB, static_cast<unsigned char>(flags)};
    ASSERT_EQ(sqh_blob_write(blob, bytes, 3, 13), 0) << flags;
    unsigned char back[3] = {};
    ASSERT_EQ(sqh_blob_read(blob, back, 3, 13), 0);
    EXPECT_EQ(std::memcmp(back, bytes, 3), 0);
    EXPECT_EQ(sqh_blob_close(blob), 0);
  }
  EXPECT_EQ(hex_of(1), "000102030405060708090A0B0CAABBFF");
  // A text value is open to blob handles too.
  handle note = open(1, 1, "note");
  EXPECT_EQ(sqh_blob_bytes(note), 3);
  ASSERT_EQ(sqh_blob_write(note, "ONE", 3, 0), 0);
  EXPECT_EQ(sqh_blob_close(note), 0);
  handle stmt = row("SELECT note FROM t WHERE id = 1");
  EXPECT_STREQ(sqh_column_text(stmt, 0), "ONE");
}

TEST_F(Blob, RangeErrorsMoveNoByteAndKeepTheSize) {
  handle blob = open(1, 1);
  // Each pair breaks the rule that count and offset are not negative and offset + count is at most
  // 16. {4, 14} would end at 18; {0, 17} moves nothing but starts past the end; {0x7FFFFFFF, 1}
  // sums to 2147483648, which does not fit a signed 32-bit int, so the check needs a wider sum.
  const struct {
    int count, offset;
  } cases[] = {
      {10, 16 - 5}, {17, 0}, {1, 16}, {4, 14}, {-1, 0}, {1, -1}, {0, 17}, {0x7FFFFFFF, 1},
  };
  for (const auto &c : cases) {
    unsigned char buffer[32];
    // 0xCC does not occur in row 1, whose bytes are 0 to 15. A byte moved by the read shows in the
    // buffer, and one moved by the write would show in the hex_of check at the end.
    std::memset(buffer, 0xCC, sizeof buffer);
    EXPECT_EQ(sqh_blob_read(blob, buffer, c.count, c.offset), SQH_ERROR)
        << c.count << "@" << c.offset;
    for (unsigned char b : buffer) ASSERT_EQ(b, 0xCC) << "a read moved bytes";
    EXPECT_EQ(sqh_errcode(db), SQH_ERROR);
    EXPECT_EQ(sqh_blob_write(blob, buffer, c.count, c.offset), SQH_ERROR)
        << c.count << "@" << c.offset;
  }
  EXPECT_EQ(sqh_blob_bytes(blob), 16);
  // The handle is still usable after range errors.
  unsigned char first = 0xCC;
  EXPECT_EQ(sqh_blob_read(blob, &first, 1, 0), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(sqh_blob_close(blob), 0);
  EXPECT_EQ(hex_of(1), "000102030405060708090A0B0C0D0E0F");
}

TEST_F(Blob, OpenThroughValueCellsAndItsFailures) {
  // Rows past 32 bits and negative rows, read whole from the cell.
  const struct {
    int64_t rowid;
    int bytes;
  } rows[] = {{above_31_bits, 31}, {above_32_bits, 32}, {-3, 3}};
  for (const auto &r : rows) {
    handle blob = open(r.rowid, 0);
    EXPECT_EQ(sqh_blob_bytes(blob), r.bytes) << r.rowid;
    EXPECT_EQ(sqh_blob_close(blob), 0);
  }

  // The two missing rowids appear whole and with their sign in the messages, which shows that all
  // 64 bits of the cell were used. In the last entry n also holds an integer, but the index is
  // checked before the row is sought, so the index is the reason reported.
  const struct {
    const char *database, *table, *column;
    int64_t rowid;
    int flags;
    const char *message;
  } failures[] = {
      {"main", "t", "data", above_32_bits + 1, 0, "no such rowid: 4294967297"},
      {"main", "t", "data", -1, 0, "no such rowid: -1"},
      {"main", "nope", "data", 1, 0, "no such table: main.nope"},
      {"nosuch", "t", "data", 1, 0, "no such table: nosuch.t"},
      {"main", "t", "nope", 1, 0, "no such column: \"nope\""},
      {"main", "t", "data", 5, 0, "cannot open value of type integer"},
      {"main", "t", "n", 1, 1, "cannot open indexed column for writing"},
  };
  for (const auto &f : failures) {
    const value_cell row = value_cell::of_int64(f.rowid);
    const value_cell before = row;
    // Starts non-null, so the null seen afterwards must have been stored by the failing call.
    handle blob = reinterpret_cast<handle>(1);
    EXPECT_EQ(sqh_blob_open(db, f.database, f.table, f.column, row.address(), f.flags, &blob),
              SQH_ERROR)
        << f.message;
    EXPECT_EQ(blob, nullptr) << f.message;
    EXPECT_STREQ(sqh_errmsg(db), f.message);
    EXPECT_EQ(std::memcmp(row.bytes, before.bytes, 8), 0) << "the value cell was written";
  }

  const value_cell one = value_cell::of_int64(1);
  handle blob = reinterpret_cast<handle>(1);
  EXPECT_EQ(sqh_blob_open(nullptr, "main", "t", "data", one.address(), 0, &blob), SQH_MISUSE);
  EXPECT_EQ(blob, nullptr);
  EXPECT_EQ(sqh_blob_open(db, "main", "t", "data", one.address(), 0, nullptr), SQH_MISUSE);
}

TEST_F(Blob, ReopenMovesAlongRowsThroughValueCells) {
  handle blob = open(1, 0);
  const struct {
    // The cells are spelled out byte by byte, lowest first, instead of being built by of_int64, so
    // the layout itself is tested: 0x80 in byte 3 is 128 * 2^24 = 2147483648, and 1 in byte 4 is
    // 2^32 = 4294967296.
    unsigned char cell[8];
    int bytes;
  } rows[] = {
      {{0, 0, 0, 0x80, 0, 0, 0, 0}, 31},                      // 2147483648
      {{0, 0, 0, 0, 1, 0, 0, 0}, 32},                         // 4294967296
      {{0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 3},  // -3
      {{1, 0, 0, 0, 0, 0, 0, 0}, 16},
  };
  for (const auto &r : rows) {
    unsigned char cell[8];
    std::memcpy(cell, r.cell, 8);
    ASSERT_EQ(sqh_blob_reopen(blob, cell), 0) << sqh_errmsg(db);
    EXPECT_EQ(sqh_blob_bytes(blob), r.bytes);
    EXPECT_EQ(std::memcmp(cell, r.cell, 8), 0) << "the value cell was written";
  }
  unsigned char byte = 0xCC;
  ASSERT_EQ(sqh_blob_read(blob, &byte, 1, 15), 0);
  EXPECT_EQ(byte, 15);

  // All 0xFF bytes: row -1, which does not exist. The handle is aborted.
  const unsigned char minus_one[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(sqh_blob_reopen(blob, minus_one), SQH_ERROR);
  EXPECT_STREQ(sqh_errmsg(db), "no such rowid: -1");
  const unsigned char one[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  // An aborted handle stays aborted: even row 1, which exists, cannot bring it back. The host has
  // to close it and open a new one.
  EXPECT_EQ(sqh_blob_reopen(blob, one), SQH_ABORT);  // SQLITE_ABORT
  EXPECT_EQ(sqh_blob_read(blob, &byte, 1, 0), SQH_ABORT);
  EXPECT_EQ(sqh_blob_bytes(blob), 0);
  // The failed reopen has already ended the statement behind the handle, so close finds no pending
  // error and answers 0.
  EXPECT_EQ(sqh_blob_close(blob), 0);
}

TEST_F(Blob, ChangedRowAbortsTheHandle) {
  handle blob = open(1, 1);
  exec("UPDATE t SET note = 'changed' WHERE id = 2147483648");  // another row: no effect
  unsigned char byte = 0xCC;
  ASSERT_EQ(sqh_blob_read(blob, &byte, 1, 1), 0);
  EXPECT_EQ(byte, 1);

  // The update touches note and not data, yet it aborts the handle, because SQLite expires a blob
  // handle when any column of its row changes.
  exec("UPDATE t SET note = 'changed' WHERE id = 1");
  // SQLite 3.46.1 still reports the size until an access finds the handle aborted.
  EXPECT_EQ(sqh_blob_bytes(blob), 16);
  byte = 0xCC;
  EXPECT_EQ(sqh_blob_read(blob, &byte, 1, 0), SQH_ABORT);
  EXPECT_EQ(byte, 0xCC);
  EXPECT_EQ(sqh_blob_bytes(blob), 0);
  const unsigned char bytes[1] = {0xEE};
  EXPECT_EQ(sqh_blob_write(blob, bytes, 1, 0), SQH_ABORT);
  const value_cell row = value_cell::of_int64(1);
  EXPECT_EQ(sqh_blob_reopen(blob, row.address()), SQH_ABORT);
  EXPECT_EQ(sqh_blob_close(blob), 0);
  EXPECT_EQ(hex_of(1), "000102030405060708090A0B0C0D0E0F");

  // Deleting the row aborts a handle on it as well.
  blob = open(-3, 0);
  exec("DELETE FROM t WHERE id = -3");
  EXPECT_EQ(sqh_blob_read(blob, &byte, 1, 0), SQH_ABORT);
  EXPECT_EQ(sqh_blob_close(blob), 0);
}

// An aborted handle (its row gone, or a reopen that failed) must still be
// closed, and until it is, its connection stays: close answers SQLITE_BUSY,
// close_v2 keeps the connection as a zombie that the last close frees.
enum class Abort { none, failed_reopen, changed_row };

TEST_F(Blob, OpenHandleKeepsItsConnection) {
  const value_cell missing_row = value_cell::of_int64(99);
  for (Abort abort : {Abort::none, Abort::failed_reopen, Abort::changed_row}) {
    SCOPED_TRACE(static_cast<int>(abort));
    handle blob = open(1, 1);
    if (abort == Abort::failed_reopen) {
      ASSERT_EQ(sqh_blob_reopen(blob, missing_row.address()), SQH_ERROR);
    }
    if (abort == Abort::changed_row) exec("UPDATE t SET note = 'moved' WHERE id = 1");
    EXPECT_EQ(sqh_close(db), SQH_BUSY);
    EXPECT_EQ(first_value(db, "SELECT count(*) FROM t"), "5");  // still open
    EXPECT_EQ(sqh_blob_close(blob), 0);
  }
}

// The test opens its own connections instead of using the fixture, because close_v2 gives each one
// up while its handle is still open, and the memory count has to return to the value taken before
// the open.
TEST(BlobZombie, LastHandleClosedFreesTheConnection) {
  const value_cell row = value_cell::of_int64(1), missing_row = value_cell::of_int64(99);
  handle db = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &db), 0);  // SQLite's own start-up allocations
  ASSERT_EQ(sqh_close(db), 0);
  for (Abort abort : {Abort::none, Abort::failed_reopen, Abort::changed_row}) {
    SCOPED_TRACE(static_cast<int>(abort));
    // Taken anew in each pass, after the warm-up open and close, so that memory SQLite allocates
    // once and keeps is not counted as a leak.
    const int64_t without_connection = memory_used();
    ASSERT_EQ(sqh_open(":memory:", &db), 0);
    ASSERT_EQ(
        sqh_exec(db, "CREATE TABLE t(b); INSERT INTO t VALUES(x'0102')", nullptr, nullptr, nullptr),
        0);
    handle blob = nullptr;
    ASSERT_EQ(sqh_blob_open(db, "main", "t", "b", row.address(), 1, &blob), 0);
    if (abort == Abort::failed_reopen) {
      ASSERT_EQ(sqh_blob_reopen(blob, missing_row.address()), SQH_ERROR);
    }
    if (abort == Abort::changed_row) {
      ASSERT_EQ(sqh_exec(db, "UPDATE t SET b = 1", nullptr, nullptr, nullptr), 0);
    }
    // Answers 0 even with the handle open. From here on db must not be used directly; the test
    // reaches the zombie only through blob.
    EXPECT_EQ(sqh_close_v2(db), 0);
    if (abort == Abort::none) {
      // A reopen that fails on the zombie finalizes the handle's statement;
      // the connection must outlive it.
      EXPECT_EQ(sqh_blob_reopen(blob, missing_row.address()), SQH_ERROR);
      EXPECT_EQ(sqh_blob_reopen(blob, row.address()), SQH_ABORT);
    }
    EXPECT_GT(memory_used(), without_connection);  // the zombie is kept
    EXPECT_EQ(sqh_blob_close(blob), 0);
    EXPECT_EQ(memory_used(), without_connection);  // and freed by the last close
  }
}

// SQLite refuses to open an indexed column for writing; a handle opened
// before the column became indexed must not write it either, or the index
// no longer matches the table.
TEST_F(Blob, WriteRefusedOnceTheColumnIsIndexed) {
  // Pairs an index with the answer a write through an already open handle must give. An index on
  // note leaves data writable. One that contains data blocks the write, whether data is its first
  // or second column. An expression index blocks it as well, although length(note) does not
  // mention data at all.
  struct Case {
    const char *index;
    int write;
  } cases[] = {
      {"CREATE INDEX other ON t(note)", 0},
      {"CREATE INDEX on_data ON t(data)", SQH_ABORT},
      {"CREATE INDEX on_data ON t(note, data)", SQH_ABORT},
      {"CREATE INDEX on_expression ON t(length(note))", SQH_ABORT},
  };
  const unsigned char bytes[2] = {'z', 'z'};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    // Both handles are opened before the index exists, so the check made at open has already
    // passed and the write itself must notice the index.
    handle writer = open(1, 1);
    handle reader = open(1, 0);
    exec(c.index);
    EXPECT_EQ(sqh_blob_write(writer, bytes, 2, 0), c.write);
    if (c.write == SQH_ABORT) {
      EXPECT_STREQ(sqh_errmsg(db), "cannot write to indexed column");
    }
    EXPECT_EQ(sqh_blob_write(reader, bytes, 2, 0), SQH_READONLY);  // as before
    unsigned char back[2] = {};
    // ABORT was the answer to the write and not a state of the handle: the same handle still reads
    // its row and later closes with 0.
    EXPECT_EQ(sqh_blob_read(writer, back, 2, 0), 0);  // reads go on
    EXPECT_EQ(sqh_blob_read(reader, back, 2, 0), 0);
    EXPECT_EQ(back[0], c.write == 0 ? 'z' : 0);
    EXPECT_EQ(sqh_blob_close(writer), 0);
    EXPECT_EQ(sqh_blob_close(reader), 0);  // its last access succeeded
    EXPECT_EQ(first_value(db, "PRAGMA integrity_check"), "ok");
    // Runs after both handles are closed. A pass creates one of the three indexes, hence IF
    // EXISTS, and the update takes back the two 'z' bytes that the first case wrote.
    exec(
        "DROP INDEX IF EXISTS other; DROP INDEX IF EXISTS on_data;"
        "DROP INDEX IF EXISTS on_expression;"
        "UPDATE t SET data = x'000102030405060708090A0B0C0D0E0F' WHERE id = 1");
  }
}

TEST(BlobNullHandle, SqlitesOwnAnswers) {
  const value_cell row = value_cell::of_int64(1);
  unsigned char buffer[4] = {};
  EXPECT_EQ(sqh_blob_close(nullptr), 0);
  EXPECT_EQ(sqh_blob_bytes(nullptr), 0);
  EXPECT_EQ(sqh_blob_read(nullptr, buffer, 4, 0), SQH_MISUSE);
  EXPECT_EQ(sqh_blob_write(nullptr, buffer, 4, 0), SQH_MISUSE);
  EXPECT_EQ(sqh_blob_reopen(nullptr, row.address()), SQH_MISUSE);
}

// ---- Online backup ---------------------------------------------------------------

class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    ++serial;
    source_path = scratch_path("backup-src-" + std::to_string(serial) + ".db");
    ASSERT_EQ(sqh_open(source_path.c_str(), &source), 0);
    const std::string dest_path = scratch_path("backup-dst-" + std::to_string(serial) + ".db");
    ASSERT_EQ(sqh_open(dest_path.c_str(), &dest), 0);
    run(source, "CREATE TABLE t(id INTEGER PRIMARY KEY, b)");
    // Four 900-byte rows fit in one of SQLite's default 4096-byte pages, so 100 rows take about 25
    // pages, enough for a copy in several steps.
    insert(source, 0, 100);
    run(dest, "CREATE TABLE old(x); INSERT INTO old VALUES(1)");  // replaced by the copy
  }
  void TearDown() override {
    EXPECT_EQ(sqh_close(dest), 0);
    EXPECT_EQ(sqh_close(source), 0);
  }

  static void run(handle db, const char *sql) {
    ASSERT_EQ(sqh_exec(db, sql, nullptr, nullptr, nullptr), 0) << sqh_errmsg(db);
  }
  // Adds the rows with ids from + 1 to from + count: (100, 50) gives 101 to 150. The random
  // content lets the comparison notice a page that was copied wrongly or not at all.
  static void insert(handle db, int from, int count) {
    const std::string sql = "WITH RECURSIVE c(x) AS (SELECT " + std::to_string(from + 1) +
                            " UNION ALL SELECT x + 1 FROM c WHERE x < " +
                            std::to_string(from + count) +
                            ") INSERT INTO t SELECT x, randomblob(900) FROM c";
    run(db, sql.c_str());
  }
  static int integer(handle db, const char *sql) { return std::stoi(first_value(db, sql)); }
  // Every row as text, and the schema.
  static std::vector<std::string> content(handle db) {
    // The schema comes first, then the rows by id, so a faithful copy gives an equal list. The
    // schema's sql must not be NULL, as it is for an automatic index, because the text pointer
    // goes straight into a std::string; an INTEGER PRIMARY KEY creates no such index.
    std::vector<std::string> rows;
    handle stmt = nullptr;
    EXPECT_EQ(sqh_prepare_v2(db,
                             "SELECT type || name || sql FROM sqlite_schema UNION ALL "
                             "SELECT * FROM (SELECT id || ':' || hex(b) FROM t ORDER BY id)",
                             -1, &stmt, nullptr),
              0)
        << sqh_errmsg(db);
    while (sqh_step(stmt) == SQH_ROW) rows.push_back(sqh_column_text(stmt, 0));
    sqh_finalize(stmt);
    return rows;
  }
  void expect_identical() {
    EXPECT_EQ(content(dest), content(source));
    EXPECT_EQ(first_value(dest, "PRAGMA integrity_check"), "ok");
  }

  std::string source_path;
  handle source = nullptr, dest = nullptr;
};

TEST_F(Backup, SeveralStepsWithProgress) {
  const int pages = integer(source, "PRAGMA page_count");
  ASSERT_GT(pages, 20);
  handle backup = sqh_backup_init(dest, "main", source, "main");
  ASSERT_NE(backup, nullptr) << sqh_errmsg(dest);
  EXPECT_EQ(sqh_backup_remaining(backup), 0);
  EXPECT_EQ(sqh_backup_pagecount(backup), 0);

  int steps = 0, rc = 0;
  while ((rc = sqh_backup_step(backup, 7)) == 0) {
    ++steps;
    EXPECT_EQ(sqh_backup_pagecount(backup), pages);
    EXPECT_EQ(sqh_backup_remaining(backup), pages - 7 * steps);
    ASSERT_LT(steps, 1000);
  }
  EXPECT_EQ(rc, SQH_DONE);
  // The step that copies the last pages answers DONE and is not counted. With 25 pages, three
  // steps of 7 answer 0 and the fourth copies the last 4: (25 - 1) / 7 = 3. With 28 pages it is
  // also 3, since the fourth step copies exactly 7.
  EXPECT_EQ(steps, (pages - 1) / 7);
  EXPECT_EQ(sqh_backup_remaining(backup), 0);
  EXPECT_EQ(sqh_backup_pagecount(backup), pages);
  // Finish comes before the comparison, because SQLite does not allow the destination connection
  // to be used while a backup is writing to it.
  EXPECT_EQ(sqh_backup_finish(backup), 0);
  expect_identical();
}

TEST_F(Backup, OneStepCopiesEverything) {
  handle backup = sqh_backup_init(dest, "main", source, "main");
  ASSERT_NE(backup, nullptr);
  EXPECT_EQ(sqh_backup_step(backup, -1), SQH_DONE);
  EXPECT_EQ(sqh_backup_remaining(backup), 0);
  EXPECT_EQ(sqh_backup_pagecount(backup), integer(source, "PRAGMA page_count"));
  EXPECT_EQ(sqh_backup_finish(backup), 0);
  expect_identical();
}

TEST_F(Backup, RefusedInitsLeaveTheReasonInTheDestination) {
  EXPECT_EQ(sqh_backup_init(source, "main", source, "main"), nullptr);
  EXPECT_EQ(sqh_errcode(source), SQH_ERROR);
  EXPECT_STREQ(sqh_errmsg(source), "source and destination must be distinct");

  // The unknown name belongs to the source, yet the message is left in the destination, where a
  // host finds the reason for either side.
  EXPECT_EQ(sqh_backup_init(dest, "main", source, "nosuch"), nullptr);
  EXPECT_STREQ(sqh_errmsg(dest), "unknown database nosuch");
  EXPECT_EQ(sqh_backup_init(dest, "nosuch", source, "main"), nullptr);
  EXPECT_STREQ(sqh_errmsg(dest), "unknown database nosuch");

  // A destination that is reading cannot be overwritten.
  handle reading = nullptr;
  ASSERT_EQ(sqh_prepare_v2(dest, "SELECT * FROM old", -1, &reading, nullptr), 0);
  ASSERT_EQ(sqh_step(reading), SQH_ROW);
  EXPECT_EQ(sqh_backup_init(dest, "main", source, "main"), nullptr);
  EXPECT_STREQ(sqh_errmsg(dest), "destination database is in use");
  sqh_finalize(reading);

  EXPECT_EQ(sqh_backup_finish(nullptr), 0);
}

TEST_F(Backup, WriteByAnotherConnectionRestartsTheCopy) {
  handle other = nullptr;
  ASSERT_EQ(sqh_open(source_path.c_str(), &other), 0);
  handle backup = sqh_backup_init(dest, "main", source, "main");
  ASSERT_NE(backup, nullptr);
  ASSERT_EQ(sqh_backup_step(backup, 5), 0);
  const int pages = sqh_backup_pagecount(backup);
  EXPECT_EQ(sqh_backup_remaining(backup), pages - 5);

  // This write is possible because a step gives up its read lock on the source when it returns.
  // SQLite notices the change at the next step and starts over; a write through source itself
  // would have been carried into the copy instead.
  insert(other, 100, 50);
  const int grown = integer(other, "PRAGMA page_count");
  ASSERT_GT(grown, pages);
  ASSERT_EQ(sqh_backup_step(backup, 5), 0);
  EXPECT_EQ(sqh_backup_pagecount(backup), grown);
  // A copy that went on from where it was would have 10 pages done and grown - 10 remaining.
  EXPECT_EQ(sqh_backup_remaining(backup), grown - 5) << "the copy did not start again";

  // A lock held by the other connection stops a step; the host retries.
  run(other, "BEGIN EXCLUSIVE; DELETE FROM t WHERE id % 3 = 0");
  EXPECT_EQ(sqh_backup_step(backup, 5), SQH_BUSY);  // SQLITE_BUSY
  run(other, "COMMIT");

  int rc = 0;
  while ((rc = sqh_backup_step(backup, 5)) == 0) {
  }
  EXPECT_EQ(rc, SQH_DONE);
  EXPECT_EQ(sqh_backup_finish(backup), 0);
  // 150 rows were inserted and the 50 ids divisible by 3 were deleted, which leaves 100.
  EXPECT_EQ(integer(dest, "SELECT count(*) FROM t"), 100);
  expect_identical();
  EXPECT_EQ(sqh_close(other), 0);
}

}  // namespace
