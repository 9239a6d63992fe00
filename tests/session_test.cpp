// Sessions and changesets as a host uses them, on two databases: a session
// records inserts, updates and deletes on a rowid table, a rowid table with a
// composite key and a WITHOUT ROWID table; its changeset and patchset bring a
// copy to the same rows; iterating reports each change as SQLite linked into
// the test reports it (and the bytes are the same); conflicts reach the
// host's handler with each kind and its answer is honoured; invert undoes;
// concat, changegroups and rebasers merge; the streaming forms give the bytes
// of the buffered ones; a table filter limits what is recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database.h"
#include "host.h"
#include "sqlite3.h"

using namespace host;

namespace {

using bytes = std::vector<unsigned char>;

// The starting rows of nearly every test here. A changeset holds only differences, so the source
// and the copy it is applied to must both begin from this same text. The rows cover values that
// are easily confused: NULL beside the empty blob x'', 0.1, which has no exact binary form, and an
// untyped note column holding text, NULL and a real.
const char *const schema =
    "CREATE TABLE item(id INTEGER PRIMARY KEY, name TEXT, price REAL, data BLOB);"
    "CREATE TABLE stock(shop TEXT, sku INTEGER, qty INTEGER, PRIMARY KEY(shop, sku));"
    "CREATE TABLE tag(item INTEGER, label TEXT, note, PRIMARY KEY(item, label)) WITHOUT ROWID;"
    "INSERT INTO item VALUES(1, 'pen', 1.25, x'01'), (2, 'cup', 4.5, NULL), (3, 'box', 0.1, x'');"
    "INSERT INTO stock VALUES('north', 1, 10), ('north', 2, 20), ('south', 1, 30);"
    "INSERT INTO tag VALUES(1, 'blue', 'x'), (2, 'red', NULL), (3, 'old', 3.5);";
// Each statement changes exactly one row: four in item, three in stock and three in tag, ten in
// all. Tests below rely on those counts, so adding a statement means changing them too.
// edits_without_deletes splits this text at semicolons, so no string literal may contain one, each
// statement must end with one, and no space may precede DELETE.
const char *const edits =
    "INSERT INTO item VALUES(4, 'lamp', -19.5, x'00ff10');"
    "INSERT INTO item VALUES(5, 'big', 1099511627776, 'text in a blob column');"
    "UPDATE item SET price = price * 3, name = 'tall ' || name WHERE id = 2;"
    "DELETE FROM item WHERE id = 3;"
    "INSERT INTO stock VALUES('east', -9223372036854775808, 1);"
    "UPDATE stock SET qty = qty - 1 WHERE shop = 'south';"
    "DELETE FROM stock WHERE shop = 'north' AND sku = 1;"
    "INSERT INTO tag VALUES(4, 'new', 'caf\xc3\xa9');"
    "UPDATE tag SET note = NULL WHERE item = 1;"
    "DELETE FROM tag WHERE item = 3;";
// The tables content() reads, which must be those schema creates. A table added there but not here
// would be left out of the comparison of two databases.
const char *const tables[] = {"item", "stock", "tag"};

// Gives a new private in-memory database with `sql` already run; the caller must close it. The
// checks are EXPECT rather than ASSERT because ASSERT's bare return does not compile in a function
// that returns a value, so a failure is recorded and the handle is returned all the same.
handle open_database(const char *sql) {
  handle db = nullptr;
  EXPECT_EQ(sqh_open(":memory:", &db), SQH_OK);
  EXPECT_EQ(sqh_exec(db, sql, nullptr, nullptr, nullptr), SQH_OK) << sqh_errmsg(db);
  return db;
}

void run(handle db, const char *sql) {
  EXPECT_EQ(sqh_exec(db, sql, nullptr, nullptr, nullptr), SQH_OK) << sqh_errmsg(db);
}

// A block SQLite allocated for the host: its bytes, and the block released.
bytes take(void *block, int size) {
  // The bytes must be copied before the block is released, since the vector is the only thing left
  // to read afterwards. A size of 0 gives an empty vector.
  bytes out(static_cast<unsigned char *>(block), static_cast<unsigned char *>(block) + size);
  sqh_free(block);
  return out;
}

// Two lower-case digits for each byte, in memory order, so a double shows its low byte first on a
// little-endian machine: 4.5 gives 0000000000001240. The buffer holds two digits and the
// terminating zero, and n of 0 gives an empty string.
std::string hex(const void *data, int n) {
  std::string out;
  char digits[3];
  for (int i = 0; i < n; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<const unsigned char *>(data)[i]);
    out += digits;
  }
  return out;
}

// A value as both sides describe it; "undefined" where the change holds none.
std::string described(handle v) {
  // A null handle means the change carries no value for that column, which differs from carrying
  // SQL NULL: the latter is a real value and falls to the default case as "null".
  if (v == nullptr) return "undefined";
  unsigned char cell[8];
  switch (sqh_value_type(v)) {
    case SQH_INTEGER: sqh_value_int64_into(v, cell); return "i" + std::to_string(read_int64(cell));
    // The double is compared by its eight bytes and not as decimal text, so rounding in printing
    // cannot hide a difference in the last bit.
    case SQH_FLOAT: sqh_value_double_into(v, cell); return "r" + hex(cell, 8);
    // The length is given explicitly, so text with a zero byte inside would be kept whole instead
    // of ending at that byte.
    case SQH_TEXT: return "t'" + std::string(sqh_value_text(v), sqh_value_bytes(v)) + "'";
    case SQH_BLOB: return "b" + hex(sqh_value_blob(v), sqh_value_bytes(v));
    default: return "null";
  }
}

// The counterpart of described() for values read from SQLite directly. Both must produce the same
// spelling for the same value, prefix letters and quotes included, because tests compare the
// strings as they stand; a change to one format has to be made in the other.
std::string reference_described(sqlite3_value *v) {
  if (v == nullptr) return "undefined";
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return "i" + std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
      const double d = sqlite3_value_double(v);
      return "r" + hex(&d, 8);
    }
    case SQLITE_TEXT:
      return "t'" +
             std::string(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                         sqlite3_value_bytes(v)) +
             "'";
    case SQLITE_BLOB: return "b" + hex(sqlite3_value_blob(v), sqlite3_value_bytes(v));
    default: return "null";
  }
}

// The change an iterator is on: table, op, indirect flag, key columns, and
// the old and new values, read through the host's slots.
std::string described_change(handle it) {
  const char *table = nullptr;
  int columns = 0, op = 0, indirect = 0;
  EXPECT_EQ(sqh_changeset_op(it, &table, &columns, &op, &indirect), SQH_OK);
  // The key array belongs to the iterator and is not released here. It has one byte for each
  // column, nonzero where the column is part of the primary key, so stock with its key of shop and
  // sku prints as 110.
  unsigned char *key = nullptr;
  int key_columns = 0;
  EXPECT_EQ(sqh_changeset_pk(it, &key, &key_columns), SQH_OK);
  std::string d = std::string(table) + " op" + std::to_string(op) + (indirect ? " indirect" : "");
  d += " pk ";
  for (int i = 0; i < key_columns; ++i) d += key[i] ? '1' : '0';
  // An insert has no old values and a delete no new ones, and asking for them is an error, so each
  // loop is skipped for that operation. An update runs both, old values first.
  for (int i = 0; op != SQH_INSERT && i < columns; ++i) {
    // The slot is declared anew for each column, so a value left from the previous column can
    // never be printed for one the change does not hold.
    handle v = nullptr;
    EXPECT_EQ(sqh_changeset_old(it, i, &v), SQH_OK);
    d += " old " + described(v);
  }
  for (int i = 0; op != SQH_DELETE && i < columns; ++i) {
    handle v = nullptr;
    EXPECT_EQ(sqh_changeset_new(it, i, &v), SQH_OK);
    d += " new " + described(v);
  }
  return d;
}

// Describes each change in the order the iterator gives them. The iterator reads from the caller's
// buffer, so `changeset` has to stay alive and unchanged until the finalize. Passing
// SQH_CHANGESETSTART_INVERT as flags walks the same bytes as if they had been inverted first.
std::vector<std::string> iterated(const bytes &changeset, int flags = 0) {
  handle it = nullptr;
  EXPECT_EQ(
      sqh_changeset_start_v2(&it, static_cast<int>(changeset.size()), changeset.data(), flags),
      SQH_OK);
  std::vector<std::string> changes;
  int rc;
  while ((rc = sqh_changeset_next(it)) == SQH_ROW) changes.push_back(described_change(it));
  // The loop stops at anything but a row, an error included. Without this check a damaged
  // changeset would look like a shorter but valid one.
  EXPECT_EQ(rc, SQH_DONE);
  EXPECT_EQ(sqh_changeset_finalize(it), SQH_OK);
  return changes;
}

