/* A C host built from the release archive alone: sqh.h and the constants
 * header beside it, with no SQLite header anywhere on the include path. It
 * opens, prepares, steps and checks every result by its SQH_ name. */
#if defined(__has_include)
#if __has_include(<sqlite3.h>) || __has_include("sqlite3.h")
#error "sqlite3.h is on the include path: this host must build from the release alone"
#endif
#endif
#include <stdio.h>

#include "sqh.h"

#define CHECK(condition)                                           \
  do {                                                             \
    if (!(condition)) {                                            \
      printf("line %d: %s does not hold\n", __LINE__, #condition); \
      return 1;                                                    \
    }                                                              \
  } while (0)

int main(void) {
  sqlite3 *db = 0;
  sqlite3_stmt *stmt = 0;
  int current = -1, highwater = -1;

  /* A failed open still hands back a connection, which holds the error. */
  CHECK(sqh_open_v2("no-such-directory/x.db", &db, SQH_OPEN_READONLY, 0) == SQH_CANTOPEN);
  CHECK(db != 0);
  CHECK(sqh_errcode(db) == SQH_CANTOPEN);
  CHECK(sqh_close(db) == SQH_OK);

  db = 0;
  CHECK(sqh_open_v2(":memory:", &db, SQH_OPEN_READWRITE | SQH_OPEN_CREATE, 0) == SQH_OK);
  CHECK(sqh_extended_result_codes(db, 1) == SQH_OK);
  CHECK(sqh_exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT UNIQUE)", 0, 0, 0) == SQH_OK);

  CHECK(sqh_prepare_v2(db, "INSERT INTO t(v) VALUES(?1)", -1, &stmt, 0) == SQH_OK);
  CHECK(sqh_bind_text(stmt, 1, "a", -1, SQH_TRANSIENT) == SQH_OK);
  CHECK(sqh_step(stmt) == SQH_DONE);
  CHECK(sqh_reset(stmt) == SQH_OK);
  CHECK(sqh_step(stmt) == SQH_CONSTRAINT_UNIQUE);
  CHECK((sqh_extended_errcode(db) & 0xFF) == SQH_CONSTRAINT);
  CHECK(sqh_finalize(stmt) == SQH_CONSTRAINT_UNIQUE);

  CHECK(sqh_prepare_v2(db, "SELECT k, v FROM t", -1, &stmt, 0) == SQH_OK);
  CHECK(sqh_step(stmt) == SQH_ROW);
  CHECK(sqh_column_type(stmt, 0) == SQH_INTEGER);
  CHECK(sqh_column_type(stmt, 1) == SQH_TEXT);
  CHECK(sqh_step(stmt) == SQH_DONE);
  CHECK(sqh_finalize(stmt) == SQH_OK);

  CHECK(sqh_limit(db, SQH_LIMIT_VARIABLE_NUMBER, 10) > 10);
  CHECK(sqh_limit(db, SQH_LIMIT_VARIABLE_NUMBER, -1) == 10);
  CHECK(sqh_prepare_v2(db, "SELECT ?11", -1, &stmt, 0) == SQH_ERROR);
  CHECK(stmt == 0);
  CHECK(sqh_db_status(db, SQH_DBSTATUS_SCHEMA_USED, &current, &highwater, 0) == SQH_OK);
  CHECK(current > 0);
  CHECK(sqh_close(db) == SQH_OK);
  printf("constants by name: ok\n");
  return 0;
}
