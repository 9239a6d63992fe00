// Registering SQL functions, collating sequences and virtual-table modules
// whose code is the host's, and the rules SQLite applies to registrations.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "callbacks.h"
#include "database.h"
#include "host.h"
#include "module.h"

using namespace host;

namespace {

using xcompare = int (*)(void *, int, const void *, int, const void *);

// Destructor calls by user-data pointer.
std::vector<void *> destroyed;
// Passed as the destructor to the _v2 registration calls. It only notes the address, so a second
// release of the same pointer appears as a second entry.
void record_destroy(void *user_data) { destroyed.push_back(user_data); }
// Compares addresses without following them, so the pointer may belong to an object that is
// already gone.
int times_destroyed(void *user_data) {
  int n = 0;
  for (void *p : destroyed) n += p == user_data;
  return n;
}

// Fixture for all the tests here. The list of released pointers is shared by the whole program, so
// it is emptied before each test; within a test the counts add up unless the test clears it.
class Registration : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    destroyed.clear();
  }
  // Runs a query and returns the first column of its first row as text. Failures come back as text
  // too, with a prefix telling whether compiling ("prepare: ") or running ("error N: ") failed, so
  // one EXPECT_EQ covers either outcome.
  std::string first(const char *sql) {
    handle stmt = nullptr;
    if (sqh_prepare_v2(db, sql, -1, &stmt, nullptr) != 0)
      return std::string("prepare: ") + sqh_errmsg(db);
    // Kept before the first step, so the early return below doesn't lose the handle.
    statements.push_back(stmt);
    const int rc = sqh_step(stmt);
    // 100 is SQLITE_ROW. A query without rows ends in 101 and is therefore reported as an error as
    // well.
    if (rc != 100) return "error " + std::to_string(rc) + ": " + sqh_errmsg(db);
    const char *value = sqh_column_text(stmt, 0);
    // Copied before the reset, which ends the life of the column's text.
    const std::string result = value ? value : "<null>";
    sqh_reset(stmt);  // leaves no statement running
    return result;
  }
  // Hands back the result code instead of asserting on it, for statements that are meant to fail.
  int run(const char *sql) { return sqh_exec(db, sql, nullptr, nullptr, nullptr); }
};

// ---- Functions -------------------------------------------------------------

// Answers the user-data pointer's int, or the argument count.
void tagged(handle ctx, int, handle *) {
  // Reads the int at call time, so it must outlive the registration's last call. The arguments are
  // ignored: the answer shows which registration SQLite picked.
  sqh_result_int(ctx, *static_cast<int *>(sqh_user_data(ctx)));
}
void count_args(handle ctx, int argc, handle *) { sqh_result_int(ctx, argc); }
void step_nothing(handle, int, handle *) {}
void final_zero(handle ctx) { sqh_result_int(ctx, 0); }