// The same walk as iterated() through SQLite's own functions, building the same strings. It takes
// no flags, so it can only be compared with an iteration that is not inverted. The const_cast is
// there because sqlite3changeset_start takes a non-const pointer.
std::vector<std::string> reference_iterated(const bytes &changeset) {
  sqlite3_changeset_iter *it = nullptr;
  EXPECT_EQ(sqlite3changeset_start(&it, static_cast<int>(changeset.size()),
                                   const_cast<unsigned char *>(changeset.data())),
            SQLITE_OK);
  std::vector<std::string> changes;
  while (sqlite3changeset_next(it) == SQLITE_ROW) {
    const char *table = nullptr;
    int columns = 0, op = 0, indirect = 0, key_columns = 0;
    unsigned char *key = nullptr;
    sqlite3changeset_op(it, &table, &columns, &op, &indirect);
    sqlite3changeset_pk(it, &key, &key_columns);
    std::string d = std::string(table) + " op" + std::to_string(op) + (indirect ? " indirect" : "");
    d += " pk ";
    for (int i = 0; i < key_columns; ++i) d += key[i] ? '1' : '0';
    for (int i = 0; op != SQLITE_INSERT && i < columns; ++i) {
      sqlite3_value *v = nullptr;
      sqlite3changeset_old(it, i, &v);
      d += " old " + reference_described(v);
    }
    for (int i = 0; op != SQLITE_DELETE && i < columns; ++i) {
      sqlite3_value *v = nullptr;
      sqlite3changeset_new(it, i, &v);
      d += " new " + reference_described(v);
    }
    changes.push_back(d);
  }
  EXPECT_EQ(sqlite3changeset_finalize(it), SQLITE_OK);
  return changes;
}

// Every row of the three tables, in key order, every value described.
std::string content(handle db) {
  std::string out;
  for (const char *table : tables) {
    // Sorting by the first two columns fixes the row order: they are the whole key of stock and
    // tag, and the first alone is unique in item. Two databases with the same rows therefore give
    // the same text, whatever order the rows were written in.
    const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1, 2";
    handle stmt = nullptr;
    EXPECT_EQ(sqh_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQH_OK);
    while (sqh_step(stmt) == SQH_ROW) {
      out += table;
      for (int c = 0; c < sqh_column_count(stmt); ++c)
        out += " " + described(sqh_column_value(stmt, c));
      out += "\n";
    }
    sqh_finalize(stmt);
  }
  return out;
}

// The host's conflict handler: logs each call and gives the test's answer.
struct Conflicts {
  // What on_conflict returns for every call. OMIT, the default, skips the conflicting change and
  // lets the apply go on; tests set another answer before the apply starts.
  int answer = SQH_CHANGESET_OMIT;
  std::vector<std::string> seen;
};

// Builds one log line per call, led by the number of the conflict kind, then returns the answer
// chosen beforehand. What may be read from the iterator depends on the kind, so the branches below
// also check that the reads not allowed are refused.
int on_conflict(void *context, int kind, handle it) {
  auto *conflicts = static_cast<Conflicts *>(context);
  std::string d = "kind" + std::to_string(kind);
  // This kind is reported for the apply as a whole and not for one change, so there is no current
  // change to describe; the count of violations is what can be read.
  if (kind == SQH_CHANGESET_FOREIGN_KEY) {
    int count = -1;
    EXPECT_EQ(sqh_changeset_fk_conflicts(it, &count), SQH_OK);
    d += " violations " + std::to_string(count);
  } else {
    d += " " + described_change(it);
    // Only these two kinds have a row in the target with the same key as the change, and its
    // columns are logged after "row". For the other kinds there is no such row, so asking for it
    // has to give SQH_MISUSE.
    if (kind == SQH_CHANGESET_DATA || kind == SQH_CHANGESET_CONFLICT) {
      const char *table = nullptr;
      int columns = 0, op = 0;
      sqh_changeset_op(it, &table, &columns, &op, nullptr);
      d += " row";
      for (int i = 0; i < columns; ++i) {
        handle v = nullptr;
        EXPECT_EQ(sqh_changeset_conflict(it, i, &v), SQH_OK);
        d += " " + described(v);
      }
    } else {
      handle v = nullptr;
      EXPECT_EQ(sqh_changeset_conflict(it, 0, &v), SQH_MISUSE);
    }
  }
  conflicts->seen.push_back(d);
  return conflicts->answer;
}

// The handler for applies that should meet no conflict. A call fails the test by itself, and
// answering ABORT also rolls the apply back, so the caller's checks of the return code and the
// rows fail as well.
int must_not_conflict(void *, int kind, handle) {
  ADD_FAILURE() << "conflict of kind " << kind;
  return SQH_CHANGESET_ABORT;
}

// The session's changes to `db` while `sql` runs, as a changeset and a patchset.
struct Recorded {
  bytes changeset, patchset;
};

// Starts recording, runs `sql` and takes both forms of the result from the one session. Producing
// a changeset does not use up what was recorded, so the patchset taken after it covers the same
// changes.
Recorded record(handle db, const char *sql) {
  handle session = nullptr;
  EXPECT_EQ(sqh_session_create(db, "main", &session), SQH_OK);
  // A null table name attaches every table. This has to happen before `sql` runs, because a
  // session holds only changes made after a table is attached.
  EXPECT_EQ(sqh_session_attach(session, nullptr), SQH_OK);
  run(db, sql);
  Recorded out;
  int size = -1;
  void *block = nullptr;
  EXPECT_EQ(sqh_session_changeset(session, &size, &block), SQH_OK);
  out.changeset = take(block, size);
  EXPECT_EQ(sqh_session_patchset(session, &size, &block), SQH_OK);
  out.patchset = take(block, size);
  // The session refers to the connection, so it is deleted here, while the caller still has the
  // database open.
  sqh_session_delete(session);
  return out;
}

