// The newer connection hooks as a host uses them: trace_v2 with each of its
// events, the pre-update hook and its readers, unlock notification between
// shared-cache connections, and the autovacuum page callback.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

using trace_v2_fn = int (*)(unsigned, void *, void *, void *);
using notify_fn = void (*)(void **, int);
using autovacuum_fn = unsigned (*)(void *, const char *, unsigned, unsigned, unsigned);
using destructor_fn = void (*)(void *);

// Turns a function pointer into the void * that sqh_preupdate_hook takes. The hook callback has a
// different signature on 32-bit Windows, so the tests pass its address without its type.
template <class F>
void *address(F *fn) {
  return reinterpret_cast<void *>(fn);
}
// A recognisable user-data pointer made from a small number. The callbacks that receive one store
// or compare it and do not dereference it, so it need not point at anything.
void *tag(int n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }

// Each event is one bit, so masks combine with |: statement, row and profile together are 1 | 4 |
// 2 = 7, and 15 asks for all four.
constexpr unsigned TRACE_STMT = 1, TRACE_PROFILE = 2, TRACE_ROW = 4, TRACE_CLOSE = 8;
constexpr int SQLITE_DELETE = 9, SQLITE_INSERT = 18, SQLITE_UPDATE = 23;
constexpr int SQLITE_MISUSE = 21, SQLITE_RANGE = 25;

// ---- trace_v2 ---------------------------------------------------------------

struct Event {
  unsigned mask;
  // p is the statement for statement, row and profile events, but the connection for a close
  // event.
  void *ctx, *p;
  std::string sql;  // SQLITE_TRACE_STMT: the text X points at
  uint64_t ns = 0;  // SQLITE_TRACE_PROFILE: the 8 bytes X points at
};
// Filled by on_trace_v2 in order of arrival and read by the tests. It outlives each fixture, so it
// has to be cleared before a test counts events.
std::vector<Event> events;

// What x points at depends on the event, so it is read for the two masks handled here and ignored
// for the others. The text and the time are copied, so the tests can check them after the callback
// has returned.
int on_trace_v2(unsigned mask, void *ctx, void *p, void *x) {
  Event e{mask, ctx, p, "", 0};
  if (mask == TRACE_STMT) e.sql = static_cast<const char *>(x);
  if (mask == TRACE_PROFILE) e.ns = static_cast<uint64_t>(read_int64(x));
  events.push_back(e);
  return 0;
}

std::vector<unsigned> masks_seen() {
  std::vector<unsigned> masks;
  for (const Event &e : events) masks.push_back(e.mask);
  return masks;
}

class TraceV2 : public Database {
 protected:
  void SetUp() override {
    // The base opens the connection that the tests register their callbacks on.
    Database::SetUp();
    events.clear();
  }
  // Runs a statement with three rows to the end.
  handle three_rows() {
    handle stmt = prepare("SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sqh_step(stmt), SQH_ROW);
    // The fourth step finds no further row and ends the run. The profile event belongs to that
    // end, which is why it is expected after the rows.
    EXPECT_EQ(sqh_step(stmt), SQH_DONE);
    return stmt;
  }
};

TEST_F(TraceV2, EachMaskBringsOnlyItsEvents) {
  // The expected lists are in order of arrival: one statement event at the start, one row event
  // for each of the three rows, one profile event at the end. A zero mask brings nothing even with
  // a callback set.
  const struct {
    unsigned mask;
    std::vector<unsigned> expected;
  } cases[] = {
      {TRACE_STMT, {TRACE_STMT}},
      {TRACE_PROFILE, {TRACE_PROFILE}},
      {TRACE_ROW, {TRACE_ROW, TRACE_ROW, TRACE_ROW}},
      {TRACE_STMT | TRACE_ROW | TRACE_PROFILE,
       {TRACE_STMT, TRACE_ROW, TRACE_ROW, TRACE_ROW, TRACE_PROFILE}},
      {0, {}},
  };
  for (const auto &c : cases) {
    events.clear();
    // Each registration replaces the one before it on this connection, so the cases do not add up.
    ASSERT_EQ(sqh_trace_v2(db, c.mask, on_trace_v2, tag(6)), 0);
    handle stmt = three_rows();
    EXPECT_EQ(masks_seen(), c.expected) << "mask " << c.mask;
    for (const Event &e : events) {
      EXPECT_EQ(e.ctx, tag(6));
      EXPECT_EQ(e.p, stmt) << "P is the statement";
    }
    if (c.mask & TRACE_STMT) {
      // In both cases with this bit the statement event is expected first, so front() is the one
      // that carries the text.
      EXPECT_EQ(events.front().sql, "SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3");
    }
  }
  // No callback: nothing, whatever the mask.
  ASSERT_EQ(sqh_trace_v2(db, 15, nullptr, nullptr), 0);
  events.clear();
  three_rows();
  EXPECT_TRUE(events.empty());
}

TEST_F(TraceV2, ProfileTimeIsReadFromTheEightBytesAtX) {
  ASSERT_EQ(sqh_trace_v2(db, TRACE_PROFILE, on_trace_v2, nullptr), 0);
  const auto start = std::chrono::steady_clock::now();
  // 300000 recursion steps make the run long enough to outlast a clock tick and to outweigh the
  // preparation, which the wall time includes but the profile time does not.
  exec(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) "
      "SELECT sum(x) FROM c");
  const auto wall = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count());
  ASSERT_EQ(events.size(), 1u);
  const uint64_t ns = events[0].ns;
  // The run, timed in nanoseconds by SQLite's VFS clock, lies within the
  // host's wall time of the call: one tick of a coarse clock above it, and
  // preparing and scheduling below it.
  EXPECT_GT(ns, 0u);
  // The slack is 20 ms. With a wall time of 100 ms, this check and the next accept a profile time
  // from 25 ms to 120 ms.
  EXPECT_LE(ns, wall + 20000000) << "wall " << wall;
  EXPECT_GE(ns * 4, wall) << "wall " << wall;
}

