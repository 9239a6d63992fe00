// What a connection tells about itself (64-bit change counts, the rowid,
// transaction states, database names, interrupts, the OS error), the data a
// host keeps on it, and its sqlite3_db_config switches shown by what they do.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

using destructor = void (*)(void *);

// Copies the value out before freeing the cell, because the cell cannot be read afterwards. The
// call uses its cell up, so each needs a fresh one.
int64_t take_int64(void *cell) {
  const int64_t v = read_int64(cell);
  free_cell(cell);
  return v;
}

class ConnectionState : public Database {};

TEST_F(ConnectionState, SixtyFourBitCountsInCellsAndIntoReaders) {
  exec("CREATE TABLE t(a); INSERT INTO t VALUES(1), (2), (3)");
  exec("UPDATE t SET a = a + 1 WHERE a > 1");
  // The UPDATE matches only the rows holding 2 and 3, so the latest count is 2, while the total
  // adds the three inserted rows: 3 + 2 = 5.
  EXPECT_EQ(take_int64(sqh_changes64(db)), 2);
  EXPECT_EQ(take_int64(sqh_total_changes64(db)), 5);
  // Eight bytes for the value and one in front as a guard: the writes start at bytes + 1, so
  // bytes[0] must still hold 0xA5 afterwards.
  unsigned char bytes[9];
  std::memset(bytes, 0xA5, sizeof bytes);
  EXPECT_EQ(sqh_changes64_into(db, bytes + 1), bytes + 1);  // any alignment
  EXPECT_EQ(read_int64(bytes + 1), 2);
  EXPECT_EQ(bytes[0], 0xA5);
  EXPECT_EQ(sqh_total_changes64_into(db, bytes + 1), bytes + 1);
  EXPECT_EQ(read_int64(bytes + 1), 5);
  EXPECT_EQ(sqh_changes64_into(db, nullptr), nullptr);
}

TEST_F(ConnectionState, LastInsertRowidSetFromACell) {
  // 2^40 + 5 needs more than 32 bits; a path that cut it to 32 would give back 5 instead of
  // 1099511627781.
  const value_cell rowid = value_cell::of_int64((int64_t{1} << 40) + 5);
  sqh_set_last_insert_rowid(db, rowid.address());
  unsigned char bytes[8];
  ASSERT_EQ(sqh_last_insert_rowid_into(db, bytes), bytes);
  EXPECT_EQ(read_int64(bytes), (int64_t{1} << 40) + 5);
  EXPECT_EQ(first_value(db, "SELECT last_insert_rowid()"), "1099511627781");
}

TEST_F(ConnectionState, TransactionStatePerSchema) {
  // The order of these values matters: a null schema name reports the highest state, so READ on
  // main outweighs NONE on aux.
  constexpr int NONE = 0, READ = 1, WRITE = 2;
  exec("CREATE TABLE t(a); INSERT INTO t VALUES(1); ATTACH ':memory:' AS aux");
  EXPECT_EQ(sqh_txn_state(db, nullptr), NONE);
  // BEGIN alone leaves the state at NONE until something is read. The SELECT starts the read, and
  // the open transaction keeps it after the statement ends.
  exec("BEGIN; SELECT * FROM t");
  EXPECT_EQ(sqh_txn_state(db, "main"), READ);
  EXPECT_EQ(sqh_txn_state(db, "aux"), NONE);
  EXPECT_EQ(sqh_txn_state(db, nullptr), READ);  // the highest of all schemas
  exec("INSERT INTO t VALUES(2)");
  EXPECT_EQ(sqh_txn_state(db, "main"), WRITE);
  // A flush writes changed pages out but does not end the transaction; only the COMMIT below
  // brings main back to NONE.
  EXPECT_EQ(sqh_db_cacheflush(db), 0);
  exec("COMMIT");
  EXPECT_EQ(sqh_txn_state(db, "main"), NONE);
  // An unknown schema gives -1, which stays distinct from NONE (0).
  EXPECT_EQ(sqh_txn_state(db, "nosuch"), -1);
}