// The same in SQLite linked into the test.
bytes reference_changeset(const char *before, const char *sql) {
  // Runs the same two scripts in a fresh database without going through any sqh_ function, so its
  // bytes are an independent expectation. The block comes from the linked SQLite's allocator and
  // must go back to sqlite3_free, not to sqh_free.
  sqlite3 *db = nullptr;
  sqlite3_session *session = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, before, nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3session_create(db, "main", &session), SQLITE_OK);
  EXPECT_EQ(sqlite3session_attach(session, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  int size = 0;
  void *block = nullptr;
  EXPECT_EQ(sqlite3session_changeset(session, &size, &block), SQLITE_OK);
  bytes out(static_cast<unsigned char *>(block), static_cast<unsigned char *>(block) + size);
  sqlite3_free(block);
  sqlite3session_delete(session);
  sqlite3_close(db);
  return out;
}

// Applies to all tables, with no filter. Without a Conflicts object any conflict fails the test;
// with one, conflicts are logged in it and answered from it, and the object has to outlive the
// call.
int apply(handle db, const bytes &changeset, Conflicts *conflicts = nullptr) {
  if (conflicts == nullptr)
    return sqh_changeset_apply(db, static_cast<int>(changeset.size()), changeset.data(), nullptr,
                               must_not_conflict, nullptr);
  return sqh_changeset_apply(db, static_cast<int>(changeset.size()), changeset.data(), nullptr,
                             on_conflict, conflicts);
}

// Three databases start alike. The edits are recorded on one, the changeset is applied to the
// second and the patchset to the third, and all three must end with the same rows. In between, the
// recorded bytes and their iteration are held against what SQLite gives directly.
TEST(Sessions, ChangesetAndPatchsetMakeACopyMatchAndIterateAsSqliteDoes) {
  handle source = open_database(schema), copy = open_database(schema),
         patched = open_database(schema);
  const Recorded recorded = record(source, edits);
  ASSERT_FALSE(recorded.changeset.empty());
  // A patchset leaves out the old values of columns outside the key, so for these edits, which
  // include updates and deletes, it has to come out smaller.
  EXPECT_LT(recorded.patchset.size(), recorded.changeset.size());

  EXPECT_EQ(recorded.changeset, reference_changeset(schema, edits));
  const std::vector<std::string> changes = iterated(recorded.changeset);
  EXPECT_EQ(changes, reference_iterated(recorded.changeset));
  EXPECT_EQ(changes.size(), 10u);
  // Spot checks of what both sides read: a composite key, a deleted row's old
  // values, an update's untouched column.
  EXPECT_NE(
      std::find(changes.begin(), changes.end(), "stock op9 pk 110 old t'north' old i1 old i10"),
      changes.end());
  // The update of item 2, traced: the key is always among the old values, name goes from 'cup' to
  // 'tall cup', and price from 4.5 to 4.5 * 3 = 13.5, whose bytes are 0000000000002b40. The data
  // column was not touched, so both its old and new values are undefined.
  EXPECT_NE(std::find(changes.begin(), changes.end(),
                      "item op23 pk 1000 old i2 old t'cup' old r0000000000001240 old undefined "
                      "new undefined new t'tall cup' new r0000000000002b40 new undefined"),
            changes.end());

  EXPECT_EQ(apply(copy, recorded.changeset), SQH_OK);
  EXPECT_EQ(content(copy), content(source));
  EXPECT_EQ(apply(patched, recorded.patchset), SQH_OK);
  EXPECT_EQ(content(patched), content(source));
  for (handle db : {source, copy, patched}) EXPECT_EQ(sqh_close(db), SQH_OK);
}

TEST(Sessions, InvertedChangesetUndoes) {
  // `original` is left at the starting rows to show where the undo must arrive, and is edited only
  // later, to serve as the expected result of the redo.
  handle db = open_database(schema), original = open_database(schema);
  const bytes changeset = record(db, edits).changeset;
  int size = -1;
  void *block = nullptr;
  ASSERT_EQ(
      sqh_changeset_invert(static_cast<int>(changeset.size()), changeset.data(), &size, &block),
      SQH_OK);
  const bytes inverse = take(block, size);
  // Two routes to the same changes: inverting while iterating, and iterating bytes that were
  // inverted beforehand.
  EXPECT_EQ(iterated(changeset, SQH_CHANGESETSTART_INVERT), iterated(inverse));
  // The inverse must be applied to the edited database. Its old values are the edited rows, so on
  // the starting rows it would meet conflicts and must_not_conflict would fail the test.
  EXPECT_EQ(apply(db, inverse), SQH_OK);
  EXPECT_EQ(content(db), content(original));

  // And redo: the inverse, applied inverted, is the changeset again.
  EXPECT_EQ(sqh_changeset_apply_v2(db, static_cast<int>(inverse.size()), inverse.data(), nullptr,
                                   must_not_conflict, nullptr, nullptr, nullptr,
                                   SQH_CHANGESETAPPLY_INVERT),
            SQH_OK);
  run(original, edits);
  EXPECT_EQ(content(db), content(original));
  EXPECT_EQ(sqh_close(db), SQH_OK);
  EXPECT_EQ(sqh_close(original), SQH_OK);
}

// Each conflict kind, answered each way the handler may: what the handler
// sees, what apply returns, and the target's rows afterwards.
struct ConflictCase {
  const char *name;
  const char *target_first;  // run on the target before the apply
  const char *change;        // recorded on the source
  int answer;
  // The code the apply itself returns, which is not the handler's answer: an omitted conflict
  // still ends in SQH_OK.
  int rc;
  // The log line on_conflict is expected to build. Each case is made to cause exactly one call, so
  // there is one string and not a list.
  const char *seen;
  // Each row is written as "id v n" and the rows are joined by "|". If the text mentions child,
  // the number of rows in that table is expected at the end.
  const char *rows;  // the target's t afterwards
};

TEST(Sessions, ConflictHandlerSeesEachKindAndItsAnswerHolds) {
  // Each constraint serves a conflict kind: the key for kinds 1 to 3, UNIQUE on v for an insert
  // that clashes with a different row, and the reference in child for foreign keys. Enforcement is
  // switched on in the target too, since both databases run this script.
  const char *base =
      "PRAGMA foreign_keys = ON;"
      "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT UNIQUE, n INTEGER NOT NULL);"
      "CREATE TABLE child(id INTEGER PRIMARY KEY, parent REFERENCES t(id));"
      "INSERT INTO t VALUES(1, 'a', 1), (2, 'b', 2);";
  // The change sets n from 1 to 10 in row 1, but the target already has 5 there. The old value
  // does not match, so the handler sees the change followed by the target's row as it stands. v is
  // not part of the update and shows as undefined on both sides.
  const std::string data =
      "kind1 t op23 pk 100 old i1 old undefined old i1 new undefined "
      "new undefined new i10 row i1 t'a' i5";
  const std::string conflict = "kind3 t op18 pk 100 new i3 new t'c' new i3 row i3 t'x' i9";
  // An abort undoes the whole apply: in "data abort" the recorded delete of row 2 leaves no trace.
  // REPLACE is accepted only for kinds 1 and 3, so for a missing row it gives SQH_MISUSE. In the
  // constraint cases no row 3 exists, but 'c' is taken by row 4, hence kind 4 and not 3. The
  // foreign key cases record an orphan with enforcement off; aborting there returns
  // SQH_CONSTRAINT, not SQH_ABORT.
  const ConflictCase cases[] = {
      {"data omit", "UPDATE t SET n = 5 WHERE id = 1", "UPDATE t SET n = 10 WHERE id = 1",
       SQH_CHANGESET_OMIT, SQH_OK, data.c_str(), "1 a 5|2 b 2"},
      {"data replace", "UPDATE t SET n = 5 WHERE id = 1", "UPDATE t SET n = 10 WHERE id = 1",
       SQH_CHANGESET_REPLACE, SQH_OK, data.c_str(), "1 a 10|2 b 2"},
      {"data abort", "UPDATE t SET n = 5 WHERE id = 1",
       "UPDATE t SET n = 10 WHERE id = 1; DELETE FROM t WHERE id = 2", SQH_CHANGESET_ABORT,
       SQH_ABORT, data.c_str(), "1 a 5|2 b 2"},
      {"not found omit", "DELETE FROM t WHERE id = 2", "DELETE FROM t WHERE id = 2",
       SQH_CHANGESET_OMIT, SQH_OK, "kind2 t op9 pk 100 old i2 old t'b' old i2", "1 a 1"},
      {"not found abort", "DELETE FROM t WHERE id = 2", "DELETE FROM t WHERE id = 2",
       SQH_CHANGESET_ABORT, SQH_ABORT, "kind2 t op9 pk 100 old i2 old t'b' old i2", "1 a 1"},
      {"not found replace is misuse", "DELETE FROM t WHERE id = 2", "DELETE FROM t WHERE id = 2",
       SQH_CHANGESET_REPLACE, SQH_MISUSE, "kind2 t op9 pk 100 old i2 old t'b' old i2", "1 a 1"},
      {"conflict omit", "INSERT INTO t VALUES(3, 'x', 9)", "INSERT INTO t VALUES(3, 'c', 3)",
       SQH_CHANGESET_OMIT, SQH_OK, conflict.c_str(), "1 a 1|2 b 2|3 x 9"},
      {"conflict replace", "INSERT INTO t VALUES(3, 'x', 9)", "INSERT INTO t VALUES(3, 'c', 3)",
       SQH_CHANGESET_REPLACE, SQH_OK, conflict.c_str(), "1 a 1|2 b 2|3 c 3"},
      {"conflict abort", "INSERT INTO t VALUES(3, 'x', 9)", "INSERT INTO t VALUES(3, 'c', 3)",
       SQH_CHANGESET_ABORT, SQH_ABORT, conflict.c_str(), "1 a 1|2 b 2|3 x 9"},
      {"constraint omit", "INSERT INTO t VALUES(4, 'c', 4)", "INSERT INTO t VALUES(3, 'c', 3)",
       SQH_CHANGESET_OMIT, SQH_OK, "kind4 t op18 pk 100 new i3 new t'c' new i3",
       "1 a 1|2 b 2|4 c 4"},
      {"constraint abort", "INSERT INTO t VALUES(4, 'c', 4)", "INSERT INTO t VALUES(3, 'c', 3)",
       SQH_CHANGESET_ABORT, SQH_ABORT, "kind4 t op18 pk 100 new i3 new t'c' new i3",
       "1 a 1|2 b 2|4 c 4"},
      {"foreign key omit", "SELECT 1", "PRAGMA foreign_keys = OFF; INSERT INTO child VALUES(1, 99)",
       SQH_CHANGESET_OMIT, SQH_OK, "kind5 violations 1", "1 a 1|2 b 2|child 1"},
      {"foreign key abort", "SELECT 1",
       "PRAGMA foreign_keys = OFF; INSERT INTO child VALUES(1, 99)", SQH_CHANGESET_ABORT,
       SQH_CONSTRAINT, "kind5 violations 1", "1 a 1|2 b 2|child 0"},
  };
  for (const ConflictCase &c : cases) {
    SCOPED_TRACE(c.name);
    handle source = open_database(base), target = open_database(base);
    // The target is altered before the apply so that it no longer matches what the source
    // recorded; this is what provokes the conflict.
    run(target, c.target_first);
    const bytes changeset = record(source, c.change).changeset;
    Conflicts conflicts;
    conflicts.answer = c.answer;
    EXPECT_EQ(apply(target, changeset, &conflicts), c.rc);
    // Compares the whole log, so a second call of the handler fails the case just as a wrong
    // description does.
    EXPECT_EQ(conflicts.seen, std::vector<std::string>{c.seen});
    std::string rows;
    handle stmt = nullptr;
    ASSERT_EQ(sqh_prepare_v2(target, "SELECT id || ' ' || v || ' ' || n FROM t ORDER BY id", -1,
                             &stmt, nullptr),
              SQH_OK);
    while (sqh_step(stmt) == SQH_ROW)
      rows += std::string(rows.empty() ? "" : "|") + sqh_column_text(stmt, 0);
    sqh_finalize(stmt);
    if (std::strstr(c.rows, "child") != nullptr)
      rows += "|child " + first_value(target, "SELECT count(*) FROM child");
    EXPECT_EQ(rows, c.rows);
    // The apply works inside a savepoint of its own. Being back in autocommit shows that it was
    // closed in every case, the aborted ones included.
    EXPECT_EQ(sqh_get_autocommit(target), 1);
    EXPECT_EQ(sqh_close(source), SQH_OK);
    EXPECT_EQ(sqh_close(target), SQH_OK);
  }
}

// Two changesets in turn: concat, a changegroup of both and a changegroup of
// their changes one by one give the same bytes, which bring a copy to the end.
TEST(Sessions, ConcatAndChangegroupMerge) {
  handle db = open_database(schema), copy = open_database(schema);
  const bytes first = record(db,
                             "UPDATE item SET name = 'red pen' WHERE id = 1;"
                             "INSERT INTO stock VALUES('west', 7, 1)")
                          .changeset;
  // Recorded on the same database after the first, so it starts from the first one's result. It
  // touches the same item row in a different column, removes the stock row just added, and deletes
  // one tag row. That last delete and the merged item update are the two changes left in the end.
  const bytes second = record(db,
                              "UPDATE item SET price = 2 WHERE id = 1;"
                              "DELETE FROM stock WHERE shop = 'west';"
                              "DELETE FROM tag WHERE item = 2")
                           .changeset;
  int size = -1;
  void *block = nullptr;
  ASSERT_EQ(sqh_changeset_concat(static_cast<int>(first.size()), first.data(),
                                 static_cast<int>(second.size()), second.data(), &size, &block),
            SQH_OK);
  const bytes concatenated = take(block, size);
  // The insert and delete of 'west' cancel out; item 1 is one update.
  EXPECT_EQ(iterated(concatenated).size(), 2u);

  handle group = nullptr, by_change = nullptr;
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  ASSERT_EQ(sqh_changegroup_schema(group, db, "main"), SQH_OK);
  ASSERT_EQ(sqh_changegroup_new(&by_change), SQH_OK);
  // The order matters: the second changeset describes rows as the first left them, so merging them
  // the other way round would combine the changes wrongly.
  for (const bytes *changeset : {&first, &second}) {
    EXPECT_EQ(sqh_changegroup_add(group, static_cast<int>(changeset->size()), changeset->data()),
              SQH_OK);
    handle it = nullptr;
    ASSERT_EQ(sqh_changeset_start(&it, static_cast<int>(changeset->size()), changeset->data()),
              SQH_OK);
    // A change is taken from wherever the iterator stands, so it has to be added between two calls
    // of next. This group was given no schema, unlike the other, and must still produce the same
    // bytes.
    while (sqh_changeset_next(it) == SQH_ROW)
      EXPECT_EQ(sqh_changegroup_add_change(by_change, it), SQH_OK);
    EXPECT_EQ(sqh_changeset_finalize(it), SQH_OK);
  }
  ASSERT_EQ(sqh_changegroup_output(group, &size, &block), SQH_OK);
  EXPECT_EQ(take(block, size), concatenated);
  ASSERT_EQ(sqh_changegroup_output(by_change, &size, &block), SQH_OK);
  EXPECT_EQ(take(block, size), concatenated);
  // A schema after the first change is refused by SQLite.
  EXPECT_EQ(sqh_changegroup_schema(by_change, db, "main"), SQH_MISUSE);
  sqh_changegroup_delete(group);
  sqh_changegroup_delete(by_change);

  EXPECT_EQ(apply(copy, concatenated), SQH_OK);
  EXPECT_EQ(content(copy), content(db));
  EXPECT_EQ(sqh_close(db), SQH_OK);
  EXPECT_EQ(sqh_close(copy), SQH_OK);
}

// A stream of bytes handed to SQLite in small pieces, and one collected.
struct Input {
  // Borrowed, not copied: the vector must outlive each call that reads through this object. The
  // offset only moves forward, so an Input serves for one pass and each call below gets a new one.
  const bytes *data;
  size_t at = 0;
};

// On entry *size is the room in `data`, on return the number of bytes placed there; 0 tells the
// reader that the stream has ended. Of the room, seven and what is left, the smallest wins: with
// room for 64 and 20 bytes left, successive calls give 7, 7, 6 and then 0.
int read_piece(void *context, void *data, int *size) {
  auto *in = static_cast<Input *>(context);
  int wanted;
  // The size is read and written back through memcpy, which does not require the pointer to be
  // aligned for an int.
  std::memcpy(&wanted, size, sizeof wanted);
  const int n = static_cast<int>(
      std::min<size_t>({static_cast<size_t>(wanted), 7u, in->data->size() - in->at}));
  std::memcpy(data, in->data->data() + in->at, n);
  in->at += n;
  std::memcpy(size, &n, sizeof n);
  return SQH_OK;
}

struct Output {
  bytes data;
  // Counts the calls, so a test can tell output that arrived in several pieces from output handed
  // over all at once.
  int pieces = 0;
};

// Copies the piece before returning, so nothing here depends on the caller's buffer staying valid
// after the call.
int write_piece(void *context, const void *data, int size) {
  auto *out = static_cast<Output *>(context);
  const auto *p = static_cast<const unsigned char *>(data);
  out->data.insert(out->data.end(), p, p + size);
  ++out->pieces;
  return SQH_OK;
}

// Pairs each streaming call with its buffered twin on the same input and compares the bytes, or
// for iterators and applies the changes and rows. The results build on each other: the changeset
// recorded first is inverted, joined to its inverse, put in a group, iterated, applied and finally
// undone.
TEST(Sessions, StreamingFormsGiveTheBytesOfTheBufferedOnes) {
  int piece_size = 64;  // small pieces, so the streams come in several
  // The piece size is a setting of the library and not of one session, so it holds for everything
  // after it. That is why the test sets it back before it ends.
  ASSERT_EQ(sqh_session_config(SQH_SESSION_CONFIG_STRMSIZE, &piece_size), SQH_OK);
  ASSERT_EQ(piece_size, 64);

  handle db = open_database(schema), copy = open_database(schema);
  handle session = nullptr;
  ASSERT_EQ(sqh_session_create(db, "main", &session), SQH_OK);
  ASSERT_EQ(sqh_session_attach(session, nullptr), SQH_OK);
  run(db, edits);
  int size = -1;
  void *block = nullptr;
  ASSERT_EQ(sqh_session_changeset(session, &size, &block), SQH_OK);
  const bytes changeset = take(block, size);
  ASSERT_EQ(sqh_session_patchset(session, &size, &block), SQH_OK);
  const bytes patchset = take(block, size);
  Output streamed, streamed_patch;
  EXPECT_EQ(sqh_session_changeset_strm(session, write_piece, &streamed), SQH_OK);
  EXPECT_EQ(sqh_session_patchset_strm(session, write_piece, &streamed_patch), SQH_OK);
  EXPECT_EQ(streamed.data, changeset);
  // The same bytes in one single piece would also pass the comparison above; this shows that the
  // output really was divided.
  EXPECT_GT(streamed.pieces, 1);
  EXPECT_EQ(streamed_patch.data, patchset);
  sqh_session_delete(session);

  ASSERT_EQ(
      sqh_changeset_invert(static_cast<int>(changeset.size()), changeset.data(), &size, &block),
      SQH_OK);
  const bytes inverse = take(block, size);
  Input in{&changeset};
  Output inverted;
  EXPECT_EQ(sqh_changeset_invert_strm(read_piece, &in, write_piece, &inverted), SQH_OK);
  EXPECT_EQ(inverted.data, inverse);

  ASSERT_EQ(sqh_changeset_concat(static_cast<int>(changeset.size()), changeset.data(),
                                 static_cast<int>(inverse.size()), inverse.data(), &size, &block),
            SQH_OK);
  const bytes concatenated = take(block, size);
  // Concat reads from two streams, so each needs its own context and offset even though the
  // callback is the same function.
  Input a{&changeset}, b{&inverse};
  Output concat_out;
  EXPECT_EQ(sqh_changeset_concat_strm(read_piece, &a, read_piece, &b, write_piece, &concat_out),
            SQH_OK);
  EXPECT_EQ(concat_out.data, concatenated);

  handle group = nullptr;
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  Input group_in{&changeset};
  Output group_out;
  EXPECT_EQ(sqh_changegroup_add_strm(group, read_piece, &group_in), SQH_OK);
  // Output does not empty the group, so the buffered call that follows can produce the expected
  // bytes from the same contents.
  EXPECT_EQ(sqh_changegroup_output_strm(group, write_piece, &group_out), SQH_OK);
  ASSERT_EQ(sqh_changegroup_output(group, &size, &block), SQH_OK);
  EXPECT_EQ(group_out.data, take(block, size));
  sqh_changegroup_delete(group);

  // Each call of next may fetch more bytes through this object, so it must stay alive until the
  // iterator is finalized and not just during the start.
  Input iter_in{&changeset};
  handle it = nullptr;
  ASSERT_EQ(sqh_changeset_start_strm(&it, read_piece, &iter_in), SQH_OK);
  std::vector<std::string> changes;
  while (sqh_changeset_next(it) == SQH_ROW) changes.push_back(described_change(it));
  EXPECT_EQ(sqh_changeset_finalize(it), SQH_OK);
  EXPECT_EQ(changes, iterated(changeset));
  Input inverted_in{&changeset};
  ASSERT_EQ(sqh_changeset_start_v2_strm(&it, read_piece, &inverted_in, SQH_CHANGESETSTART_INVERT),
            SQH_OK);
  changes.clear();
  while (sqh_changeset_next(it) == SQH_ROW) changes.push_back(described_change(it));
  EXPECT_EQ(sqh_changeset_finalize(it), SQH_OK);
  EXPECT_EQ(changes, iterated(inverse));

  Input apply_in{&changeset};
  EXPECT_EQ(
      sqh_changeset_apply_strm(copy, read_piece, &apply_in, nullptr, must_not_conflict, nullptr),
      SQH_OK);
  EXPECT_EQ(content(copy), content(db));
  // The same changeset again, this time inverted as it is applied to the copy that already has the
  // edits, which must bring back the starting rows.
  Input undo_in{&changeset};
  EXPECT_EQ(sqh_changeset_apply_v2_strm(copy, read_piece, &undo_in, nullptr, must_not_conflict,
                                        nullptr, nullptr, nullptr, SQH_CHANGESETAPPLY_INVERT),
            SQH_OK);
  handle original = open_database(schema);
  EXPECT_EQ(content(copy), content(original));

  piece_size = 1024;  // SQLite's own
  EXPECT_EQ(sqh_session_config(SQH_SESSION_CONFIG_STRMSIZE, &piece_size), SQH_OK);
  for (handle d : {db, copy, original}) EXPECT_EQ(sqh_close(d), SQH_OK);
}

// Returns nonzero for the one table to keep. The context is a plain counter, raised on every call,
// whether the table is kept or not.
int only_item(void *context, const char *table) {
  ++*static_cast<int *>(context);
  return std::strcmp(table, "item") == 0;
}

TEST(Sessions, TableFilterLimitsWhatIsRecordedAndApplied) {
  handle db = open_database(schema), copy = open_database(schema);
  handle session = nullptr;
  int calls = 0;
  ASSERT_EQ(sqh_session_create(db, "main", &session), SQH_OK);
  // The filter stands in for an attach: the session asks it about a table when that table is
  // changed, so it has to be set before the edits run.
  sqh_session_table_filter(session, only_item, &calls);
  run(db, edits);
  int size = -1;
  void *block = nullptr;
  ASSERT_EQ(sqh_session_changeset(session, &size, &block), SQH_OK);
  const bytes changeset = take(block, size);
  sqh_session_delete(session);
  // Asked once for item, which it takes, and again at each change of the two
  // tables it leaves out (3 each).
  EXPECT_EQ(calls, 7);
  // The blank after the name is part of the comparison, so a table whose name merely begins with
  // "item" would not pass.
  for (const std::string &change : iterated(changeset)) EXPECT_EQ(change.substr(0, 5), "item ");
  EXPECT_EQ(iterated(changeset).size(), 4u);

  // The whole changeset, applied through a filter that keeps only item.
  const bytes all = record(copy, edits).changeset;
  handle target = open_database(schema);
  calls = 0;
  EXPECT_EQ(sqh_changeset_apply(target, static_cast<int>(all.size()), all.data(), only_item,
                                must_not_conflict, &calls),
            SQH_OK);
  // Here the filter is asked once for each table in the changeset and not for each change, hence
  // three calls for ten changes.
  EXPECT_EQ(calls, 3);
  // Rows 4 and 5 were inserted and row 3 deleted, so the changes to item did arrive.
  EXPECT_EQ(first_value(target, "SELECT group_concat(id) FROM item"), "1,2,4,5");
  EXPECT_EQ(first_value(target, "SELECT count(*) FROM stock"), "3");
  for (handle d : {db, copy, target}) EXPECT_EQ(sqh_close(d), SQH_OK);
}

TEST(Sessions, StateSizeIndirectDiffAndErrors) {
  handle db = open_database(schema), open_copy = open_database(schema);
  handle session = nullptr;
  ASSERT_EQ(sqh_session_create(db, "main", &session), SQH_OK);
  // Estimating the size of a changeset has to be switched on before any table is attached; the
  // size calls further down depend on it. The slot is also written back with the setting now in
  // force.
  int setting = 1;
  EXPECT_EQ(sqh_session_object_config(session, SQH_SESSION_OBJCONFIG_SIZE, &setting), SQH_OK);
  EXPECT_EQ(setting, 1);
  EXPECT_EQ(sqh_session_attach(session, "item"), SQH_OK);
  setting = 0;  // too late once a table is attached
  EXPECT_EQ(sqh_session_object_config(session, SQH_SESSION_OBJCONFIG_SIZE, &setting), SQH_MISUSE);
  EXPECT_EQ(sqh_session_isempty(session), 1);

  // Nothing is recorded while the session is disabled, so this delete takes row 1 out of the
  // database but leaves the session empty. The diff at the end of the test relies on that row
  // being gone.
  EXPECT_EQ(sqh_session_enable(session, 0), 0);
  run(db, "DELETE FROM item WHERE id = 1");
  EXPECT_EQ(sqh_session_isempty(session), 1);
  EXPECT_EQ(sqh_session_enable(session, 1), 1);
  EXPECT_EQ(sqh_session_indirect(session, 1), 1);
  run(db, "UPDATE item SET name = 'mug' WHERE id = 2");
  EXPECT_EQ(sqh_session_indirect(session, 0), 0);
  // A negative argument only asks for the current state; 0 and 1 set it. In each case the state
  // that then holds is returned.
  EXPECT_EQ(sqh_session_indirect(session, -1), 0);
  run(db, "DELETE FROM item WHERE id = 3");
  EXPECT_EQ(sqh_session_isempty(session), 0);

  // This form returns the 64-bit result in an allocated cell, which the test has to release with
  // free_cell. The _into form below writes to memory the caller supplies and returns that same
  // address.
  void *used = sqh_session_memory_used(session);
  ASSERT_NE(used, nullptr);
  EXPECT_GT(read_int64(used), 0);
  free_cell(used);
  unsigned char estimate[9];  // an into cell at an odd address
  ASSERT_EQ(sqh_session_changeset_size_into(session, estimate + 1), estimate + 1);
  void *size_cell = sqh_session_changeset_size(session);
  EXPECT_EQ(read_int64(size_cell), read_int64(estimate + 1));
  free_cell(size_cell);
  int size = -1;
  void *block = nullptr;
  ASSERT_EQ(sqh_session_changeset(session, &size, &block), SQH_OK);
  const bytes changeset = take(block, size);
  // The estimate is an upper limit and need not be exact, so it is checked against the real size
  // with "at least".
  EXPECT_GE(read_int64(estimate + 1), static_cast<int64_t>(changeset.size()));
  const std::vector<std::string> changes = iterated(changeset);
  ASSERT_EQ(changes.size(), 2u);  // the update, made indirect, and the delete
  EXPECT_EQ(std::count_if(
                changes.begin(), changes.end(),
                [](const std::string &c) { return c.find("op23 indirect") != std::string::npos; }),
            1);
  EXPECT_EQ(sqh_session_changeset(session, nullptr, &block), SQH_MISUSE);

  // The reading rules: old values for updates and deletes, new ones for
  // inserts and updates, column indexes in range, conflicts only in a handler.
  handle it = nullptr, v = nullptr;
  ASSERT_EQ(sqh_changeset_start(&it, static_cast<int>(changeset.size()), changeset.data()), SQH_OK);
  while (sqh_changeset_next(it) == SQH_ROW) {
    const char *table = nullptr;
    int columns = 0, op = 0;
    ASSERT_EQ(sqh_changeset_op(it, &table, &columns, &op, nullptr), SQH_OK);
    EXPECT_EQ(columns, 4);
    // The table has four columns, so 4 is the first index past the end, and -1 lies just before
    // the first valid one.
    EXPECT_EQ(sqh_changeset_old(it, 4, &v), SQH_RANGE);
    EXPECT_EQ(sqh_changeset_old(it, -1, &v), SQH_RANGE);
    EXPECT_EQ(sqh_changeset_new(it, 0, &v), op == SQH_DELETE ? SQH_MISUSE : SQH_OK);
    EXPECT_EQ(sqh_changeset_conflict(it, 0, &v), SQH_MISUSE);
    EXPECT_EQ(sqh_changeset_fk_conflicts(it, &size), SQH_MISUSE);
  }
  EXPECT_EQ(sqh_changeset_finalize(it), SQH_OK);
  sqh_session_delete(session);

  // A changeset cut short is corrupt, and the iterator says so to the end.
  const bytes cut(changeset.begin(), changeset.end() - 3);
  // Starting succeeds because the damage is at the end and has not been read yet; the error
  // appears only when next reaches the missing bytes.
  ASSERT_EQ(sqh_changeset_start(&it, static_cast<int>(cut.size()), cut.data()), SQH_OK);
  int rc;
  while ((rc = sqh_changeset_next(it)) == SQH_ROW) {
  }
  EXPECT_EQ(rc, SQH_CORRUPT);
  EXPECT_EQ(sqh_changeset_finalize(it), SQH_CORRUPT);
  handle target = open_database(schema);
  EXPECT_EQ(apply(target, cut), SQH_CORRUPT);
  // Changes that could still be read before the cut must have been rolled back, so the target
  // still has the starting rows.
  EXPECT_EQ(content(target), content(open_copy));
  EXPECT_EQ(sqh_close(target), SQH_OK);
  EXPECT_EQ(sqh_close(open_copy), SQH_OK);

  // A diff: what turns the attached database's table into main's.
  run(db,
      "ATTACH ':memory:' AS other;"
      "CREATE TABLE other.item(id INTEGER PRIMARY KEY, name TEXT, price REAL, data BLOB);"
      "INSERT INTO other.item VALUES(1, 'pen', 1.25, x'01'), (9, 'gone', 0, NULL)");
  ASSERT_EQ(sqh_session_create(db, "main", &session), SQH_OK);
  ASSERT_EQ(sqh_session_attach(session, "item"), SQH_OK);
  // The slot starts with a value that is not null, so the null found afterwards must have been
  // written by the call.
  char *message = reinterpret_cast<char *>(1);
  EXPECT_EQ(sqh_session_diff(session, "other", "item", &message), SQH_OK);
  EXPECT_EQ(message, nullptr);
  ASSERT_EQ(sqh_session_changeset(session, &size, &block), SQH_OK);
  const bytes diff = take(block, size);
  sqh_session_delete(session);
  EXPECT_EQ(iterated(diff).size(), 3u);  // main holds item 2 alone: 1 and 9 out, 2 in

  handle mismatched = open_database("CREATE TABLE item(id INTEGER PRIMARY KEY, name TEXT)");
  run(mismatched,
      "ATTACH ':memory:' AS other;"
      "CREATE TABLE other.item(id INTEGER PRIMARY KEY, name TEXT, extra)");
  ASSERT_EQ(sqh_session_create(mismatched, "main", &session), SQH_OK);
  ASSERT_EQ(sqh_session_attach(session, "item"), SQH_OK);
  // The two item tables differ in their number of columns, so no diff can be made. The message is
  // allocated for the caller, who releases it with sqh_free.
  EXPECT_EQ(sqh_session_diff(session, "other", "item", &message), SQH_SCHEMA);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "table schemas do not match");
  sqh_free(message);
  sqh_session_delete(session);
  EXPECT_EQ(sqh_close(mismatched), SQH_OK);
  EXPECT_EQ(sqh_close(db), SQH_OK);
}

