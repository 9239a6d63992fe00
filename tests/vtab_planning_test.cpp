// A host's virtual table asking SQLite about its query from inside its
// methods (IN lists all at once, right-hand values, collations, DISTINCT,
// unchanged columns), tagging itself with vtab_config's options, modules
// dropped in bulk, and the R-Tree's geometry and query callbacks.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database.h"
#include "host.h"
#include "module.h"

using namespace host;

namespace {

// Makes small numbers into recognisable context pointers. They are only compared, never
// dereferenced.
void *tag(int n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }
// SQLite's SQLITE_TRANSIENT: the text is copied before the call returns, so the caller's buffer
// may go away afterwards.
void *const kTransient = reinterpret_cast<void *>(intptr_t{-1});

constexpr int SQLITE_DONE = 101, SQLITE_NOTFOUND = 12, SQLITE_MISUSE = 21;
constexpr unsigned char INDEX_EQ = 2;

// ---- The host's module ----------------------------------------------------------

// sqlite3_index_info, laid out as sqlite3.h lays it out: 4-byte ints and
// pointers on 32-bit Windows.
struct IndexConstraint {
  // Counts from 0 in the declared order, so 0 is n and 1 is name.
  int iColumn;
  // usable is 0 when the right-hand side is not available in the plan being tried; such a
  // constraint must not be given an argvIndex.
  unsigned char op, usable;
  int iTermOffset;
};
struct IndexUsage {
  // One-based: 1 delivers the right-hand value as argv[0] of xFilter, and 0 delivers nothing.
  int argvIndex;
  unsigned char omit;
};
struct IndexInfo {
  // SQLite fills in the constraints and the ordering. The table answers through aConstraintUsage
  // and the members from idxNum on, except colUsed, which is input too.
  int nConstraint;
  IndexConstraint *aConstraint;
  int nOrderBy;
  void *aOrderBy;
  IndexUsage *aConstraintUsage;
  int idxNum;
  char *idxStr;
  int needToFreeIdxStr;
  int orderByConsumed;
  double estimatedCost;
  int64_t estimatedRows;
  int idxFlags;
  uint64_t colUsed;
};

// How the table tags itself in xConnect, and what each vtab_config call answered.
enum class Tag { none, innocuous, directonly, uses_all_schemas };
// Passed as the module's client data: tag goes in and tag_rc comes out. A tag_rc still at -1 means
// that vt_connect never reached the switch.
struct Client {
  Tag tag = Tag::none;
  int tag_rc = -1;
};

// What xBestIndex learnt about the equality on n, and the IN values xFilter read.
struct Planning {
  // SQLite may call xBestIndex several times for one query. calls, in_values and nochange add up
  // over the calls, while the other members keep the latest answer, so a test resets the whole
  // before its query.
  int calls = 0;
  int in_possible = -1;
  int rhs_rc = -1;
  std::string rhs;  // the right-hand value as text
  std::string collation;
  int distinct = -1;
  std::vector<int> in_values;
  std::vector<std::pair<int, int>> nochange;  // (column, answer) from xColumn
} planning;

// SQLite uses the pointer as its own sqlite3_vtab and writes to these members, so they have to
// come first and in this order.
struct Table {
  const void *pModule;
  int nRef;
  char *zErrMsg;
};
struct Cursor {
  // SQLite sets this after xOpen and expects it at the start of the cursor; the table's own data
  // may only follow it.
  void *pVtab;
  std::vector<int> rows;  // values of n still to come
};

int vt_connect(handle db, void *client_data, int, const char *const *, void **table_slot, char **) {
  Client *client = static_cast<Client *>(client_data);
  if (sqh_declare_vtab(db, "CREATE TABLE x(n INTEGER, name TEXT)") != 0) return 1;
  // The options can be set only while the table is being connected, which is why the tag travels
  // in the client data.
  switch (client->tag) {
    // Nothing is called, and 0 is recorded so that an untagged table counts as a success like the
    // others.
    case Tag::none: client->tag_rc = 0; break;
    case Tag::innocuous: client->tag_rc = sqh_vtab_config_innocuous(db); break;
    case Tag::directonly: client->tag_rc = sqh_vtab_config_directonly(db); break;
    case Tag::uses_all_schemas: client->tag_rc = sqh_vtab_config_uses_all_schemas(db); break;
  }
  *table_slot = new Table{nullptr, 0, nullptr};
  return 0;
}

// An equality on n is used: an IN list all at once (idxNum 1), or one value
// (idxNum 2); otherwise every row (idxNum 0).
int vt_best_index(void *, IndexInfo *info) {
  ++planning.calls;
  planning.distinct = sqh_vtab_distinct(info);
  // The price of a full scan. The equality lowers it to 10, so SQLite prefers a plan in which that
  // constraint is usable.
  info->estimatedCost = 1000000;
  for (int i = 0; i < info->nConstraint; ++i) {
    const IndexConstraint &c = info->aConstraint[i];
    if (c.op != INDEX_EQ || !c.usable) continue;
    // Asked before the column is checked, so an equality on name is recorded as well, although it
    // does not steer the scan.
    planning.collation = sqh_vtab_collation(info, i);
    handle value = nullptr;
    planning.rhs_rc = sqh_vtab_rhs_value(info, i, &value);
    // value stays null when the right-hand side is not known during planning, as for abs(-4).
    planning.rhs = value != nullptr ? sqh_value_text(value) : "<none>";
    // An equality on name is not claimed: xFilter then returns every row and SQLite applies the
    // condition itself.
    if (c.iColumn != 0) continue;
    // With -1 the call only asks whether the constraint is an IN list that can be handled at once.
    // The call with 1 below requests it; without that, SQLite would run xFilter once for each
    // value.
    planning.in_possible = sqh_vtab_in(info, i, -1);
    info->aConstraintUsage[i].argvIndex = 1;
    // Tells SQLite that it need not test the constraint again, so vt_filter must return matching
    // rows only.
    info->aConstraintUsage[i].omit = 1;
    info->idxNum = planning.in_possible ? 1 : 2;
    if (planning.in_possible) sqh_vtab_in(info, i, 1);
    info->estimatedCost = 10;
    // One equality is enough: a second one would need an argvIndex of its own, and vt_filter reads
    // only argv[0].
    break;
  }
  return 0;
}
int vt_disconnect(void *table) {
  delete static_cast<Table *>(table);
  return 0;
}
int vt_open(void *, void **cursor_slot) {
  *cursor_slot = new Cursor{nullptr, {}};
  return 0;
}
int vt_close(void *cursor) {
  delete static_cast<Cursor *>(cursor);
  return 0;
}
int vt_filter(void *cursor_address, int idxNum, const char *, int, handle *argv) {
  Cursor *cursor = static_cast<Cursor *>(cursor_address);
  // SQLite may run xFilter again on an open cursor, for instance in a join, so rows left from the
  // last scan have to go.
  cursor->rows.clear();
  if (idxNum == 1) {
    handle value = nullptr;
    // Under idxNum 1, argv[0] stands for the whole list and is read through these two calls, not
    // as a plain value. An empty list gives SQLITE_DONE at once and leaves no rows.
    int rc = sqh_vtab_in_first(argv[0], &value);
    for (; rc == 0; rc = sqh_vtab_in_next(argv[0], &value)) {
      planning.in_values.push_back(sqh_value_int(value));
      cursor->rows.push_back(sqh_value_int(value));
    }
    // SQLITE_DONE is the normal end of the list; any other code is an error and fails the query.
    if (rc != SQLITE_DONE) return rc;
  } else if (idxNum == 2) {
    // The row is made from the value and not looked up: n = 4 gives the single row 4.
    cursor->rows.push_back(sqh_value_int(argv[0]));
  } else {
    for (int n = 1; n <= 10; ++n) cursor->rows.push_back(n);
  }
  return 0;
}
int vt_next(void *cursor) {
  auto &rows = static_cast<Cursor *>(cursor)->rows;
  // The front element is the current row. SQLite calls xNext only while xEof reports false, so
  // there is one to remove.
  rows.erase(rows.begin());
  return 0;
}
int vt_eof(void *cursor) { return static_cast<Cursor *>(cursor)->rows.empty(); }
int vt_column(void *cursor, handle ctx, int column) {
  const int n = static_cast<Cursor *>(cursor)->rows.front();
  // True only when an UPDATE reads a column that it does not assign. It has to be asked before a
  // result is set.
  const int nochange = sqh_vtab_nochange(ctx);
  planning.nochange.emplace_back(column, nochange);
  // Returning without a result is what lets SQLite mark the value as unchanged for xUpdate.
  if (nochange) return 0;  // the value stays as it is
  if (column == 0) {
    sqh_result_int(ctx, n);
  } else {
    // Derived from n, so row 4 has the name "n4". The string dies with this block, hence
    // kTransient.
    const std::string name = "n" + std::to_string(n);
    sqh_result_text(ctx, name.c_str(), -1, kTransient);
  }
  return 0;
}
int vt_rowid(void *cursor, void *rowid_slot) {
  const int64_t rowid = static_cast<Cursor *>(cursor)->rows.front();
  // The slot is a 64-bit integer, so all 8 bytes are written. The rowid is n itself.
  std::memcpy(rowid_slot, &rowid, 8);
  return 0;
}
// Accepts each change and stores nothing. It is there so that UPDATE is allowed and reads the
// columns through vt_column.
int vt_update(void *, int, handle *, void *) { return 0; }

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

class VirtualTable : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    // The record is a global that outlives each test, so what the previous one left is cleared.
    planning = Planning{};
    ASSERT_EQ(sqh_create_module(db, "host", &module, &client), 0);
    exec("CREATE VIRTUAL TABLE nums USING host");
  }
  // The rows of a query as "a,b;c,d".
  std::string rows(const char *sql) {
    // Ensures that what a test finds in planning afterwards comes from this query alone.
    planning = Planning{};
    handle stmt = prepare(sql);
    std::string out;
    int rc;
    while ((rc = sqh_step(stmt)) == SQH_ROW) {
      if (!out.empty()) out += ";";
      // Column 0 supplies the text, so three rows give "2;5;7".
      const char *value = sqh_column_text(stmt, 0);
      out += value ? value : "NULL";
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqh_errmsg(db);
    return out;
  }
  Client client;
};