TEST_F(ConnectionState, DatabaseNamesByIndex) {
  exec("ATTACH ':memory:' AS aux");
  EXPECT_STREQ(sqh_db_name(db, 0), "main");
  // Index 1 belongs to temp even though no temporary table was made, so attached databases count
  // from 2.
  EXPECT_STREQ(sqh_db_name(db, 1), "temp");
  EXPECT_STREQ(sqh_db_name(db, 2), "aux");
  EXPECT_EQ(sqh_db_name(db, 3), nullptr);
  EXPECT_EQ(sqh_db_name(db, -1), nullptr);
}

TEST_F(ConnectionState, InterruptFlagLastsUntilTheNextStatement) {
  EXPECT_EQ(sqh_is_interrupted(db), 0);
  sqh_interrupt(db);
  EXPECT_EQ(sqh_is_interrupted(db), 1);
  exec("SELECT 1");  // no statement was running: the flag is cleared
  EXPECT_EQ(sqh_is_interrupted(db), 0);
}

TEST(SystemErrno, FailedOpenLeavesTheOperatingSystemsCode) {
  handle db = nullptr;
  const std::string path = scratch_path("no-such-directory/x.db");
  EXPECT_EQ(sqh_open_v2(path.c_str(), &db, 2, nullptr), SQH_CANTOPEN);  // SQLITE_CANTOPEN
  // The number differs between operating systems, so the test asks only that there is one.
  EXPECT_NE(sqh_system_errno(db), 0);
  // A failed open still hands back a connection, which carries the error and has to be closed.
  EXPECT_EQ(sqh_close(db), 0);
}

// Shared by the callback and the test, since release is a plain function that receives only the
// data pointer. The test clears it first so that the counts start at zero.
struct Released {
  int calls = 0;
  void *last = nullptr;
} released;
// Notes the address and frees nothing: the data registered below are local variables.
void release(void *data) {
  ++released.calls;
  released.last = data;
}

TEST(ClientData, KeptByNameAndReleasedWhenReplacedOrClosed) {
  released = {};
  handle db = nullptr;
  // The test opens its own connection because it has to see what closing it releases.
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  int first = 1, second = 2, plain = 3;
  EXPECT_EQ(sqh_get_clientdata(db, "host.state"), nullptr);
  ASSERT_EQ(sqh_set_clientdata(db, "host.state", &first, release), 0);
  ASSERT_EQ(sqh_set_clientdata(db, "host.plain", &plain, nullptr), 0);
  EXPECT_EQ(sqh_get_clientdata(db, "host.state"), &first);
  EXPECT_EQ(sqh_get_clientdata(db, "host.plain"), &plain);
  // Storing under a name already in use releases the old pointer, here &first, during this call.
  ASSERT_EQ(sqh_set_clientdata(db, "host.state", &second, release), 0);
  EXPECT_EQ(released.calls, 1);
  EXPECT_EQ(released.last, &first);
  EXPECT_EQ(sqh_get_clientdata(db, "host.state"), &second);
  EXPECT_EQ(sqh_close(db), 0);
  // The close adds one call, for &second. The plain entry was stored without a destructor, so the
  // count is 2 and not 3.
  EXPECT_EQ(released.calls, 2);
  EXPECT_EQ(released.last, &second);
}

// ---- sqlite3_db_config switches ------------------------------------------

// Every switch has the signature of sqh_db_config_defensive.
using switch_entry = std::remove_cvref_t<decltype(sqh_db_config_defensive)>;

struct Switch {
  // The part after sqh_db_config_, from which set() builds the entry point's name.
  const char *name;
  int initially;  // SQLite's default in this build
};
const Switch switches[] = {
    {"enable_fts3_tokenizer", 0},
    {"enable_load_extension", 0},
    {"no_ckpt_on_close", 0},
    {"enable_qpsg", 0},
    {"trigger_eqp", 0},
    {"reset_database", 0},
    {"defensive", 0},
    {"writable_schema", 0},
    {"legacy_alter_table", 0},
    {"dqs_dml", 1},
    {"dqs_ddl", 1},
    {"enable_view", 1},
    {"legacy_file_format", 0},
    {"trusted_schema", 1},
    {"stmt_scanstatus", 1},
    {"reverse_scanorder", 0},
    {"enable_attach_create", 1},
    {"enable_attach_write", 1},
    {"enable_comments", 1},
};

