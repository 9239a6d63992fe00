// Callbacks registered with a connection, called by SQLite with the host's
// cdecl functions below, and SQLite honouring their answers.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "database.h"
#include "host.h"

using namespace host;

namespace {

using busy_fn = int (*)(void *, int);
using commit_fn = int (*)(void *);
using rollback_fn = void (*)(void *);
using trace_fn = void (*)(void *, const char *);
using progress_fn = int (*)(void *);
using authorizer_fn = int (*)(void *, int, const char *, const char *, const char *, const char *);
using wal_fn = int (*)(void *, handle, const char *, int);
using collation_needed_fn = void (*)(void *, handle, int, const char *);

// Turns a function of any signature into the untyped pointer that the hook entries take. Nothing
// checks the signature after this, so the callback must match what SQLite calls.
template <class F>
void *address(F *fn) {
  return reinterpret_cast<void *>(fn);
}

// A host's tag for user data: a small integer as a pointer.
void *tag(int n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }

// ---- Busy handler --------------------------------------------------------------

struct Busy {
  std::vector<int> counts;
  int retries = 0;           // answers "try again" this many times
  handle release = nullptr;  // commits this connection on the second call
};

// Records the count, which SQLite starts at 0 for each wait on a lock, and answers non-zero to try
// again. With retries = 3 the counts 0, 1 and 2 are answered 1 and count 3 is answered 0, so the
// handler is called four times before the statement fails.
int on_busy(void *arg, int count) {
  Busy *busy = static_cast<Busy *>(arg);
  busy->counts.push_back(count);
  // Committing from inside the handler is allowed because it acts on the other connection; a busy
  // handler must not touch the connection that called it.
  if (busy->release != nullptr && count == 1) {
    sqh_exec(busy->release, "COMMIT", nullptr, nullptr, nullptr);
  }
  return count < busy->retries ? 1 : 0;
}

int ignore_rows(void *, int, char **, char **) { return 0; }

class BusyHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    const std::string path = scratch_path("busy-" + std::to_string(++serial) + ".db");
    ASSERT_EQ(sqh_open(path.c_str(), &writer), 0);
    ASSERT_EQ(sqh_open(path.c_str(), &reader), 0);
    // The transaction stays open after this call, so its exclusive lock keeps the reader out until
    // someone commits on writer.
    ASSERT_EQ(sqh_exec(writer, "CREATE TABLE t(a); BEGIN EXCLUSIVE; INSERT INTO t VALUES(1)",
                       nullptr, nullptr, nullptr),
              0);
  }
  void TearDown() override {
    // The result is ignored because a test may have committed already, and a COMMIT without a
    // transaction is an error.
    sqh_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    EXPECT_EQ(sqh_close(reader), 0);
    EXPECT_EQ(sqh_close(writer), 0);
  }
  int read() {
    return sqh_exec(reader, "SELECT * FROM t", reinterpret_cast<void *>(ignore_rows), nullptr,
                    nullptr);
  }
  handle writer = nullptr, reader = nullptr;
};

TEST_F(BusyHandler, DecidesTheRetries) {
  Busy busy;
  busy.retries = 3;
  EXPECT_EQ(sqh_busy_handler(reader, on_busy, &busy), 0);
  EXPECT_EQ(read(), 5);
  EXPECT_EQ(busy.counts, (std::vector<int>{0, 1, 2, 3}));

  // A handler that waits until the lock is gone lets the call succeed.
  Busy patient;
  patient.retries = 1000;
  // The limit of 1000 is not reached: count 0 is answered "again", count 1 commits the writer and
  // is answered "again", and the third attempt finds the lock gone. That leaves the counts 0 and
  // 1.
  patient.release = writer;
  ASSERT_EQ(sqh_busy_handler(reader, on_busy, &patient), 0);
  EXPECT_EQ(read(), 0);
  EXPECT_EQ(patient.counts, (std::vector<int>{0, 1}));
}