TEST_F(TraceV2, CloseEventCarriesTheConnection) {
  // A connection of its own, because TearDown still has to close the fixture's db.
  handle other = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &other), 0);
  // Asking for statement events too shows that closing brings the close event alone.
  ASSERT_EQ(sqh_trace_v2(other, TRACE_CLOSE | TRACE_STMT, on_trace_v2, tag(9)), 0);
  ASSERT_EQ(sqh_close(other), 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].mask, TRACE_CLOSE);
  EXPECT_EQ(events[0].ctx, tag(9));
  // The connection is closed by now; its address is compared and not used.
  EXPECT_EQ(events[0].p, other);
}

// ---- Pre-update hook ------------------------------------------------------------

struct Change {
  int op;
  std::string database, table;
  int64_t key1, key2;
  // blobwrite is -1 for an ordinary change and the column's index for an incremental blob write.
  int count, depth, blobwrite;
  std::vector<std::string> old_values, new_values;
  int old_rc = 0, new_rc = 0;  // of reading one column past the end
};
std::vector<Change> preupdates;

// The values of every column through one reader, as text ("NULL" for null).
std::vector<std::string> column_texts(const decltype(sqh_preupdate_old) &reader, handle db,
                                      int count, int *beyond_rc) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    handle value = nullptr;
    // A failed read of a real column returns an empty list, which cannot match the values a test
    // expects; beyond_rc is then left as it was.
    if (reader(db, i, &value) != 0) return {};
    // Null is sorted out first, since SQLite's text reader gives a null pointer for it and a
    // std::string cannot be built from that.
    if (sqh_value_type(value) == 5) {
      texts.push_back("NULL");
    } else if (sqh_value_type(value) == 1) {
      unsigned char eight[8];
      // The library writes the integer into the caller's eight bytes and returns their address, so
      // this line both reads the value and checks the returned pointer.
      EXPECT_EQ(sqh_value_int64_into(value, eight), eight);
      texts.push_back(std::to_string(read_int64(eight)));
    } else {
      // Blobs also come through here as text that ends at the first zero byte, so x'0000' reads as
      // "".
      texts.push_back(sqh_value_text(value));
    }
  }
  // Columns run from 0 to count - 1, so index count is the first past the row: 3 for table t. The
  // code is kept and the value ignored.
  handle value = tag(1);
  *beyond_rc = reader(db, count, &value);
  return texts;
}