TEST_F(VirtualTable, AnInListArrivesAllAtOnce) {
  EXPECT_EQ(rows("SELECT n FROM nums WHERE n IN (7, 2, 5, 2)"), "2;5;7");
  EXPECT_EQ(planning.in_possible, 1);
  // SQLite gathers the list in a sorted set before xFilter runs, so 7, 2, 5, 2 arrives as 2, 5, 7.
  EXPECT_EQ(planning.in_values, (std::vector<int>{2, 5, 7})) << "sorted, without duplicates";
  // A plain equality is no IN list: one value comes to xFilter.
  EXPECT_EQ(rows("SELECT name FROM nums WHERE n = 4"), "n4");
  EXPECT_EQ(planning.in_possible, 0);
  EXPECT_TRUE(planning.in_values.empty());
}

TEST_F(VirtualTable, RightHandValuesAndCollationsOfConstraints) {
  const struct {
    const char *sql;
    int rhs_rc;
    const char *rhs, *collation;
  } cases[] = {
      {"SELECT n FROM nums WHERE n = 4", 0, "4", "BINARY"},
      {"SELECT n FROM nums WHERE name COLLATE NOCASE = 'n3'", 0, "n3", "NOCASE"},
      // Only a literal is known while planning.
      {"SELECT n FROM nums WHERE n = abs(-4)", SQLITE_NOTFOUND, "<none>", "BINARY"},
  };
  // The rows are ignored; the query runs only to make SQLite plan it.
  for (const auto &c : cases) {
    rows(c.sql);
    EXPECT_GT(planning.calls, 0) << c.sql;
    EXPECT_EQ(planning.rhs_rc, c.rhs_rc) << c.sql;
    EXPECT_EQ(planning.rhs, c.rhs) << c.sql;
    EXPECT_EQ(planning.collation, c.collation) << c.sql;
  }
}