TEST_F(BusyHandler, SharesItsPlaceWithTheBusyTimeout) {
  // The handler replaces a long timeout: it alone decides, at once.
  ASSERT_EQ(sqh_busy_timeout(reader, 100000), 0);
  // With retries left at 0 the first call already refuses, so one recorded count and no long wait
  // show that the timeout is gone.
  Busy busy;
  ASSERT_EQ(sqh_busy_handler(reader, on_busy, &busy), 0);
  EXPECT_EQ(read(), 5);
  EXPECT_EQ(busy.counts, (std::vector<int>{0}));

  // A timeout replaces the handler.
  ASSERT_EQ(sqh_busy_timeout(reader, 20), 0);
  EXPECT_EQ(read(), 5);
  EXPECT_EQ(busy.counts.size(), 1u);

  ASSERT_EQ(sqh_busy_handler(reader, on_busy, &busy), 0);
  ASSERT_EQ(sqh_busy_handler(reader, nullptr, nullptr), 0);  // removed: fail at once
  EXPECT_EQ(read(), 5);
  EXPECT_EQ(busy.counts.size(), 1u);
}

// ---- Previous user data of the six hooks -------------------------------------

int commit_ok(void *) { return 0; }
void rollback_seen(void *) {}
void update_seen(void *, int, const char *, const char *, int64_t) {}
void trace_seen(void *, const char *) {}
void profile_seen(void *, const char *, uint64_t) {}
int wal_seen(void *, handle, const char *, int) { return 0; }

TEST_F(Database, EachHookReturnsThePreviousUserData) {
  const struct {
    const char *name;
    // One common signature for all entries. The lambdas capture nothing, so they convert to this
    // plain function pointer and hide the differences between the entries' own parameter types.
    void *(*entry)(handle, void *, void *);
    void *callback;
    void *first;
  } hooks[] = {
      {"commit", [](handle d, void *f, void *a) { return sqh_commit_hook(d, f, a); },
       address(commit_ok), nullptr},
      {"rollback", [](handle d, void *f, void *a) { return sqh_rollback_hook(d, f, a); },
       address(rollback_seen), nullptr},
      {"update", [](handle d, void *f, void *a) { return sqh_update_hook(d, f, a); },
       address(update_seen), nullptr},
      {"trace", [](handle d, void *f, void *a) { return sqh_trace(d, f, a); }, address(trace_seen),
       nullptr},
      {"profile", [](handle d, void *f, void *a) { return sqh_profile(d, f, a); },
       address(profile_seen), nullptr},
      // A new connection's automatic checkpoint is SQLite's own WAL hook,
      // with the 1000-frame threshold as its user data.
      {"wal", [](handle d, void *f, void *a) { return sqh_wal_hook(d, f, a); }, address(wal_seen),
       tag(1000)},
  };
  // All hooks are registered before any of them is replaced. If two kinds shared a place, the
  // later one would return the 7 of the earlier one here instead of its own first value. The
  // second loop then goes from 7 to 8 to null to see each replacement hand back its predecessor.
  for (const auto &h : hooks) {
    EXPECT_EQ(h.entry(db, h.callback, tag(7)), h.first) << h.name;
  }
  // Each kind has a place of its own: the 7s are all still there.
  for (const auto &h : hooks) {
    EXPECT_EQ(h.entry(db, h.callback, tag(8)), tag(7)) << h.name;
    EXPECT_EQ(h.entry(db, nullptr, nullptr), tag(8)) << h.name;
    EXPECT_EQ(h.entry(db, nullptr, nullptr), nullptr) << h.name;
  }
}

// ---- Commit and rollback hooks ------------------------------------------------

struct Transactions {
  // Counts calls of the commit hook and not successful commits: a vetoed commit is counted too.
  int commits = 0;
  int rollbacks = 0;
  int veto = 0;
};

int on_commit(void *arg) {
  Transactions *t = static_cast<Transactions *>(arg);
  ++t->commits;
  return t->veto;
}

void on_rollback(void *arg) { ++static_cast<Transactions *>(arg)->rollbacks; }

class Hooks : public Database {};