// ---- apply_v3: a filter that sees each change ---------------------------------

// Keeps every change but deletes, and notes each change it is shown.
struct ChangeFilter {
  // When false, the filter declines every change, deletes or not, but still notes each one it is
  // shown.
  bool keep_any = true;
  std::vector<std::string> seen;
};

// Unlike only_item, this filter is given the iterator and not a table name, so it can decide from
// the operation. The change is noted before the decision, so `seen` also holds those that were
// declined.
int keep_all_but_deletes(void *context, handle it) {
  auto *filter = static_cast<ChangeFilter *>(context);
  filter->seen.push_back(described_change(it));
  const char *table = nullptr;
  int columns = 0, op = 0;
  EXPECT_EQ(sqh_changeset_op(it, &table, &columns, &op, nullptr), SQH_OK);
  return filter->keep_any && op != SQH_DELETE;
}

// `edits` without its DELETE statements.
std::string edits_without_deletes() {
  std::string kept, all = edits;
  // `end` is set inside the body and read by the step expression. For "A;B;" the pieces are "A;"
  // and "B;", each keeping its semicolon. The last character of the text must be a semicolon, or
  // the final search would find none.
  for (size_t at = 0, end; at < all.size(); at = end + 1) {
    end = all.find(';', at);
    const std::string statement = all.substr(at, end - at + 1);
    // Searching backwards from position 0 can match only at the very start, so this tests how the
    // statement begins and never matches the word further in.
    if (statement.rfind("DELETE", 0) != 0) kept += statement;
  }
  return kept;
}