TEST_F(VirtualTable, DistinctTellsHowRowsAreConsumed) {
  const struct {
    const char *sql;
    int distinct;
  } cases[] = {
      {"SELECT n FROM nums ORDER BY n", 0},
      {"SELECT n FROM nums GROUP BY n", 1},
      {"SELECT DISTINCT n FROM nums", 2},
      {"SELECT DISTINCT n FROM nums ORDER BY n", 3},
  };
  for (const auto &c : cases) {
    rows(c.sql);
    EXPECT_EQ(planning.distinct, c.distinct) << c.sql;
  }
}

TEST_F(VirtualTable, AnUpdateLeavesUnassignedColumnsUnread) {
  rows("SELECT n, name FROM nums WHERE n = 1");
  for (const auto &[column, nochange] : planning.nochange) EXPECT_EQ(nochange, 0) << column;
  // exec does not reset the record as rows() does, so the SELECT's entries are cleared by hand.
  planning = Planning{};
  exec("UPDATE nums SET n = 3 WHERE n = 1");
  // The pair is column 1, name, with the answer 1. The update assigns only n, so name is the
  // column SQLite can ask for as unchanged.
  EXPECT_NE(std::find(planning.nochange.begin(), planning.nochange.end(), std::pair{1, 1}),
            planning.nochange.end())
      << "name, not assigned, is asked for with its value unchanged";
}