TEST_F(Hooks, CommitHookCanTurnACommitIntoARollback) {
  exec("CREATE TABLE t(a)");
  Transactions t;
  ASSERT_EQ(sqh_commit_hook(db, address(on_commit), &t), nullptr);
  ASSERT_EQ(sqh_rollback_hook(db, address(on_rollback), &t), nullptr);

  exec("INSERT INTO t VALUES(1)");
  EXPECT_EQ(t.commits, 1);
  EXPECT_EQ(t.rollbacks, 0);

  t.veto = 1;
  EXPECT_EQ(sqh_exec(db, "INSERT INTO t VALUES(2)", nullptr, nullptr, nullptr), SQH_CONSTRAINT);
  EXPECT_EQ(sqh_extended_errcode(db), SQH_CONSTRAINT_COMMITHOOK);  // SQLITE_CONSTRAINT_COMMITHOOK
  EXPECT_EQ(t.commits, 2);
  // The vetoed commit ends as a rollback, so one INSERT calls both hooks.
  EXPECT_EQ(t.rollbacks, 1);
  t.veto = 0;
  EXPECT_EQ(first_value(db, "SELECT count(*) FROM t"), "1");

  exec("BEGIN; INSERT INTO t VALUES(3); ROLLBACK");
  EXPECT_EQ(t.commits, 2);
  EXPECT_EQ(t.rollbacks, 2);
  exec("SELECT * FROM t");  // a read commits nothing
  EXPECT_EQ(t.commits, 2);
}

// ---- Update hook --------------------------------------------------------------

struct Change {
  void *arg;
  int op;
  std::string database, table;
  uint32_t low, high;
};

// Global because the user data in this test is a bare number and cannot lead the callback to a
// container. A test that uses it has to clear it first.
std::vector<Change> changes;

// The host's view: a 64-bit argument is two 32-bit words on 32-bit Windows.
#if defined(_WIN32) && defined(__i386__)
void on_update(void *arg, int op, const char *database, const char *table, uint32_t rowid_low,
               uint32_t rowid_high) {
  changes.push_back({arg, op, database, table, rowid_low, rowid_high});
}
#else
void on_update(void *arg, int op, const char *database, const char *table, int64_t rowid) {
  // The value is made unsigned before the shift, so a negative rowid splits cleanly: -2 becomes
  // low 0xFFFFFFFE and high 0xFFFFFFFF, the same words that the 32-bit variant receives.
  changes.push_back({arg, op, database, table, static_cast<uint32_t>(rowid),
                     static_cast<uint32_t>(static_cast<uint64_t>(rowid) >> 32)});
}
#endif

TEST_F(Hooks, UpdateHookGetsTheRowidAsTwoWords) {
  exec("CREATE TABLE t(a); ATTACH ':memory:' AS aux; CREATE TABLE aux.u(b)");
  changes.clear();
  ASSERT_EQ(sqh_update_hook(db, address(on_update), tag(5)), nullptr);
  // Rowid 4294967296 is low 0 and high 1, so a lost or swapped word changes the result. The DELETE
  // needs its WHERE: without one, SQLite may empty the whole table at once and not call the update
  // hook for the rows.
  exec(
      "INSERT INTO t(rowid, a) VALUES(4294967296, 1);"
      "UPDATE t SET a = 2 WHERE rowid = 4294967296;"
      "INSERT INTO aux.u(rowid, b) VALUES(-2, 1);"
      "DELETE FROM aux.u WHERE b = 1");
  ASSERT_EQ(changes.size(), 4u);
  const struct {
    int op;
    const char *database, *table;
    uint32_t low, high;
  } expected[] = {
      {18, "main", "t", 0, 1},  // SQLITE_INSERT
      {23, "main", "t", 0, 1},  // SQLITE_UPDATE
      {18, "aux", "u", 0xFFFFFFFE, 0xFFFFFFFF},
      {9, "aux", "u", 0xFFFFFFFE, 0xFFFFFFFF},  // SQLITE_DELETE
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].arg, tag(5)) << i;
    EXPECT_EQ(changes[i].op, expected[i].op) << i;
    EXPECT_EQ(changes[i].database, expected[i].database) << i;
    EXPECT_EQ(changes[i].table, expected[i].table) << i;
    EXPECT_EQ(changes[i].low, expected[i].low) << i;
    EXPECT_EQ(changes[i].high, expected[i].high) << i;
  }
  EXPECT_EQ(sqh_update_hook(db, nullptr, nullptr), tag(5));
  exec("INSERT INTO t VALUES(3)");
  EXPECT_EQ(changes.size(), 4u);
}

// ---- Trace and profile --------------------------------------------------------