// Does all its reading while the hook runs, because the pre-update readers are refused outside it,
// and keeps copies for the tests.
void record_preupdate(void *, handle db, int op, const char *database, const char *table,
                      int64_t key1, int64_t key2) {
  Change c{op,
           database,
           table,
           key1,
           key2,
           sqh_preupdate_count(db),
           sqh_preupdate_depth(db),
           sqh_preupdate_blobwrite(db),
           {},
           {}};
  // An insert has no old row and a delete has no new one, so each side is read only where it
  // exists; an update has both.
  if (op != SQLITE_INSERT) c.old_values = column_texts(sqh_preupdate_old, db, c.count, &c.old_rc);
  if (op != SQLITE_DELETE) c.new_values = column_texts(sqh_preupdate_new, db, c.count, &c.new_rc);
  handle value = nullptr;
  // The reader that does not fit the operation is refused.
  if (op == SQLITE_INSERT) c.old_rc = sqh_preupdate_old(db, 0, &value);
  if (op == SQLITE_DELETE) c.new_rc = sqh_preupdate_new(db, 0, &value);
  preupdates.push_back(c);
}

// The host's view: each 64-bit rowid is two 32-bit words on 32-bit Windows.
#if defined(_WIN32) && defined(__i386__)
void on_preupdate(void *ctx, handle db, int op, const char *database, const char *table,
                  uint32_t key1_low, uint32_t key1_high, uint32_t key2_low, uint32_t key2_high) {
  EXPECT_EQ(ctx, tag(2));
  // The words are joined as unsigned 64-bit values, since shifting a 32-bit value by 32 is
  // undefined. High word 1 and low word 2 give 4294967298; a high word of all ones gives a
  // negative rowid.
  record_preupdate(ctx, db, op, database, table,
                   static_cast<int64_t>((uint64_t{key1_high} << 32) | key1_low),
                   static_cast<int64_t>((uint64_t{key2_high} << 32) | key2_low));
}
#else
void on_preupdate(void *ctx, handle db, int op, const char *database, const char *table,
                  int64_t key1, int64_t key2) {
  EXPECT_EQ(ctx, tag(2));
  record_preupdate(ctx, db, op, database, table, key1, key2);
}
#endif

class PreUpdate : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    // The rowid is 2^32 + 2, so a lost high word would show up as rowid 2.
    exec(
        "CREATE TABLE t(a INTEGER, b TEXT, c BLOB);"
        "INSERT INTO t(rowid, a, b, c) VALUES(4294967298, 7, 'old', x'0000')");
    preupdates.clear();
    // The hook is set after the insert above, so that row is not recorded. The call returns the
    // previous user data, which is null for a first registration.
    ASSERT_EQ(sqh_preupdate_hook(db, address(on_preupdate), tag(2)), nullptr);
  }
};

TEST_F(PreUpdate, AnUpdateShowsOldAndNewValuesAndBothRowids) {
  exec("UPDATE t SET a = a + 1, b = 'new' WHERE a = 7");
  // Moving the row makes the two keys differ: key1 is the old rowid and key2 the new one.
  exec("UPDATE t SET rowid = -5");
  ASSERT_EQ(preupdates.size(), 2u);
  const Change &update = preupdates[0];
  EXPECT_EQ(update.op, SQLITE_UPDATE);
  EXPECT_EQ(update.database, "main");
  EXPECT_EQ(update.table, "t");
  EXPECT_EQ(update.key1, 4294967298);
  EXPECT_EQ(update.key2, 4294967298);
  EXPECT_EQ(update.count, 3);
  EXPECT_EQ(update.depth, 0);
  EXPECT_EQ(update.blobwrite, -1);
  EXPECT_EQ(update.old_values, (std::vector<std::string>{"7", "old", ""}));
  EXPECT_EQ(update.new_values, (std::vector<std::string>{"8", "new", ""}));
  // A column index past the row is misuse to SQLite 3.53.4.
  EXPECT_EQ(update.old_rc, SQLITE_MISUSE);
  EXPECT_EQ(update.new_rc, SQLITE_MISUSE);

  const Change &moved = preupdates[1];
  EXPECT_EQ(moved.op, SQLITE_UPDATE);
  EXPECT_EQ(moved.key1, 4294967298);
  EXPECT_EQ(moved.key2, -5);
}