// A scalar function has fn alone, an aggregate has step and final together; every other mix is
// misuse. The user data is released even though nothing was registered, so a host must not free it
// again after such a failure.
TEST_F(Registration, InvalidCallbackMixesAreRefusedAndReleaseTheUserData) {
  int data = 0;
  const struct Case {
    const char *what;
    const char *name;
    int args;
    xfunc fn, step;
    xfinal final;
  } cases[] = {
      {"function and step", "f", 1, tagged, step_nothing, nullptr},
      {"function and final", "f", 1, tagged, nullptr, final_zero},
      {"all three", "f", 1, tagged, step_nothing, final_zero},
      {"step alone", "f", 1, nullptr, step_nothing, nullptr},
      {"final alone", "f", 1, nullptr, nullptr, final_zero},
      {"argument count -2", "f", -2, tagged, nullptr, nullptr},
      {"argument count 1001", "f", 1001, tagged, nullptr, nullptr},  // 1000 at most
      {"no name", nullptr, 1, tagged, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    // Each case reuses the address of data, so earlier releases would spoil the counts below.
    destroyed.clear();
    EXPECT_EQ(
        sqh_create_function_v2(db, c.name, c.args, 1, &data, c.fn, c.step, c.final, record_destroy),
        21)
        << c.what;
    EXPECT_EQ(times_destroyed(&data), 1) << c.what;
    // Together with the count above: one release in total, and of no other pointer.
    EXPECT_EQ(destroyed.size(), 1u) << c.what;
    EXPECT_EQ(sqh_create_function(db, c.name, c.args, 1, &data, c.fn, c.step, c.final), SQH_MISUSE)
        << c.what;
  }
  // The limit is 255 bytes. The second call skips the first character of the same string and so
  // passes a name of exactly 255.
  const std::string long_name(256, 'n');
  EXPECT_EQ(sqh_create_function(db, long_name.c_str(), 1, 1, &data, tagged, nullptr, nullptr),
            SQH_MISUSE);
  EXPECT_EQ(sqh_create_function(db, long_name.c_str() + 1, 1, 1, &data, tagged, nullptr, nullptr),
            0);
}

TEST_F(Registration, FunctionsAreReplacedDeletedAndReleased) {
  int one = 1, two = 2;
  ASSERT_EQ(sqh_create_function_v2(db, "tag", 0, 1, &one, tagged, nullptr, nullptr, record_destroy),
            0);
  EXPECT_EQ(first("SELECT tag()"), "1");
  // Neither registering nor calling the function releases the user data.
  EXPECT_TRUE(destroyed.empty());

  // Same name, argument count and encoding, so this takes the place of the first registration.
  ASSERT_EQ(sqh_create_function_v2(db, "tag", 0, 1, &two, tagged, nullptr, nullptr, record_destroy),
            0);
  EXPECT_EQ(times_destroyed(&one), 1) << "the replaced registration is released";
  EXPECT_EQ(first("SELECT tag()"), "2");

  // Passing no callback at all deletes the function.
  ASSERT_EQ(sqh_create_function(db, "tag", 0, 1, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(times_destroyed(&two), 1);
  EXPECT_EQ(first("SELECT tag()"), "prepare: no such function: tag");

  // Another argument count is another function.
  ASSERT_EQ(sqh_create_function(db, "n", -1, 1, nullptr, count_args, nullptr, nullptr), 0);
  // An exact argument count wins over -1, which takes any number: n(9) reaches tagged and gives 2,
  // while n(1, 2, 3) and n() fall to count_args and give 3 and 0.
  ASSERT_EQ(sqh_create_function(db, "n", 1, 1, &two, tagged, nullptr, nullptr), 0);
  EXPECT_EQ(first("SELECT n(1, 2, 3)"), "3");
  EXPECT_EQ(first("SELECT n(9)"), "2");
  EXPECT_EQ(first("SELECT n()"), "0");
}

TEST_F(Registration, ConnectionCloseReleasesFunctionUserData) {
  handle other = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &other), 0);
  int data = 0;
  // Encoding 5 is SQLITE_ANY, for which SQLite registers the function once per text encoding. The
  // user data is shared between them, so closing must release it once, not three times.
  ASSERT_EQ(
      sqh_create_function_v2(other, "f", 0, 5, &data, tagged, nullptr, nullptr, record_destroy), 0);
  EXPECT_TRUE(destroyed.empty());
  ASSERT_EQ(sqh_close(other), 0);
  EXPECT_EQ(times_destroyed(&data), 1);
}

TEST_F(Registration, ChangingAFunctionWhileAStatementRunsIsBusy) {
  int one = 1, two = 2;
  ASSERT_EQ(sqh_create_function(db, "tag", 0, 1, &one, tagged, nullptr, nullptr), 0);
  handle stmt = prepare("SELECT tag() UNION ALL SELECT tag()");
  // Stopped at the first of two rows, the statement stays active until the reset below.
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_create_function_v2(db, "tag", 0, 1, &two, tagged, nullptr, nullptr, record_destroy),
            5);
  EXPECT_STREQ(sqh_errmsg(db), "unable to delete/modify user-function due to active statements");
  EXPECT_EQ(times_destroyed(&two), 1) << "a failed registration releases its user data";
  // Deleting counts as a change and is refused in the same way.
  EXPECT_EQ(sqh_create_function(db, "tag", 0, 1, nullptr, nullptr, nullptr, nullptr), SQH_BUSY);
  // A reset is enough to lift the refusal; the statement need not be finalized.
  ASSERT_EQ(sqh_reset(stmt), 0);
  EXPECT_EQ(sqh_create_function(db, "tag", 0, 1, &two, tagged, nullptr, nullptr), 0);
}