TEST(Sessions, ApplyV3FilterDecidesEachChangeFromItsIterator) {
  handle db = open_database(schema);
  const bytes changeset = record(db, edits).changeset;
  handle expected = open_database(schema);
  run(expected, edits_without_deletes().c_str());
  handle unchanged = open_database(schema);
  // Lets the buffered and the streamed entry point go through the same checks. The lambdas capture
  // nothing, which is what allows them to be stored as plain function pointers. A null filter
  // object means no filter callback at all, since the callback would write through it.
  const struct Form {
    const char *what;
    int (*apply)(handle target, const bytes &changeset, ChangeFilter *filter, void **rebase,
                 int *rebase_size);
  } forms[] = {
      {"buffered",
       [](handle target, const bytes &c, ChangeFilter *filter, void **rebase, int *rebase_size) {
         return sqh_changeset_apply_v3(target, static_cast<int>(c.size()), c.data(),
                                       filter ? keep_all_but_deletes : nullptr, must_not_conflict,
                                       filter, rebase, rebase_size, 0);
       }},
      {"streamed",
       [](handle target, const bytes &c, ChangeFilter *filter, void **rebase, int *rebase_size) {
         Input in{&c};
         return sqh_changeset_apply_v3_strm(target, read_piece, &in,
                                            filter ? keep_all_but_deletes : nullptr,
                                            must_not_conflict, filter, rebase, rebase_size, 0);
       }},
  };
  for (const Form &form : forms) {
    // Each change is shown once, as iterating the changeset shows it; the
    // deletes the filter declines are not made.
    handle target = open_database(schema);
    ChangeFilter filter;
    void *rebase = nullptr;
    int rebase_size = -1;
    EXPECT_EQ(form.apply(target, changeset, &filter, &rebase, &rebase_size), SQH_OK) << form.what;
    EXPECT_EQ(filter.seen, iterated(changeset)) << form.what;
    EXPECT_EQ(content(target), content(expected)) << form.what;
    EXPECT_EQ(rebase_size, 0) << form.what << ": no conflict, no rebase data";
    sqh_free(rebase);
    EXPECT_EQ(sqh_close(target), SQH_OK);

    // A filter that declines everything changes nothing; no filter applies all.
    target = open_database(schema);
    // Empties the log and turns keep_any back to true, so the count that follows covers this apply
    // alone.
    filter = {};
    filter.keep_any = false;
    EXPECT_EQ(form.apply(target, changeset, &filter, nullptr, nullptr), SQH_OK) << form.what;
    EXPECT_EQ(filter.seen.size(), 10u) << form.what;
    EXPECT_EQ(content(target), content(unchanged)) << form.what;
    // The previous apply changed nothing, so the target still has its starting rows and can be
    // used once more.
    EXPECT_EQ(form.apply(target, changeset, nullptr, nullptr, nullptr), SQH_OK) << form.what;
    EXPECT_EQ(content(target), content(db)) << form.what;
    EXPECT_EQ(sqh_close(target), SQH_OK);
  }
  for (handle d : {db, expected, unchanged}) EXPECT_EQ(sqh_close(d), SQH_OK);
}