// Sets the named switch and returns the state SQLite reports.
int set(handle db, const char *name, int onoff) {
  // The entry point is found at its call: the name must outlive it.
  const std::string entry_name = std::string("sqh_db_config_") + name;
  const switch_entry entry{entry_name.c_str()};
  // Neither 0 nor 1, so a call that never writes the slot cannot pass for a reported state.
  int state = -7;
  EXPECT_EQ(entry(db, onoff, &state), 0) << name;
  return state;
}

class Switches : public Database {};

TEST_F(Switches, EachReportsAndFlipsItsOwnSetting) {
  for (const Switch &s : switches) {
    // Passing -1 only asks, so the default is checked before anything changes it.
    EXPECT_EQ(set(db, s.name, -1), s.initially) << s.name;
    EXPECT_EQ(set(db, s.name, !s.initially), !s.initially) << s.name;
    // The others are untouched: each entry point passes its own option code.
    for (const Switch &other : switches) {
      // Compares addresses, which works because both loops take references into the same array.
      // With copies, the flipped switch would be checked against its default too.
      if (&other != &s) {
        EXPECT_EQ(set(db, other.name, -1), other.initially) << s.name;
      }
    }
    // Puts the default back, because the later rounds expect this switch to be untouched.
    EXPECT_EQ(set(db, s.name, s.initially), s.initially) << s.name;
  }
  // The state slot may be left out.
  EXPECT_EQ(sqh_db_config_defensive(db, 1, nullptr), 0);
  // Reading the switch back shows that the call without a slot still turned it on.
  EXPECT_EQ(set(db, "defensive", -1), 1);
}

TEST_F(Switches, DefensiveRefusesSchemaDamage) {
  // The new text lacks its closing parenthesis, so the stored schema would no longer parse.
  const char *damage =
      "PRAGMA writable_schema = ON;"
      "UPDATE sqlite_schema SET sql = 'CREATE TABLE t(a' WHERE name = 't'";
  exec("CREATE TABLE t(a)");
  ASSERT_EQ(set(db, "defensive", 1), 1);
  char *message = nullptr;
  EXPECT_EQ(sqh_exec(db, damage, nullptr, nullptr, &message), SQH_ERROR);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "table sqlite_master may not be modified");
  // The message was allocated by SQLite, so it goes back through sqh_free, after its last use.
  sqh_free(message);
  EXPECT_EQ(first_value(db, "SELECT sql FROM sqlite_schema WHERE name = 't'"), "CREATE TABLE t(a)");

  // The same statements without the switch do the damage.
  ASSERT_EQ(set(db, "defensive", 0), 0);
  exec(damage);
  // The query still works because this connection goes on using the schema it parsed before the
  // damage.
  EXPECT_EQ(first_value(db, "SELECT sql FROM sqlite_schema WHERE name = 't'"), "CREATE TABLE t(a");
}

TEST_F(Switches, DoubleQuotedStringsAndViews) {
  exec("CREATE TABLE t(a); INSERT INTO t VALUES(1); CREATE VIEW v AS SELECT a FROM t");
  EXPECT_EQ(first_value(db, "SELECT \"not a column\""), "not a column");
  ASSERT_EQ(set(db, "dqs_dml", 0), 0);
  handle stmt = nullptr;
  // A failed prepare leaves stmt null, so there is nothing to finalize here or below.
  EXPECT_EQ(sqh_prepare_v2(db, "SELECT \"not a column\"", -1, &stmt, nullptr), SQH_ERROR);
  EXPECT_STREQ(sqh_errmsg(db),
               "no such column: \"not a column\" - should this be a string literal in"
               " single-quotes?");

  // Index expressions fall under this separate switch; turning off dqs_dml does not cover them.
  ASSERT_EQ(set(db, "dqs_ddl", 0), 0);
  EXPECT_EQ(sqh_exec(db, "CREATE INDEX i ON t(\"nosuch\")", nullptr, nullptr, nullptr), SQH_ERROR);

  // The view was created while views were allowed; the switch refuses its use as well.
  ASSERT_EQ(set(db, "enable_view", 0), 0);
  EXPECT_EQ(sqh_prepare_v2(db, "SELECT * FROM v", -1, &stmt, nullptr), SQH_ERROR);
  EXPECT_STREQ(sqh_errmsg(db), "access to view \"v\" prohibited");
}