TEST_F(Registration, DeterministicFlagTravelsInTheEncodingWord) {
  int data = 0;
  exec("CREATE TABLE t(a)");
  ASSERT_EQ(sqh_create_function(db, "plain", 1, 1, &data, tagged, nullptr, nullptr), 0);
  // 0x800 is SQLITE_DETERMINISTIC, combined with encoding 1, UTF-8. An index stores computed
  // values, so SQLite accepts only functions that promise the same answer for the same input.
  ASSERT_EQ(sqh_create_function(db, "pure", 1, 1 | 0x800, &data, tagged, nullptr, nullptr), 0);
  EXPECT_EQ(run("CREATE INDEX i1 ON t(plain(a))"), 1);
  EXPECT_STREQ(sqh_errmsg(db), "non-deterministic functions prohibited in index expressions");
  EXPECT_EQ(run("CREATE INDEX i2 ON t(pure(a))"), 0) << sqh_errmsg(db);
}

TEST_F(Registration, OverloadFunctionKeepsWhatExistsAndAddsAPlaceholder) {
  int seven = 7;
  ASSERT_EQ(sqh_create_function(db, "tag", 1, 1, &seven, tagged, nullptr, nullptr), 0);
  EXPECT_EQ(sqh_overload_function(db, "tag", 1), 0);
  EXPECT_EQ(first("SELECT tag(1)"), "7");
  // The placeholder lets the statement compile; it fails only when called. That is why the
  // expected text starts with "error 1" and not with "prepare: ".
  EXPECT_EQ(sqh_overload_function(db, "placeholder", 2), 0);
  EXPECT_EQ(first("SELECT placeholder(1, 2)"),
            "error 1: unable to use function placeholder in the requested context");
}

// ---- Collating sequences ---------------------------------------------------

struct Compares {
  // Written by reverse_order and shared between tests, so a test that reads it must reset it
  // first.
  int calls = 0;
  void *user_data = nullptr;
} compares;

// Byte order, reversed; the texts are not NUL-terminated.
int reverse_order(void *user_data, int n1, const void *a, int n2, const void *b) {
  ++compares.calls;
  compares.user_data = user_data;
  // Only the common length is compared, as reading further would leave the shorter text. On a tie
  // the longer one sorts first: for 'abc' and 'ab' the two common bytes match and 2 - 3 = -1 puts
  // 'abc' ahead.
  const int common = std::memcmp(a, b, static_cast<size_t>(n1 < n2 ? n1 : n2));
  if (common != 0) return -common;
  return n2 - n1;
}

// Looks at lengths alone, so different texts of equal length count as equal.
int by_length(void *, int n1, const void *, int n2, const void *) { return n1 - n2; }

TEST_F(Registration, CollationCompareFunctionIsHostCode) {
  compares = {};
  int data = 0;
  exec("CREATE TABLE t(s); INSERT INTO t VALUES('b'), ('abc'), ('c'), ('ab')");
  ASSERT_EQ(sqh_create_collation(db, "rev", 1, &data, reverse_order), 0);
  EXPECT_EQ(first("SELECT group_concat(s, ',') FROM (SELECT s FROM t ORDER BY s COLLATE rev)"),
            "c,b,abc,ab");
  EXPECT_GT(compares.calls, 0);
  EXPECT_EQ(compares.user_data, &data);
  EXPECT_EQ(first("SELECT 'x' = 'X' COLLATE rev"), "0");
}

TEST_F(Registration, CollationsAreReplacedDeletedAndReleased) {
  int one = 1, two = 2;
  exec("CREATE TABLE t(s); INSERT INTO t VALUES('bb'), ('a'), ('ccc')");
  // first() compiles this anew at every call, so it uses whichever c is registered then. The rows
  // are chosen so that reverse_order and by_length give opposite orders.
  const char *sorted = "SELECT group_concat(s, ',') FROM (SELECT s FROM t ORDER BY s COLLATE c)";
  ASSERT_EQ(sqh_create_collation_v2(db, "c", 1, &one, reverse_order, record_destroy), 0);
  EXPECT_EQ(first(sorted), "ccc,bb,a");
  ASSERT_EQ(sqh_create_collation_v2(db, "c", 1, &two, by_length, record_destroy), 0);
  EXPECT_EQ(times_destroyed(&one), 1);
  EXPECT_EQ(first(sorted), "a,bb,ccc");
  // A null compare function deletes the collation.
  ASSERT_EQ(sqh_create_collation(db, "c", 1, nullptr, nullptr), 0);
  EXPECT_EQ(times_destroyed(&two), 1);
  EXPECT_EQ(first(sorted), "prepare: no such collation sequence: c");

  handle other = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &other), 0);
  ASSERT_EQ(sqh_create_collation_v2(other, "c", 2, &one, by_length, record_destroy), 0);
  ASSERT_EQ(sqh_close(other), 0);
  // The second release of one: the first came when by_length replaced it above, and the list has
  // not been cleared since.
  EXPECT_EQ(times_destroyed(&one), 2) << "closing releases the user data";
}