TEST_F(VirtualTable, TagsDecideUseInViews) {
  const struct {
    Tag tag;
    bool trusted_schema;
    const char *error;  // of reading the view, 0 for success
  } cases[] = {
      {Tag::none, true, nullptr},
      {Tag::none, false, "unsafe use of virtual table \"t\""},
      {Tag::innocuous, false, nullptr},
      {Tag::directonly, true, "unsafe use of virtual table \"t\""},
      {Tag::uses_all_schemas, true, nullptr},
  };
  for (const auto &c : cases) {
    // The tag is read when the table is connected, so each case gets a connection and a table of
    // its own.
    handle other = nullptr;
    ASSERT_EQ(sqh_open(":memory:", &other), 0);
    Client tagged;
    // Set before CREATE VIRTUAL TABLE, which runs vt_connect.
    tagged.tag = c.tag;
    ASSERT_EQ(sqh_create_module(other, "host", &module, &tagged), 0);
    ASSERT_EQ(sqh_exec(other, "CREATE VIRTUAL TABLE t USING host; CREATE VIEW v AS SELECT * FROM t",
                       nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(tagged.tag_rc, 0) << static_cast<int>(c.tag);
    ASSERT_EQ(
        sqh_exec(other,
                 c.trusted_schema ? "PRAGMA trusted_schema = ON" : "PRAGMA trusted_schema = OFF",
                 nullptr, nullptr, nullptr),
        0);
    const int rc = sqh_exec(other, "SELECT * FROM v", nullptr, nullptr, nullptr);
    if (c.error == nullptr) {
      EXPECT_EQ(rc, 0) << static_cast<int>(c.tag) << ": " << sqh_errmsg(other);
    } else {
      EXPECT_EQ(rc, 1) << static_cast<int>(c.tag);
      // Read before the close, because the message belongs to the connection.
      EXPECT_STREQ(sqh_errmsg(other), c.error);
    }
    EXPECT_EQ(sqh_close(other), 0);
  }
  // Outside xCreate and xConnect each option is misuse.
  EXPECT_EQ(sqh_vtab_config_innocuous(db), SQLITE_MISUSE);
  EXPECT_EQ(sqh_vtab_config_directonly(db), SQLITE_MISUSE);
  EXPECT_EQ(sqh_vtab_config_uses_all_schemas(db), SQLITE_MISUSE);
}

TEST_F(VirtualTable, DropModulesKeepsOnlyTheNamedOnes) {
  ASSERT_EQ(sqh_create_module(db, "other", &module, &client), 0);
  ASSERT_EQ(sqh_create_module(db, "third", &module, &client), 0);
  // The list ends at the null pointer, since no count is passed.
  const char *keep[] = {"host", "third", nullptr};
  ASSERT_EQ(sqh_drop_modules(db, keep), 0);
  EXPECT_EQ(sqh_exec(db, "CREATE VIRTUAL TABLE a USING other", nullptr, nullptr, nullptr),
            SQH_ERROR);
  EXPECT_STREQ(sqh_errmsg(db), "no such module: other");
  exec("CREATE VIRTUAL TABLE b USING third");
  // No constraint is usable here, so the scan takes idxNum 0 and yields its ten rows.
  EXPECT_EQ(rows("SELECT count(*) FROM nums"), "10") << "a kept module's table still works";

  // Without a list nothing is kept, not even the modules that SQLite registered itself.
  ASSERT_EQ(sqh_drop_modules(db, nullptr), 0);
  EXPECT_EQ(sqh_exec(db, "CREATE VIRTUAL TABLE c USING host", nullptr, nullptr, nullptr),
            SQH_ERROR);
  // The R-Tree registers itself as a module too.
  EXPECT_EQ(
      sqh_exec(db, "CREATE VIRTUAL TABLE r USING rtree(id, x0, x1)", nullptr, nullptr, nullptr), 1);
}

// ---- R-Tree callbacks ----------------------------------------------------------------

// sqlite3_rtree_geometry and sqlite3_rtree_query_info; coordinates and
// parameters are doubles in this build.
struct Geometry {
  void *pContext;
  int nParam;
  double *aParam;
  void *pUser;
  void (*xDelUser)(void *);
};
struct QueryInfo {
  // The first five members match Geometry. The callback answers through eWithin and rScore; the
  // rest describes the box being tested.
  void *pContext;
  int nParam;
  double *aParam;
  void *pUser;
  void (*xDelUser)(void *);
  double *aCoord;
  unsigned *anQueue;
  int nCoord;
  int iLevel;
  int mxLevel;
  int64_t iRowid;
  double rParentScore;
  int eParentWithin;
  int eWithin;
  double rScore;
  handle *apSqlParam;
};

struct GeometrySeen {
  // Overwritten at each call, so a test sees the values of the last box tested.
  void *context = nullptr;
  std::vector<double> params;
  int coords = 0;
} geometry_seen;

// inside(cx, cy, r): boxes wholly inside the square of half-side r around (cx, cy).
int inside(Geometry *g, int nCoord, double *box, int *result) {
  geometry_seen.context = g->pContext;
  // Copied, because the array belongs to SQLite and may not outlive the query.
  geometry_seen.params.assign(g->aParam, g->aParam + g->nParam);
  geometry_seen.coords = nCoord;
  // A nonzero return makes the query fail, and it comes before the parameters are read, so a short
  // list is never indexed past its end.
  if (g->nParam != 3) return 1;
  const double cx = g->aParam[0], cy = g->aParam[1], r = g->aParam[2];
  *result = box[0] >= cx - r && box[1] <= cx + r && box[2] >= cy - r && box[3] <= cy + r;
  return 0;
}

std::vector<int64_t> leaf_rowids;
std::vector<void *> released_contexts;
void release_context(void *context) { released_contexts.push_back(context); }

// leftmost(): every box, scored by its left edge, so rows come left to right.
int leftmost(QueryInfo *q) {
  // Level 0 is a row of the table; on higher levels the box bounds a whole node and there is no
  // row to record.
  if (q->iLevel == 0) leaf_rowids.push_back(q->iRowid);
  q->eWithin = 1;  // PARTLY_WITHIN
  // SQLite visits the lowest score first, which puts the smallest left edge in front.
  q->rScore = q->aCoord[0];
  return 0;
}

class RTree : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    // The large id is 2^32 + 1. Cut to 32 bits it would become 1 and be mistaken for the first
    // row.
    exec(
        "CREATE VIRTUAL TABLE rt USING rtree(id, x0, x1, y0, y1);"
        "INSERT INTO rt VALUES(1, 0, 1, 0, 1), (2, 5, 6, 5, 6), (4294967297, -3, -2, 1, 2),"
        "(4, 20, 30, 20, 30)");
  }
};