TEST_F(Switches, ResetDatabaseEmptiesIt) {
  exec("CREATE TABLE t(a); INSERT INTO t VALUES(1)");
  // The switch by itself empties nothing: the VACUUM run while it is on does, and it is turned off
  // again before normal use.
  ASSERT_EQ(set(db, "reset_database", 1), 1);
  exec("VACUUM");
  ASSERT_EQ(set(db, "reset_database", 0), 0);
  EXPECT_EQ(first_value(db, "SELECT count(*) FROM sqlite_schema"), "0");
}

TEST_F(Switches, MainDatabaseTakesTheHostsName) {
  // Static, because the connection belongs to the fixture and outlives this function's locals.
  static const char name[] = "store";  // SQLite keeps this address
  ASSERT_EQ(sqh_db_config_maindbname(db, name), 0);
  exec("CREATE TABLE store.t(a); INSERT INTO t VALUES(4)");
  EXPECT_STREQ(sqh_db_name(db, 0), "store");
  EXPECT_EQ(first_value(db, "SELECT a FROM store.t"), "4");
}

TEST_F(Switches, AttachAndComments) {
  const std::string fresh = scratch_path("switches-attach.db");
  const std::string attach = "ATTACH '" + fresh + "' AS other";
  // Without ATTACH_CREATE a missing file is not made.
  ASSERT_EQ(set(db, "enable_attach_create", 0), 0);
  // Relies on the file not existing yet; one left by an earlier run would let the ATTACH succeed.
  EXPECT_EQ(sqh_exec(db, attach.c_str(), nullptr, nullptr, nullptr), SQH_CANTOPEN);
  ASSERT_EQ(set(db, "enable_attach_create", 1), 1);
  exec(attach.c_str());
  // The table gives the later INSERT a target, and the DETACH frees the name so that the file can
  // be attached again under the write switch.
  exec("CREATE TABLE other.t(a); DETACH other");
  // Without ATTACH_WRITE an attached database is read-only.
  ASSERT_EQ(set(db, "enable_attach_write", 0), 0);
  exec(attach.c_str());
  EXPECT_EQ(sqh_exec(db, "INSERT INTO other.t VALUES(1)", nullptr, nullptr, nullptr), SQH_READONLY);
  EXPECT_EQ(sqh_db_readonly(db, "other"), 1);
  exec("DETACH other");

  EXPECT_EQ(first_value(db, "SELECT 1 -- a comment"), "1");
  ASSERT_EQ(set(db, "enable_comments", 0), 0);
  handle stmt = nullptr;
  for (const char *sql : {"SELECT 1 -- a comment", "SELECT /* a comment */ 1"}) {
    EXPECT_EQ(sqh_prepare_v2(db, sql, -1, &stmt, nullptr), SQH_ERROR) << sql;
    EXPECT_EQ(stmt, nullptr) << sql;
  }
}