TEST_F(PreUpdate, InsertAndDeleteHaveOneSideTriggersAreDeeper) {
  exec(
      "CREATE TABLE log(x);"
      "CREATE TRIGGER keep AFTER DELETE ON t BEGIN INSERT INTO log VALUES(old.b); END");
  preupdates.clear();
  // Column c is left out and so becomes null. The rowid is -2^32, whose low word is zero, so it
  // depends wholly on the high word.
  exec("INSERT INTO t(rowid, a, b) VALUES(-4294967296, 1, NULL)");
  exec("DELETE FROM t WHERE a = 7");
  // The insert, the delete and the trigger's insert into log, in that order, as the trigger runs
  // after the delete.
  ASSERT_EQ(preupdates.size(), 3u);
  const Change &insert = preupdates[0];
  EXPECT_EQ(insert.op, SQLITE_INSERT);
  EXPECT_EQ(insert.key1, -4294967296);
  EXPECT_EQ(insert.key2, -4294967296);
  EXPECT_EQ(insert.old_rc, SQLITE_MISUSE);
  EXPECT_EQ(insert.new_values, (std::vector<std::string>{"1", "NULL", "NULL"}));

  const Change &erase = preupdates[1];
  EXPECT_EQ(erase.op, SQLITE_DELETE);
  EXPECT_EQ(erase.key1, 4294967298);
  EXPECT_EQ(erase.old_values, (std::vector<std::string>{"7", "old", ""}));
  EXPECT_EQ(erase.new_rc, SQLITE_MISUSE);
  EXPECT_EQ(erase.depth, 0);

  const Change &logged = preupdates[2];  // the trigger's insert
  EXPECT_EQ(logged.op, SQLITE_INSERT);
  EXPECT_EQ(logged.table, "log");
  EXPECT_EQ(logged.depth, 1);
  EXPECT_EQ(logged.new_values, (std::vector<std::string>{"old"}));
}

TEST_F(PreUpdate, ABlobWriteNamesItsColumn) {
  // The rowid is handed over as the address of an eight-byte cell, which must live until the call
  // returns.
  const value_cell row = value_cell::of_int64(4294967298);
  handle blob = nullptr;
  ASSERT_EQ(sqh_blob_open(db, "main", "t", "c", row.address(), 1, &blob), 0);
  // An incremental write cannot change a blob's size; this one byte at offset 0 fits the two bytes
  // stored in SetUp.
  ASSERT_EQ(sqh_blob_write(blob, "\x01", 1, 0), 0);
  ASSERT_EQ(sqh_blob_close(blob), 0);
  ASSERT_EQ(preupdates.size(), 1u);
  // SQLite reports an incremental blob write as a delete; blobwrite tells it from a real one.
  // Column c has index 2, counted from 0.
  EXPECT_EQ(preupdates[0].op, SQLITE_DELETE);
  EXPECT_EQ(preupdates[0].blobwrite, 2);
  EXPECT_EQ(preupdates[0].key1, 4294967298);
}

TEST_F(PreUpdate, ReadersOutsideTheHookAreRefusedAndTheHookReturnsItsUserData) {
  handle value = nullptr;
  EXPECT_EQ(sqh_preupdate_old(db, 0, &value), SQLITE_MISUSE);
  EXPECT_EQ(sqh_preupdate_new(db, 0, &value), SQLITE_MISUSE);
  EXPECT_EQ(value, nullptr);
  // Registering null removes the hook and returns the user data set in SetUp, so the delete below
  // is not recorded.
  EXPECT_EQ(sqh_preupdate_hook(db, nullptr, nullptr), tag(2));
  exec("DELETE FROM t");
  EXPECT_TRUE(preupdates.empty());
}

// ---- Unlock notification ----------------------------------------------------------

std::vector<std::vector<void *>> notified;
// SQLite may pass the user data of several waiting connections in one call, so each call is kept
// as its own list, copied from the array.
void on_unlock(void **args, int count) { notified.emplace_back(args, args + count); }