// Unlike a function, a collation that fails to register does not release its user data; the host
// has to free it.
TEST_F(Registration, InvalidCollationEncodingIsRefusedWithoutReleasing) {
  int data = 0;
  // 5 is SQLITE_ANY, which is valid for functions but not for collations.
  for (int encoding : {0, 5, 6, 9}) {
    EXPECT_EQ(sqh_create_collation_v2(db, "c", encoding, &data, by_length, record_destroy),
              SQH_MISUSE)
        << encoding;
  }
  EXPECT_TRUE(destroyed.empty()) << "the host still owns the user data";
  for (int encoding : {1, 2, 3, 4, 8})
    EXPECT_EQ(sqh_create_collation(db, "c", encoding, &data, by_length), 0) << encoding;
}

TEST_F(Registration, ChangingACollationWhileAStatementRunsIsBusy) {
  int data = 0;
  ASSERT_EQ(sqh_create_collation(db, "c", 1, &data, by_length), 0);
  // By length, 1 - 2 is negative, so 'a' < 'bb' gives 1. Under reverse_order it would give 0, so
  // the value shows which function ran.
  handle stmt = prepare("SELECT 'a' < 'bb' COLLATE c UNION ALL SELECT 1");
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "1");
  EXPECT_EQ(sqh_create_collation_v2(db, "c", 1, &data, reverse_order, record_destroy), SQH_BUSY);
  EXPECT_STREQ(sqh_errmsg(db),
               "unable to delete/modify collation sequence due to active statements");
  EXPECT_TRUE(destroyed.empty());
  ASSERT_EQ(sqh_reset(stmt), 0);
  EXPECT_EQ(sqh_create_collation(db, "c", 1, &data, reverse_order), 0);
}

// ---- Virtual-table modules -------------------------------------------------

// What the host's module was told, per client data.
struct Client {
  // The test sets constraint_support before CREATE VIRTUAL TABLE, since vt_connect reads it then;
  // the other fields are filled in by the callbacks. The codes start at -1 so that a connect
  // method that never ran can't pass for success.
  bool constraint_support = false;
  void *client_data_seen = nullptr;
  int declare_rc = -1, config_rc = -1;
  std::vector<int> conflict_modes;
};

// sqlite3_vtab and sqlite3_vtab_cursor come first, as SQLite expects.
struct Table {
  // SQLite manages the first three fields; db and client are added for vt_update, which is given
  // only the table pointer.
  const void *pModule;
  int nRef;
  char *zErrMsg;
  handle db;
  Client *client;
};
struct Cursor {
  // SQLite fills this in once vt_open has returned.
  void *pVtab;
  int row;
};
// Rows run from 0 to 2, with rowids 1 to 3.
constexpr int kRows = 3;