std::vector<std::string> traced;
void on_trace(void *arg, const char *sql) {
  EXPECT_EQ(arg, tag(3));
  traced.push_back(sql);
}

struct Profiled {
  std::string sql;
  uint32_t low, high;
};
std::vector<Profiled> profiled;

#if defined(_WIN32) && defined(__i386__)
void on_profile(void *arg, const char *sql, uint32_t ns_low, uint32_t ns_high) {
  EXPECT_EQ(arg, tag(4));
  profiled.push_back({sql, ns_low, ns_high});
}
#else
void on_profile(void *arg, const char *sql, uint64_t ns) {
  EXPECT_EQ(arg, tag(4));
  profiled.push_back({sql, static_cast<uint32_t>(ns), static_cast<uint32_t>(ns >> 32)});
}
#endif

// Counts up to 300000 inside SQLite, without a table. It runs long enough to give a non-zero time
// on a millisecond clock and many calls of the progress handler.
constexpr const char *slow_query =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) "
    "SELECT sum(x) FROM c";

TEST_F(Hooks, TraceSeesEachStatementWithItsParameters) {
  traced.clear();
  ASSERT_EQ(sqh_trace(db, address(on_trace), tag(3)), nullptr);
  exec("CREATE TABLE t(a); INSERT INTO t VALUES(1)");
  handle stmt = prepare("SELECT ?1 + 1");
  const value_cell big = value_cell::of_int64(4294967296);
  ASSERT_EQ(sqh_bind_int64(stmt, 1, big.address()), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  // A statement is traced when it starts to run, with bound values written into its text, so ?1
  // appears as 4294967296. The two statements of one exec arrive separately, the first with its
  // semicolon.
  EXPECT_EQ(traced, (std::vector<std::string>{"CREATE TABLE t(a);", "INSERT INTO t VALUES(1)",
                                              "SELECT 4294967296 + 1"}));
}

TEST_F(Hooks, ProfileGetsTheElapsedNanosecondsAsTwoWords) {
  profiled.clear();
  ASSERT_EQ(sqh_profile(db, address(on_profile), tag(4)), nullptr);
  const auto start = std::chrono::steady_clock::now();
  exec(slow_query);
  const auto wall =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count();
  ASSERT_EQ(profiled.size(), 1u);
  EXPECT_EQ(profiled[0].sql, slow_query);
  // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // If the words came swapped, a few milliseconds would turn into an enormous number and break the
  // upper bound below.
  const uint64_t ns = (uint64_t{profiled[0].high} << 32) | profiled[0].low;
  // SQLite times the run with its VFS clock in whole milliseconds, within
  // the host's wall time of the whole call: allow one tick of a coarse clock
  // above it, and preparing and scheduling below it.
  EXPECT_LE(ns, static_cast<uint64_t>(wall) + 20000000) << "wall " << wall;
  // The reported time must be at least a quarter of the wall time. For a wall time of 40 ms the
  // two bounds accept 10 to 60 ms.
  EXPECT_GE(ns * 4, static_cast<uint64_t>(wall)) << "wall " << wall;
  EXPECT_GT(ns, 0u);
}

TEST_F(Hooks, TraceAndProfileSwitchEachOtherOff) {
  // SQLite 3.46.1 keeps a place for each, but registering either one clears
  // the flag that makes SQLite call the other.
  profiled.clear();
  traced.clear();
  sqh_profile(db, address(on_profile), tag(4));
  // The order matters: the trace is registered last, so it alone sees SELECT 1. Registering the
  // profile again turns this round for SELECT 2.
  sqh_trace(db, address(on_trace), tag(3));
  exec("SELECT 1");
  EXPECT_EQ(traced.size(), 1u);
  EXPECT_EQ(profiled.size(), 0u);

  sqh_profile(db, address(on_profile), tag(4));
  exec("SELECT 2");
  EXPECT_EQ(traced.size(), 1u);
  EXPECT_EQ(profiled.size(), 1u);
  EXPECT_EQ(sqh_trace(db, nullptr, nullptr), tag(3)) << "the trace place was kept";
}

// ---- Progress handler ---------------------------------------------------------

struct Progress {
  int calls = 0;
  // The number of the call that interrupts the query, counted from 1. With 0 or -1 it never
  // matches, because calls is raised before the comparison.
  int stop_at = 0;
};

int on_progress(void *arg) {
  Progress *p = static_cast<Progress *>(arg);
  ++p->calls;
  return p->calls == p->stop_at ? 1 : 0;
}

TEST_F(Hooks, ProgressHandlerInterruptsALongQuery) {
  Progress progress;
  progress.stop_at = 5;
  sqh_progress_handler(db, 100, on_progress, &progress);
  EXPECT_EQ(sqh_exec(db, slow_query, nullptr, nullptr, nullptr), SQH_INTERRUPT);
  EXPECT_EQ(progress.calls, 5);
  EXPECT_STREQ(sqh_errmsg(db), "interrupted");

  // An interval of 0 or less removes it.
  for (int interval : {0, -1}) {
    // Each pass first registers a working handler, so that the call after it has something to
    // remove. stop_at is still 5, so a handler that stayed would not only count calls but also
    // interrupt the query and make exec fail.
    sqh_progress_handler(db, 100, on_progress, &progress);
    sqh_progress_handler(db, interval, on_progress, &progress);
    progress.calls = 0;
    exec(slow_query);
    EXPECT_EQ(progress.calls, 0) << interval;
  }
  // Answering 0 lets the query run to the end.
  progress.stop_at = -1;
  sqh_progress_handler(db, 1000, on_progress, &progress);
  exec(slow_query);
  // Each of the 300000 rows takes at least one virtual machine instruction, so at one call per
  // 1000 instructions there are 300 calls or more.
  EXPECT_GT(progress.calls, 10);
}

// ---- Authorizer ---------------------------------------------------------------

struct Action {
  // The meaning of the four strings depends on the code. For SQLITE_READ they are the table, the
  // column, the database and the trigger or view that caused the access.
  int code;
  std::string a, b, c, d;
};

struct Authority {
  std::vector<Action> actions;
  int answer_for_secret = 0;
};

int on_authorize(void *arg, int code, const char *a, const char *b, const char *c, const char *d) {
  Authority *auth = static_cast<Authority *>(arg);
  auto s = [](const char *t) { return t ? std::string(t) : std::string("<0>"); };
  auth->actions.push_back({code, s(a), s(b), s(c), s(d)});
  // The code is tested first because b names a column only for a read, and null is ruled out
  // before strcmp. All other actions are answered 0, which allows them.
  const bool secret = code == 20 && b != nullptr && std::strcmp(b, "secret") == 0;  // SQLITE_READ
  return secret ? auth->answer_for_secret : 0;
}

TEST_F(Hooks, AuthorizerDeniesOrIgnores) {
  exec("CREATE TABLE t(open, secret); INSERT INTO t VALUES('a', 'b')");
  Authority auth;
  ASSERT_EQ(sqh_set_authorizer(db, on_authorize, &auth), 0);

  auth.answer_for_secret = 1;  // SQLITE_DENY
  handle stmt = reinterpret_cast<handle>(1);
  // SQLite asks the authorizer while it compiles a statement, so the denial fails the prepare and
  // there is no statement to step.
  EXPECT_EQ(sqh_prepare_v2(db, "SELECT open, secret FROM t", -1, &stmt, nullptr), SQH_AUTH);
  EXPECT_EQ(stmt, nullptr);
  EXPECT_STREQ(sqh_errmsg(db), "access to t.secret is prohibited");
  // The list also holds other actions of the same statement, such as the select itself and the
  // read of open, so the wanted one is searched for. "<0>" as the last string means that no view
  // or trigger was involved.
  bool seen = false;
  for (const Action &a : auth.actions)
    seen |= a.code == 20 && a.a == "t" && a.b == "secret" && a.c == "main" && a.d == "<0>";
  EXPECT_TRUE(seen) << "no SQLITE_READ of t.secret in main";

  auth.answer_for_secret = 2;  // SQLITE_IGNORE: the column reads as NULL
  // The new variable hides the fixture's method of the same name inside its own initializer, so
  // this-> is needed to call it.
  handle row = this->row("SELECT open, secret FROM t");
  EXPECT_STREQ(sqh_column_text(row, 0), "a");
  EXPECT_EQ(sqh_column_text(row, 1), nullptr);

  EXPECT_EQ(sqh_set_authorizer(db, nullptr, nullptr), 0);
  auth.actions.clear();
  // Compiled anew, because the answers of an authorizer are built into a statement: one prepared
  // under SQLITE_IGNORE holds NULL in place of the column.
  handle again = this->row("SELECT secret FROM t");
  EXPECT_STREQ(sqh_column_text(again, 0), "b");
  EXPECT_TRUE(auth.actions.empty());
}

// ---- WAL hook -----------------------------------------------------------------

struct WalCommits {
  handle db = nullptr;
  std::vector<int> frames;
  std::vector<std::string> names;
  int answer = 0;
};

int on_wal(void *arg, handle db, const char *name, int frames) {
  WalCommits *w = static_cast<WalCommits *>(arg);
  EXPECT_EQ(db, w->db);
  w->frames.push_back(frames);
  w->names.push_back(name);
  return w->answer;
}

TEST(WalHook, CalledAfterEachCommitAndSharesItsPlace) {
  // A file is needed here, since an in-memory database cannot switch to WAL mode.
  const std::string path = scratch_path("wal-hook.db");
  handle db = nullptr;
  ASSERT_EQ(sqh_open(path.c_str(), &db), 0);
  ASSERT_EQ(sqh_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(a)", nullptr, nullptr, nullptr),
            0);
  WalCommits w;
  w.db = db;
  sqh_wal_hook(db, address(on_wal), &w);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(sqh_exec(db, "INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(w.frames.size(), 3u);
  EXPECT_EQ(w.names[0], "main");
  // The hook replaced the automatic checkpoint: the WAL only grows.
  EXPECT_GT(w.frames[1], w.frames[0]);
  EXPECT_GT(w.frames[2], w.frames[1]);

  // An error from the hook is the statement's, after the commit.
  w.answer = 1;
  // The row is already committed when the hook answers, so the call fails and the row still
  // counts: three from the loop and this one make 4.
  EXPECT_EQ(sqh_exec(db, "INSERT INTO t VALUES(2)", nullptr, nullptr, nullptr), SQH_ERROR);
  w.answer = 0;
  EXPECT_EQ(first_value(db, "SELECT count(*) FROM t"), "4");

  // The automatic checkpoint takes the place back.
  ASSERT_EQ(sqh_wal_autocheckpoint(db, 1000), 0);
  const size_t calls = w.frames.size();
  ASSERT_EQ(sqh_exec(db, "INSERT INTO t VALUES(3)", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(w.frames.size(), calls);
  EXPECT_EQ(sqh_wal_hook(db, nullptr, nullptr), tag(1000));
  EXPECT_EQ(sqh_close(db), 0);
}

// ---- Collation needed ---------------------------------------------------------

struct Needed {
  void *arg;
  handle db;
  int encoding;
  std::string name;
};
std::vector<Needed> needed;

// Descending byte order.
int reverse_compare(void *, int n1, const void *a, int n2, const void *b) {
  // The common bytes decide first, with the sign turned round. If they are equal, the longer value
  // comes first: for "ab" and "a" the common length is 1, the bytes agree and 1 - 2 = -1 puts "ab"
  // in front, the reverse of the usual order.
  const int common = n1 < n2 ? n1 : n2;
  const int c = std::memcmp(a, b, common);
  return c != 0 ? -c : n2 - n1;
}

void on_collation_needed(void *arg, handle db, int encoding, const char *name) {
  needed.push_back({arg, db, encoding, name});
  // Looked up by name at run time because a library may lack this entry; calling it directly would
  // need it to be there.
  const auto create =
      reinterpret_cast<signature::sqh_create_collation>(find("sqh_create_collation"));
  // The user data doubles as a switch. With null the request is only recorded and the prepare
  // fails for want of the collation; with a non-null pointer the collation is registered during
  // the callback, and SQLite then finds it and finishes the same prepare.
  if (create != nullptr && arg != nullptr) create(db, name, 1, nullptr, reverse_compare);
}

TEST_F(Hooks, CollationNeededGetsItsUserDataFirst) {
  exec("CREATE TABLE t(a); INSERT INTO t VALUES('a'), ('c'), ('b')");
  needed.clear();
  // The user data comes before the callback here.
  ASSERT_EQ(sqh_collation_needed(db, nullptr, on_collation_needed), 0);
  handle stmt = reinterpret_cast<handle>(1);
  EXPECT_EQ(sqh_prepare_v2(db, "SELECT a FROM t ORDER BY a COLLATE backwards", -1, &stmt, nullptr),
            1);
  EXPECT_STREQ(sqh_errmsg(db), "no such collation sequence: backwards");
  ASSERT_EQ(needed.size(), 1u);
  EXPECT_EQ(needed[0].db, db);
  EXPECT_EQ(needed[0].encoding, 1);  // SQLITE_UTF8
  EXPECT_EQ(needed[0].name, "backwards");

  int marker = 0;
  ASSERT_EQ(sqh_collation_needed(db, &marker, on_collation_needed), 0);
  if (find("sqh_create_collation") == nullptr)
    GTEST_SKIP() << "this library has no sqh_create_collation to register one with";
  std::string order;
  handle rows = prepare("SELECT a FROM t ORDER BY a COLLATE backwards");
  while (sqh_step(rows) == SQH_ROW) order += sqh_column_text(rows, 0);
  EXPECT_EQ(order, "cba");
  ASSERT_EQ(needed.size(), 2u);
  EXPECT_EQ(needed[1].arg, &marker);
  prepare("SELECT a FROM t ORDER BY a COLLATE backwards");
  EXPECT_EQ(needed.size(), 2u) << "registered once, needed once";
}

#if defined(_WIN32) && defined(__i386__)
// ---- A new callback address for every call ----------------------------------------

// The library's thunk sections: 64 KiB views of a mapped section that run
// (read-and-execute), as thunks.cpp maps them.
int thunk_sections() {
  int sections = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char *at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region &&
                                 at < reinterpret_cast<const char *>(0x7FFF0000);
       at = static_cast<const char *>(region.BaseAddress) + region.RegionSize)
    if (region.Type == MEM_MAPPED && region.Protect == PAGE_EXECUTE_READ &&
        region.RegionSize == 65536)
      ++sections;
  return sections;
}

int even_rows = 0, odd_rows = 0;
int count_even(void *, int, char **, char **) { return ++even_rows, 0; }
int count_odd(void *, int, char **, char **) { return ++odd_rows, 0; }

// A host whose FFI makes a new function for each call (a closure each time
// sqh_exec is called) passes SQLite a new address each time: a stub that
// jumps to the callback, as such an FFI makes. Each call's thunk is lent to
// it and reused after it, so the thunks' memory does not grow with the
// calls, and each call reaches its own function.
TEST_F(Database, ExecWithANewCallbackEachTimeReusesItsThunk) {
  constexpr int calls = 10000;  // 16 bytes each: 160 000 bytes of thunks if kept
  auto *stubs = static_cast<unsigned char *>(
      VirtualAlloc(nullptr, calls * 16, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  ASSERT_NE(stubs, nullptr);
  for (int i = 0; i < calls; ++i) {
    unsigned char *stub = stubs + i * 16;
    const auto target =
        reinterpret_cast<intptr_t>(i % 2 ? address(count_odd) : address(count_even));
    const auto jump = static_cast<int32_t>(target - reinterpret_cast<intptr_t>(stub + 5));
    stub[0] = 0xE9;  // jmp target
    std::memcpy(stub + 1, &jump, 4);
  }
  FlushInstructionCache(GetCurrentProcess(), stubs, calls * 16);
  ASSERT_EQ(sqh_exec(db, "SELECT 1", address(count_even), nullptr, nullptr), 0);  // a first section
  const int before = thunk_sections();
  even_rows = odd_rows = 0;
  for (int i = 0; i < calls; ++i)
    ASSERT_EQ(sqh_exec(db, "SELECT 1", stubs + i * 16, nullptr, nullptr), 0) << i;
  EXPECT_EQ(even_rows, calls / 2);
  EXPECT_EQ(odd_rows, calls / 2);
  EXPECT_LE(thunk_sections(), before) << "the thunks were not reused";
  VirtualFree(stubs, 0, MEM_RELEASE);
}
#endif

}  // namespace