TEST(UnlockNotify, ABlockedSharedCacheReaderIsToldWhenTheWriterCommits) {
  constexpr int SQLITE_OPEN_READWRITE = 0x2, SQLITE_OPEN_CREATE = 0x4,
                SQLITE_OPEN_SHAREDCACHE = 0x20000;
  const std::string path = scratch_path("shared.db");
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_SHAREDCACHE;
  handle writer = nullptr, reader = nullptr;
  ASSERT_EQ(sqh_open_v2(path.c_str(), &writer, flags, nullptr), 0);
  ASSERT_EQ(sqh_open_v2(path.c_str(), &reader, flags, nullptr), 0);
  // CREATE TABLE commits by itself before BEGIN. The insert then leaves its transaction open,
  // holding a write lock on t in the shared cache.
  ASSERT_EQ(sqh_exec(writer, "CREATE TABLE t(a); BEGIN; INSERT INTO t VALUES(1)", nullptr, nullptr,
                     nullptr),
            0);
  EXPECT_EQ(sqh_exec(reader, "SELECT * FROM t", nullptr, nullptr, nullptr),
            SQH_LOCKED);                                            // SQLITE_LOCKED
  EXPECT_EQ(sqh_extended_errcode(reader), SQH_LOCKED_SHAREDCACHE);  // SQLITE_LOCKED_SHAREDCACHE

  notified.clear();
  // This has to follow the failed read, which is what marks the reader as blocked by the writer.
  ASSERT_EQ(sqh_unlock_notify(reader, on_unlock, tag(4)), 0);
  EXPECT_TRUE(notified.empty());
  // The callback runs inside this COMMIT on the same thread, so it can be checked straight
  // afterwards without waiting.
  ASSERT_EQ(sqh_exec(writer, "COMMIT", nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0], (std::vector<void *>{tag(4)}));
  EXPECT_EQ(first_value(reader, "SELECT count(*) FROM t"), "1");

  // Not blocked: the callback comes at once.
  ASSERT_EQ(sqh_unlock_notify(reader, on_unlock, tag(5)), 0);
  ASSERT_EQ(notified.size(), 2u);
  EXPECT_EQ(notified[1], (std::vector<void *>{tag(5)}));
  EXPECT_EQ(sqh_close(reader), 0);
  EXPECT_EQ(sqh_close(writer), 0);
}

// ---- Autovacuum pages ---------------------------------------------------------------

struct Vacuum {
  std::string schema;
  unsigned pages = 0, free_pages = 0, page_size = 0;
  int calls = 0;
  bool remove_all = false;
  int released = 0;
};

unsigned on_autovacuum(void *arg, const char *schema, unsigned pages, unsigned free_pages,
                       unsigned page_size) {
  Vacuum *v = static_cast<Vacuum *>(arg);
  v->schema = schema;
  v->pages = pages;
  v->free_pages = free_pages;
  v->page_size = page_size;
  ++v->calls;
  // The result is the number of free pages to remove at this commit; 0 leaves them all on the
  // freelist.
  return v->remove_all ? free_pages : 0;
}

// Counts and frees nothing, because the Vacuum objects are locals of the test.
void release_vacuum(void *arg) { ++static_cast<Vacuum *>(arg)->released; }

class AutovacuumPages : public Database {};

TEST_F(AutovacuumPages, TheCallbackDecidesHowManyFreePagesGo) {
  exec(
      "PRAGMA page_size = 1024; PRAGMA auto_vacuum = FULL; CREATE TABLE t(a);"
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200) "
      "INSERT INTO t SELECT randomblob(900) FROM c");
  Vacuum keep;
  ASSERT_EQ(sqh_autovacuum_pages(db, on_autovacuum, &keep, release_vacuum), 0);
  // Deletes rows 101 to 200, hence at least 100 free pages. The callback keeps them, so the
  // freelist count matches the number it was given.
  exec("DELETE FROM t WHERE rowid > 100");
  EXPECT_EQ(keep.calls, 1);
  EXPECT_EQ(keep.schema, "main");
  EXPECT_EQ(keep.page_size, 1024u);
  EXPECT_GE(keep.free_pages, 100u);
  EXPECT_GT(keep.pages, keep.free_pages);
  EXPECT_EQ(first_value(db, "PRAGMA freelist_count"), std::to_string(keep.free_pages));

  // A new registration releases the old user data; this one removes all.
  Vacuum all;
  all.remove_all = true;
  ASSERT_EQ(sqh_autovacuum_pages(db, on_autovacuum, &all, release_vacuum), 0);
  EXPECT_EQ(keep.released, 1);
  // Frees the pages of rows 51 to 100. The callback's count also includes the pages kept earlier,
  // so returning it empties the freelist.
  exec("DELETE FROM t WHERE rowid > 50");
  EXPECT_EQ(all.calls, 1);
  EXPECT_EQ(first_value(db, "PRAGMA freelist_count"), "0");
  // Unregisters while the local is still alive; otherwise closing the connection in TearDown would
  // call release_vacuum on an object that no longer exists.
  ASSERT_EQ(sqh_autovacuum_pages(db, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(all.released, 1);
}

}  // namespace