// The result codes go into the client for the test to check, and the new Table is handed over
// through the slot; vt_disconnect deletes it.
int vt_connect(handle db, void *client_data, int, const char *const *, void **table_slot, char **) {
  Client *client = static_cast<Client *>(client_data);
  client->client_data_seen = client_data;
  // The column order here is what vt_column's column numbers and vt_update's argv[2] rely on.
  client->declare_rc = sqh_declare_vtab(db, "CREATE TABLE x(n INTEGER, label TEXT)");
  // Option 1 is SQLITE_VTAB_CONSTRAINT_SUPPORT. SQLite accepts this call only while the connect
  // method runs.
  client->config_rc = client->constraint_support ? sqh_vtab_config(db, 1) : 0;
  *table_slot = new Table{nullptr, 0, nullptr, db, client};
  return 0;
}
// Claims no constraint, so SQLite scans all rows and applies the WHERE clause itself.
int vt_best_index(void *, void *) { return 0; }
// Clients are locals of the tests and may be gone by now, so the table's client must not be
// touched here.
int vt_disconnect(void *table) {
  delete static_cast<Table *>(table);
  return 0;
}
int vt_open(void *, void **cursor_slot) {
  *cursor_slot = new Cursor{nullptr, 0};
  return 0;
}
int vt_close(void *cursor) {
  delete static_cast<Cursor *>(cursor);
  return 0;
}
// Starts a scan. SQLite may filter the same cursor again, so the position has to be set back here
// and not just in vt_open.
int vt_filter(void *cursor, int, const char *, int, handle *) {
  static_cast<Cursor *>(cursor)->row = 0;
  return 0;
}
int vt_next(void *cursor) {
  ++static_cast<Cursor *>(cursor)->row;
  return 0;
}
// Asked after vt_filter and after each vt_next, before any column is read.
int vt_eof(void *cursor) { return static_cast<Cursor *>(cursor)->row >= kRows; }
int vt_column(void *cursor, handle ctx, int column) {
  const int row = static_cast<Cursor *>(cursor)->row;
  if (column == 0) {
    // Values start at 2^32, so one cut to 32 bits on its way through would come out as 0, 1 or 2.
    const value_cell n = value_cell::of_int64((int64_t{1} << 32) + row);
    sqh_result_int64(ctx, n.address());
  } else {
    const std::string label = "row " + std::to_string(row);
    // label is destroyed on return, so SQLite has to take its own copy.
    sqh_result_text(ctx, label.c_str(), -1, kTransient);
  }
  return 0;
}
int vt_rowid(void *cursor, void *rowid_slot) {
  const int64_t rowid = static_cast<Cursor *>(cursor)->row + 1;
  std::memcpy(rowid_slot, &rowid, 8);
  return 0;
}
// Inserts are accepted, except a row whose n is 13: a constraint failure.
int vt_update(void *table, int argc, handle *argv, void *rowid_slot) {
  Table *t = static_cast<Table *>(table);
  // The mode can be asked for only while an update is running. It is recorded before the check
  // below, so refused rows leave an entry too.
  t->client->conflict_modes.push_back(sqh_vtab_on_conflict(t->db));
  // For an insert argv[0] and argv[1] hold the old and new rowid, and the columns start at
  // argv[2]. A delete passes one argument, hence the test of argc.
  if (argc > 2 && sqh_value_int(argv[2]) == 13) return 19;  // SQLITE_CONSTRAINT
  // Nothing is stored, so every insert can report the same rowid.
  const int64_t rowid = 100;
  std::memcpy(rowid_slot, &rowid, 8);
  return 0;
}

// Shared by the tests and alive for the whole program, so it outlasts each connection it is
// registered with. What differs per test lives in the client data.
const Module module = table_module({.connect = code(vt_connect),
                                    .best_index = code(vt_best_index),
                                    .disconnect = code(vt_disconnect),
                                    .open = code(vt_open),
                                    .close = code(vt_close),
                                    .filter = code(vt_filter),
                                    .next = code(vt_next),
                                    .eof = code(vt_eof),
                                    .column = code(vt_column),
                                    .rowid = code(vt_rowid),
                                    .update = code(vt_update)});

TEST_F(Registration, ModuleInHostMemoryAnswersQueries) {
  Client client;
  ASSERT_EQ(sqh_create_module(db, "host", &module, &client), 0);
  exec("CREATE VIRTUAL TABLE v USING host");
  EXPECT_EQ(client.client_data_seen, &client);
  EXPECT_EQ(client.declare_rc, 0);
  handle stmt = prepare("SELECT rowid, n, label FROM v");
  for (int row = 0; row < kRows; ++row) {
    ASSERT_EQ(sqh_step(stmt), SQH_ROW);
    EXPECT_EQ(std::string(sqh_column_text(stmt, 0)), std::to_string(row + 1));
    EXPECT_EQ(std::string(sqh_column_text(stmt, 1)), std::to_string((int64_t{1} << 32) + row));
    EXPECT_EQ(std::string(sqh_column_text(stmt, 2)), "row " + std::to_string(row));
  }
  EXPECT_EQ(sqh_step(stmt), SQH_DONE);
  // The WHERE clause drops row 0; the other two hold 2^32 + 1 and 2^32 + 2, both above 4294967296,
  // so the sum is 2.
  EXPECT_EQ(first("SELECT sum(n > 4294967296) FROM v WHERE label <> 'row 0'"), "2");
}