TEST_F(Switches, FloatingPointDigitsOfRealToText) {
  int digits = -7;
  // SQLite 3.52.0 and later default to 17 significant digits (15 before).
  ASSERT_EQ(sqh_db_config_fp_digits(db, 0, &digits), 0);
  EXPECT_EQ(digits, 17);
  EXPECT_EQ(first_value(db, "SELECT CAST(0.1 AS TEXT)"), "0.1");
  EXPECT_EQ(first_value(db, "SELECT CAST(0.1 + 0.2 AS TEXT)"), "0.30000000000000004");
  // The rows depend on their order, since a refused value leaves the previous row's setting: 3
  // reports 15 from the first row, and 2, 24, -1 and 0 report 23.
  const struct {
    int asked, stored;
    const char *text;
  } cases[] = {
      {15, 15, "0.3"},
      {3, 15, "0.3"},  // 4 to 23 are taken (the documentation says 3 to 23)
      {4, 4, "0.3"},
      // SQLite prints at most 18 significant digits, whatever the setting.
      {23, 23, "0.300000000000000044"},
      {2, 23, "0.300000000000000044"},   // out of range: unchanged
      {24, 23, "0.300000000000000044"},  // likewise
      {-1, 23, "0.300000000000000044"},  // likewise
      {0, 23, "0.300000000000000044"},   // 0 only reports
  };
  for (const auto &c : cases) {
    // Without this reset, a call that left the slot alone would pass in the last rows, which all
    // expect 23.
    digits = -7;
    ASSERT_EQ(sqh_db_config_fp_digits(db, c.asked, &digits), 0) << c.asked;
    EXPECT_EQ(digits, c.stored) << c.asked;
    EXPECT_EQ(first_value(db, "SELECT CAST(0.1 + 0.2 AS TEXT)"), c.text) << c.asked;
  }
  // The setting is still 23 here, so the 17-digit text below proves that the call took effect
  // without a slot.
  EXPECT_EQ(sqh_db_config_fp_digits(db, 17, nullptr), 0);  // the slot may be left out
  EXPECT_EQ(first_value(db, "SELECT CAST(0.1 + 0.2 AS TEXT)"), "0.30000000000000004");
}

// ---- Errors a host sets, lock timeouts ----------------------------------------

TEST_F(ConnectionState, HostSetsTheErrorCodeAndMessage) {
  static const char message[] = "the host's own message";
  const struct {
    int code;
    // A null message selects the code's standard text, while an empty one is kept as empty.
    const char *message, *expected;
  } cases[] = {
      {SQH_CONSTRAINT, message, message},
      {SQH_BUSY, nullptr, "database is locked"},  // 0: the code's own message
      {SQH_IOERR_READ, "", ""},
      {SQH_OK, nullptr, "not an error"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(sqh_set_errmsg(db, c.code, c.message), 0) << c.code;
    EXPECT_EQ(sqh_extended_errcode(db), c.code);
    // The plain code is the low byte of the extended one: SQLITE_IOERR_READ is 266, or 256 + 10,
    // which gives 10.
    EXPECT_EQ(sqh_errcode(db), c.code & 0xFF);
    EXPECT_STREQ(sqh_errmsg(db), c.expected) << c.code;
  }
  // SQLite's next call puts its own error in place.
  handle stmt = nullptr;
  // The loop ended on SQH_OK, so an error is set again for the failing prepare to replace.
  ASSERT_EQ(sqh_set_errmsg(db, SQH_CONSTRAINT, message), 0);
  EXPECT_EQ(sqh_prepare_v2(db, "SELECT * FROM missing", -1, &stmt, nullptr), SQH_ERROR);
  EXPECT_STREQ(sqh_errmsg(db), "no such table: missing");
  EXPECT_EQ(sqh_set_errmsg(nullptr, SQH_ERROR, message), SQH_MISUSE);
}

TEST_F(ConnectionState, SetlkTimeoutChecksItsValueInThisBuild) {
  // This build has no blocking locks: any timeout from -1 on is accepted
  // and changes nothing; below -1 is out of range.
  for (int ms : {-1, 0, 1, 5000, 2147483647})
    for (int flags : {0, SQH_SETLK_BLOCK_ON_CONNECT})
      EXPECT_EQ(sqh_setlk_timeout(db, ms, flags), 0) << ms;
  EXPECT_EQ(sqh_setlk_timeout(db, -2, 0), SQH_RANGE);
  // The lowest int, written as a subtraction because 2147483648 does not fit an int before the
  // minus sign applies.
  EXPECT_EQ(sqh_setlk_timeout(db, -2147483647 - 1, 0), SQH_RANGE);
  EXPECT_EQ(sqh_setlk_timeout(nullptr, 0, 0), SQH_MISUSE);
}

}  // namespace