TEST_F(RTree, AGeometryCallbackGetsItsParametersAndEachBox) {
  ASSERT_EQ(sqh_rtree_geometry_callback(db, "inside", code(inside), tag(11)), 0);
  // The square reaches from -4 to 4 both ways. Row 2 ends at 6 and row 4 at 30, so only 1 and
  // 4294967297 fit.
  EXPECT_EQ(first_value(db,
                        "SELECT group_concat(id) FROM (SELECT id FROM rt WHERE id MATCH "
                        "inside(0, 0, 4) ORDER BY id)"),
            "1,4294967297");
  EXPECT_EQ(geometry_seen.context, tag(11));
  EXPECT_EQ(geometry_seen.params, (std::vector<double>{0, 0, 4}));
  EXPECT_EQ(geometry_seen.coords, 4);
  // The square covers x from 20 to 31 and y from 19.5 to 30.5, so row 4 fits with its left edge
  // exactly on the border, which counts as inside.
  EXPECT_EQ(first_value(db, "SELECT count(*) FROM rt WHERE id MATCH inside(25.5, 25, 5.5)"), "1");
}

TEST_F(RTree, AQueryCallbackScoresRowsAndItsContextIsReleased) {
  handle other = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &other), 0);
  ASSERT_EQ(sqh_exec(other,
                     "CREATE VIRTUAL TABLE rt USING rtree(id, x0, x1);"
                     "INSERT INTO rt VALUES(7, 9, 10), (4294967297, -3, -2), (3, 4, 5)",
                     nullptr, nullptr, nullptr),
            0);
  leaf_rowids.clear();
  released_contexts.clear();
  ASSERT_EQ(
      sqh_rtree_query_callback(other, "leftmost", code(leftmost), tag(12), code(release_context)),
      0);
  // The left edges are -3, 4 and 9, which gives the order 4294967297, 3, 7 without an ORDER BY.
  EXPECT_EQ(first_value(other, "SELECT group_concat(id) FROM rt WHERE id MATCH leftmost()"),
            "4294967297,3,7");
  // Sorted because this checks which rows were seen, not the order in which their boxes were
  // tested.
  std::sort(leaf_rowids.begin(), leaf_rowids.end());
  EXPECT_EQ(leaf_rowids, (std::vector<int64_t>{3, 7, 4294967297}));
  // The context stays in use as long as the function is registered. Closing the connection drops
  // it, and the release must then happen exactly once.
  EXPECT_TRUE(released_contexts.empty());
  EXPECT_EQ(sqh_close(other), 0);
  EXPECT_EQ(released_contexts, (std::vector<void *>{tag(12)}));
}

}  // namespace