TEST_F(Registration, UpdateMethodReadsTheConflictMode) {
  Client client;
  client.constraint_support = true;
  ASSERT_EQ(sqh_create_module(db, "host", &module, &client), 0);
  exec("CREATE VIRTUAL TABLE v USING host");
  EXPECT_EQ(client.config_rc, 0);
  const struct {
    const char *sql;
    int mode;
  } cases[] = {
      {"INSERT INTO v VALUES(1, 'a')", 4},              // SQLITE_ABORT
      {"INSERT OR ROLLBACK INTO v VALUES(1, 'a')", 1},  // SQLITE_ROLLBACK
      {"INSERT OR IGNORE INTO v VALUES(1, 'a')", 2},    // SQLITE_IGNORE
      {"INSERT OR FAIL INTO v VALUES(1, 'a')", 3},      // SQLITE_FAIL
      {"INSERT OR REPLACE INTO v VALUES(1, 'a')", 5},   // SQLITE_REPLACE
  };
  for (const auto &c : cases) {
    // Leaves exactly one entry per statement, from its single call of vt_update.
    client.conflict_modes.clear();
    EXPECT_EQ(run(c.sql), 0) << c.sql << ": " << sqh_errmsg(db);
    // Stops the test before an empty vector is indexed.
    ASSERT_EQ(client.conflict_modes.size(), 1u) << c.sql;
    EXPECT_EQ(client.conflict_modes[0], c.mode) << c.sql;
  }
}

TEST_F(Registration, ConstraintSupportLetsOnConflictApply) {
  // The same failing insert, with and without sqh_vtab_config(db, 1) in the
  // connect method: only a table that declared it gets OR IGNORE applied.
  Client with, without;
  with.constraint_support = true;
  ASSERT_EQ(sqh_create_module(db, "with", &module, &with), 0);
  ASSERT_EQ(sqh_create_module(db, "without", &module, &without), 0);
  exec("CREATE VIRTUAL TABLE a USING with; CREATE VIRTUAL TABLE b USING without");
  // Success here means the row was skipped: vt_update still returned the constraint failure.
  EXPECT_EQ(run("INSERT OR IGNORE INTO a VALUES(13, 'x')"), 0) << sqh_errmsg(db);
  EXPECT_EQ(run("INSERT OR IGNORE INTO b VALUES(13, 'x')"), SQH_CONSTRAINT);
  // Without OR IGNORE the failure is reported even by the table that declared support.
  EXPECT_EQ(run("INSERT INTO a VALUES(13, 'x')"), SQH_CONSTRAINT);
}

TEST_F(Registration, VtabCallsOutsideTheConnectMethodAreMisuse) {
  EXPECT_EQ(sqh_declare_vtab(db, "CREATE TABLE x(a)"), SQH_MISUSE);
  EXPECT_EQ(sqh_vtab_config(db, 1), SQH_MISUSE);
  Client client;
  ASSERT_EQ(sqh_create_module(db, "host", &module, &client), 0);
  exec("CREATE VIRTUAL TABLE v USING host");
  // The connect method ran during CREATE VIRTUAL TABLE, but its permission ended when it returned.
  EXPECT_EQ(sqh_declare_vtab(db, "CREATE TABLE x(a)"), SQH_MISUSE);
  EXPECT_EQ(sqh_vtab_config(db, 1), SQH_MISUSE);
  EXPECT_EQ(sqh_vtab_config(nullptr, 1), SQH_MISUSE);
}

TEST_F(Registration, ModuleClientDataIsReleasedOnCloseAndOnReplacement) {
  handle other = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &other), 0);
  Client first_client, second_client;
  ASSERT_EQ(sqh_create_module_v2(other, "host", &module, &first_client, record_destroy), 0);
  EXPECT_TRUE(destroyed.empty());
  // SQLite 3.46.1 replaces a module of the same name and releases the old one.
  ASSERT_EQ(sqh_create_module_v2(other, "host", &module, &second_client, record_destroy), 0);
  EXPECT_EQ(times_destroyed(&first_client), 1);
  // Created after the replacement, so only the second client sees a connect.
  ASSERT_EQ(sqh_exec(other, "CREATE VIRTUAL TABLE v USING host", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(second_client.client_data_seen, &second_client);
  EXPECT_EQ(first_client.client_data_seen, nullptr);
  ASSERT_EQ(sqh_close(other), 0);
  EXPECT_EQ(times_destroyed(&second_client), 1);
  EXPECT_EQ(destroyed.size(), 2u);
}

TEST_F(Registration, ModuleWithoutANameIsRefused) {
  // SQLite 3.46.1 refuses it before taking the client data: no release.
  Client client;
  EXPECT_EQ(sqh_create_module_v2(db, nullptr, &module, &client, record_destroy), SQH_MISUSE);
  EXPECT_EQ(sqh_create_module(db, nullptr, &module, &client), SQH_MISUSE);
  // The client data stays the host's, whereas a function without a name releases its user data.
  EXPECT_TRUE(destroyed.empty());
}

}  // namespace