// ---- Changegroups built one change at a time -----------------------------------

std::vector<std::string> sorted(std::vector<std::string> v) {
  // Works on its own copy, leaving the caller's list as it was. It lets two lists be compared by
  // what they contain when the order of the changes is not what is being tested.
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Sessions, ChangegroupBuildsChangesOneAtATime) {
  // The same four changes are recorded from this SQL and then built by hand, value by value; the
  // two results must hold the same changes. Editing one of the statements means editing the
  // matching calls below.
  const char *const sql =
      "INSERT INTO item VALUES(4, 'lamp', -19.5, x'00ff10');"
      "UPDATE item SET name = 'tall cup', price = 13.5 WHERE id = 2;"
      "DELETE FROM item WHERE id = 3;"
      "INSERT INTO stock VALUES('east', -9223372036854775808, 1);";
  handle db = open_database(schema);
  const Recorded recorded = record(db, sql);

  handle group = nullptr;
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  ASSERT_EQ(sqh_changegroup_schema(group, db, "main"), SQH_OK);
  int patchset = -1;  // asks without setting
  ASSERT_EQ(sqh_changegroup_config(group, SQH_CHANGEGROUP_CONFIG_PATCHSET, &patchset), SQH_OK);
  EXPECT_EQ(patchset, 0);
  // 64-bit values and doubles are passed as the address of a cell, so these objects have to stay
  // alive during the calls that use them. INT64_MIN checks the far end of the range.
  const value_cell four = value_cell::of_int64(4), two = value_cell::of_int64(2),
                   three = value_cell::of_int64(3), one = value_cell::of_int64(1),
                   lowest = value_cell::of_int64(INT64_MIN);
  const value_cell lamp_price = value_cell::of_double(-19.5),
                   old_price = value_cell::of_double(4.5), new_price = value_cell::of_double(13.5),
                   box_price = value_cell::of_double(0.1);
  static const unsigned char lamp_data[] = {0x00, 0xFF, 0x10};
  char *message = nullptr;
  // Column 0 of item is its INTEGER PRIMARY KEY; values are old (0) or new (1).
  ASSERT_EQ(sqh_changegroup_change_begin(group, SQH_INSERT, "item", 0, &message), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_int64(group, 1, 0, four.address()), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_text(group, 1, 1, "lamp", -1), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_double(group, 1, 2, lamp_price.address()), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_blob(group, 1, 3, lamp_data, 3), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_finish(group, 0, &message), SQH_OK);
  // For an update the key is given only as an old value, and each changed column as both old and
  // new. Column 3 is never mentioned, so it stays undefined, just as a session records an
  // untouched column.
  ASSERT_EQ(sqh_changegroup_change_begin(group, SQH_UPDATE, "item", 0, &message), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_int64(group, 0, 0, two.address()), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_text(group, 0, 1, "cupboard", 3), SQH_OK);  // 3 bytes
  EXPECT_EQ(sqh_changegroup_change_text(group, 1, 1, "tall cup", -1), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_double(group, 0, 2, old_price.address()), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_double(group, 1, 2, new_price.address()), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_finish(group, 0, &message), SQH_OK);
  // In a full changeset a delete carries the old value of every column, so all four are given. The
  // blob of length 0 stands for the x'' of the starting rows, which is not the same as NULL.
  ASSERT_EQ(sqh_changegroup_change_begin(group, SQH_DELETE, "item", 0, &message), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_int64(group, 0, 0, three.address()), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_text(group, 0, 1, "box", 3), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_double(group, 0, 2, box_price.address()), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_blob(group, 0, 3, lamp_data, 0), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_finish(group, 0, &message), SQH_OK);
  ASSERT_EQ(sqh_changegroup_change_begin(group, SQH_INSERT, "stock", 0, &message), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_text(group, 1, 0, "east", -1), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_int64(group, 1, 1, lowest.address()), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_int64(group, 1, 2, one.address()), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_finish(group, 0, &message), SQH_OK);
  // A change begun and discarded leaves nothing.
  ASSERT_EQ(sqh_changegroup_change_begin(group, SQH_DELETE, "tag", 1, &message), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_null(group, 0, 2), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_finish(group, 1, &message), SQH_OK);
  EXPECT_EQ(message, nullptr);
  // Changes are in the group: the setting stays.
  patchset = 1;
  ASSERT_EQ(sqh_changegroup_config(group, SQH_CHANGEGROUP_CONFIG_PATCHSET, &patchset), SQH_OK);
  EXPECT_EQ(patchset, 0);

  int size = -1;
  void *block = nullptr;
  ASSERT_EQ(sqh_changegroup_output(group, &size, &block), SQH_OK);
  const bytes built = take(block, size);
  sqh_changegroup_delete(group);
  EXPECT_EQ(sorted(iterated(built)), sorted(iterated(recorded.changeset)));
  handle copy = open_database(schema);
  EXPECT_EQ(apply(copy, built), SQH_OK);
  EXPECT_EQ(content(copy), content(db));

  // A group set to make a patchset needs only the key of a delete.
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  ASSERT_EQ(sqh_changegroup_schema(group, db, "main"), SQH_OK);
  patchset = 1;
  ASSERT_EQ(sqh_changegroup_config(group, SQH_CHANGEGROUP_CONFIG_PATCHSET, &patchset), SQH_OK);
  EXPECT_EQ(patchset, 1);
  ASSERT_EQ(sqh_changegroup_change_begin(group, SQH_DELETE, "item", 0, nullptr), SQH_OK);
  // Nothing but the key is set, and the finish must still succeed; in a changeset group the other
  // columns would count as undefined and the change would be refused.
  EXPECT_EQ(sqh_changegroup_change_int64(group, 0, 0, four.address()), SQH_OK);
  EXPECT_EQ(sqh_changegroup_change_finish(group, 0, nullptr), SQH_OK);
  ASSERT_EQ(sqh_changegroup_output(group, &size, &block), SQH_OK);
  const bytes patch = take(block, size);
  sqh_changegroup_delete(group);
  // The expected patchset comes from deleting item 4 on the copy, which has that row only because
  // the built changeset was applied to it above.
  EXPECT_EQ(iterated(patch), iterated(record(copy, "DELETE FROM item WHERE id = 4").patchset));
  EXPECT_EQ(sqh_close(copy), SQH_OK);
  EXPECT_EQ(sqh_close(db), SQH_OK);
}

TEST(Sessions, ChangegroupChangeErrors) {
  handle db = open_database(schema);
  handle group = nullptr;
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  ASSERT_EQ(sqh_changegroup_schema(group, db, "main"), SQH_OK);
  const value_cell one = value_cell::of_int64(1);
  const int item_columns = 4;
  // One call and its expected outcome. The steps share one group and each starts from the state
  // the previous one left, so they cannot be reordered or removed singly.
  struct Step {
    const char *what;
    std::function<int(char **message)> call;
    int code;
    const char *message;  // what SQLite stores in the slot, 0 for nothing
  };
  // The inner lambdas copy the group handle at the moment they are made, so the group must already
  // exist when the table of steps is built.
  const auto begin = [&](int op, const char *table) {
    return [=](char **m) { return sqh_changegroup_change_begin(group, op, table, 0, m); };
  };
  const auto finish = [&](int discard) {
    return [=](char **m) { return sqh_changegroup_change_finish(group, discard, m); };
  };
  // The cell is captured by reference because its address is passed on; it has to live until the
  // last step has run.
  const auto int64 = [&](int is_new, int column) {
    return [=, &one](char **) {
      return sqh_changegroup_change_int64(group, is_new, column, one.address());
    };
  };
  // The state moves with the steps: an insert is begun and given only its key, so finishing it
  // fails at column 1 and also ends it, which is why the value after it is misuse. A delete and
  // then an update follow, and the refused calls during the update leave it open until it is
  // discarded.
  const Step steps[] = {
      {"a value before begin", int64(1, 0), SQH_MISUSE, nullptr},
      // The documentation calls this misuse too; SQLite answers SQLITE_OK.
      {"finish before begin", finish(0), SQH_OK, nullptr},
      {"unknown table", begin(SQH_INSERT, "nosuch"), SQH_ERROR, "no such table: nosuch"},
      {"unknown operation", begin(99, "item"), SQH_ERROR, nullptr},
      {"begin", begin(SQH_INSERT, "item"), SQH_OK, nullptr},
      {"begin again", begin(SQH_DELETE, "item"), SQH_MISUSE, nullptr},
      {"column -1", int64(1, -1), SQH_RANGE, nullptr},
      {"column past the last", int64(1, item_columns), SQH_RANGE, nullptr},
      {"old value of an insert", int64(0, 0), SQH_ERROR, nullptr},
      {"the key", int64(1, 0), SQH_OK, nullptr},
      {"finish with columns undefined", finish(0), SQH_ERROR,
       "invalid change: column 1 is undefined"},
      {"the failed finish ended the change", int64(1, 0), SQH_MISUSE, nullptr},
      {"begin a delete", begin(SQH_DELETE, "item"), SQH_OK, nullptr},
      {"new value of a delete", int64(1, 0), SQH_ERROR, nullptr},
      {"a null key", [&](char **) { return sqh_changegroup_change_null(group, 0, 0); }, SQH_OK,
       nullptr},
      {"finish without a message slot",
       [&](char **) { return sqh_changegroup_change_finish(group, 0, nullptr); }, SQH_ERROR,
       nullptr},
      // The library's own answers: SQLite would read through 0 or take a
      // negative byte count.
      {"begin an update", begin(SQH_UPDATE, "item"), SQH_OK, nullptr},
      {"text at 0", [&](char **) { return sqh_changegroup_change_text(group, 1, 1, nullptr, -1); },
       SQH_MISUSE, nullptr},
      {"blob of -1 bytes",
       [&](char **) { return sqh_changegroup_change_blob(group, 1, 3, "x", -1); }, SQH_MISUSE,
       nullptr},
      {"int64 without a cell",
       [&](char **) { return sqh_changegroup_change_int64(group, 1, 0, nullptr); }, SQH_MISUSE,
       nullptr},
      {"table name at 0",
       [&](char **m) { return sqh_changegroup_change_begin(group, SQH_INSERT, nullptr, 0, m); },
       SQH_MISUSE, nullptr},
      {"discard", finish(1), SQH_OK, nullptr},
      {"unknown config op",
       [&](char **) {
         int arg = 0;
         return sqh_changegroup_config(group, 2, &arg);
       },
       SQH_MISUSE, nullptr},
      {"config without a slot",
       [&](char **) {
         return sqh_changegroup_config(group, SQH_CHANGEGROUP_CONFIG_PATCHSET, nullptr);
       },
       SQH_MISUSE, nullptr},
  };
  for (const Step &step : steps) {
    char *message = nullptr;
    EXPECT_EQ(step.call(&message), step.code) << step.what;
    // A step that expects no message must leave the slot null even if it fails, so an unexpected
    // text is caught as well as a missing one.
    if (step.message == nullptr) {
      EXPECT_EQ(message, nullptr) << step.what;
    } else if (message == nullptr) {
      ADD_FAILURE() << step.what << ": no message";
    } else {
      EXPECT_STREQ(message, step.message) << step.what;
    }
    sqh_free(message);
  }
  int size = -1;
  void *block = nullptr;
  ASSERT_EQ(sqh_changegroup_output(group, &size, &block), SQH_OK);
  // The failed finishes and the discarded change must not have left anything behind in the group.
  EXPECT_EQ(size, 0) << "no change was finished";
  sqh_free(block);
  sqh_changegroup_delete(group);
  EXPECT_EQ(sqh_close(db), SQH_OK);
}

// Two sites change the same row; the remote change wins at the local site
// (REPLACE), and the local changeset, rebased on what that apply reports,
// no longer overrides it: the bytes are what SQLite linked in makes.
TEST(Sessions, RebaserRebasesLocalChangesOnRemoteOnes) {
  // Both sites start from the same row, so each records an update whose old value is 'base'.
  const char *base = "CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t VALUES(1, 'base')";
  handle local = open_database(base), remote = open_database(base);
  const bytes mine = record(local, "UPDATE t SET v = 'local' WHERE id = 1").changeset;
  const bytes theirs = record(remote, "UPDATE t SET v = 'remote' WHERE id = 1").changeset;
  Conflicts conflicts;
  conflicts.answer = SQH_CHANGESET_REPLACE;
  void *rebase_block = nullptr;
  int rebase_size = -1;
  // The remote update expects 'base' but finds 'local', so the handler is called once and its
  // REPLACE lets the remote value win. The last two slots receive a record of how conflicts were
  // settled, which the rebaser needs.
  ASSERT_EQ(sqh_changeset_apply_v2(local, static_cast<int>(theirs.size()), theirs.data(), nullptr,
                                   on_conflict, &conflicts, &rebase_block, &rebase_size, 0),
            SQH_OK);
  ASSERT_EQ(conflicts.seen.size(), 1u);
  const bytes rebase = take(rebase_block, rebase_size);
  ASSERT_FALSE(rebase.empty());

  handle rebaser = nullptr;
  ASSERT_EQ(sqh_rebaser_create(&rebaser), SQH_OK);
  // The rebaser has to be given the record of settled conflicts before it rebases anything. It is
  // not used up by a rebase, so the buffered and the streamed call can share it.
  ASSERT_EQ(sqh_rebaser_configure(rebaser, static_cast<int>(rebase.size()), rebase.data()), SQH_OK);
  int size = -1;
  void *block = nullptr;
  ASSERT_EQ(sqh_rebaser_rebase(rebaser, static_cast<int>(mine.size()), mine.data(), &size, &block),
            SQH_OK);
  const bytes rebased = take(block, size);
  Input in{&mine};
  Output out;
  EXPECT_EQ(sqh_rebaser_rebase_strm(rebaser, read_piece, &in, write_piece, &out), SQH_OK);
  EXPECT_EQ(out.data, rebased);
  sqh_rebaser_delete(rebaser);

  sqlite3_rebaser *reference = nullptr;
  ASSERT_EQ(sqlite3rebaser_create(&reference), SQLITE_OK);
  // SQLite's own rebaser gets the same record and the same local changeset, so any difference in
  // the bytes comes from the calls under test and not from their input.
  ASSERT_EQ(sqlite3rebaser_configure(reference, static_cast<int>(rebase.size()), rebase.data()),
            SQLITE_OK);
  void *expected = nullptr;
  ASSERT_EQ(sqlite3rebaser_rebase(reference, static_cast<int>(mine.size()), mine.data(), &size,
                                  &expected),
            SQLITE_OK);
  EXPECT_EQ(rebased, bytes(static_cast<unsigned char *>(expected),
                           static_cast<unsigned char *>(expected) + size));
  sqlite3_free(expected);
  sqlite3rebaser_delete(reference);

  // The rebased local change meets the remote value as its old value: a
  // DATA conflict that the remote site can see, instead of a silent overwrite.
  Conflicts at_remote;
  // The Conflicts object keeps its default answer, OMIT, so if the handler is called the remote
  // row stays as it is; the value read next must still be 'remote'.
  EXPECT_EQ(apply(remote, rebased, &at_remote), SQH_OK);
  EXPECT_EQ(first_value(remote, "SELECT v FROM t"), "remote");
  EXPECT_EQ(sqh_close(local), SQH_OK);
  EXPECT_EQ(sqh_close(remote), SQH_OK);
}

}  // namespace
