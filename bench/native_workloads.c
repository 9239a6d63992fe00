/* sqh-bench's table workloads on SQLite alone, for a native build that
 * valgrind's callgrind can count (it cannot follow the Windows build under
 * Wine): the same statements, rows and values as bench.cpp's direct side,
 * one workload per run, so that two SQLite releases can be compared by the
 * instructions each function executes. Built by hand against an amalgamation,
 * with the library's compile options (CMakeLists.txt, SQH_SQLITE_OPTIONS), from
 * the repository's top:
 *
 *   opts=$(sed -n '/^set(SQH_SQLITE_OPTIONS/,/)/p' CMakeLists.txt |
 *          grep -o 'SQLITE_[A-Z0-9_]*\(=[0-9]*\)\?' | sed 's/^/-D/')
 *   gcc -O3 -g -DNDEBUG -w $opts -I build/windows/sqlite -I .deps/sqlite \
 *       bench/native_workloads.c build/windows/sqlite/sqlite3.c -lpthread -ldl -lm -o nw
 *   valgrind --tool=callgrind --toggle-collect=run_workload ./nw insert 100000
 *
 *   nw WORKLOAD ROWS [REPEATS]
 *
 * WORKLOAD is insert, scan32, scan64, function, real, exec, blob or backup;
 * the rows are inserted first (outside run_workload, but for insert). It
 * prints the workload's checksum, which must be the same for both releases.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqlite3.h"

static void check(int rc, int want, sqlite3 *db, const char *what) {
  if (rc != want) {
    fprintf(stderr, "nw: %s returned %d: %s\n", what, rc, db ? sqlite3_errmsg(db) : "");
    exit(1);
  }
}

static sqlite3_stmt *prepare(sqlite3 *db, const char *sql) {
  sqlite3_stmt *stmt = NULL;
  check(sqlite3_prepare_v2(db, sql, -1, &stmt, NULL), SQLITE_OK, db, sql);
  return stmt;
}

/* bench.cpp's row pool and values. */
enum { pool_size = 1024 };
static char text[pool_size][24];
static int text_len[pool_size];
static unsigned char blob[pool_size][16];

static int64_t wide_value(int row) { return (int64_t)((uint64_t)row * 0x9E3779B97F4A7C15ull); }
static double real_value(int row) { return row * 0.25 - 1000.5; }

static void insert_rows(sqlite3 *db, int n) {
  check(sqlite3_exec(db, "DROP TABLE IF EXISTS t", 0, 0, 0), SQLITE_OK, db, "drop");
  check(sqlite3_exec(db, "CREATE TABLE t(i INTEGER, j INTEGER, d REAL, s TEXT, x BLOB)", 0, 0, 0),
        SQLITE_OK, db, "create");
  sqlite3_stmt *stmt = prepare(db, "INSERT INTO t VALUES(?1, ?2, ?3, ?4, ?5)");
  check(sqlite3_exec(db, "BEGIN", 0, 0, 0), SQLITE_OK, db, "begin");
  for (int row = 0; row < n; ++row) {
    const int k = row & (pool_size - 1);
    sqlite3_bind_int(stmt, 1, row);
    sqlite3_bind_int64(stmt, 2, wide_value(row));
    sqlite3_bind_double(stmt, 3, real_value(row));
    sqlite3_bind_text(stmt, 4, text[k], text_len[k], SQLITE_STATIC);
    sqlite3_bind_blob(stmt, 5, blob[k], 16, SQLITE_STATIC);
    check(sqlite3_step(stmt), SQLITE_DONE, db, "insert");
    sqlite3_reset(stmt);
  }
  check(sqlite3_exec(db, "COMMIT", 0, 0, 0), SQLITE_OK, db, "commit");
  sqlite3_finalize(stmt);
}

static void mix(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  (void)argc;
  const uint64_t v = (uint64_t)sqlite3_value_int(argv[0]) + (uint64_t)sqlite3_value_int64(argv[1]) +
                     (uint64_t)(int64_t)sqlite3_value_double(argv[2]);
  sqlite3_result_int64(ctx, (int64_t)(v >> 1));
}

static int on_row(void *arg, int columns, char **values, char **names) {
  (void)names;
  uint64_t *sum = arg;
  for (int c = 0; c < columns; ++c) *sum += values[c] ? strlen(values[c]) : 0;
  return 0;
}

static uint64_t single_value(sqlite3 *db, const char *sql) {
  sqlite3_stmt *stmt = prepare(db, sql);
  uint64_t v = sqlite3_step(stmt) == SQLITE_ROW ? (uint64_t)sqlite3_column_int64(stmt, 0) : 0;
  check(sqlite3_finalize(stmt), SQLITE_OK, db, sql);
  return v;
}

/* The measured part: one sample of bench.cpp's workload, `reps` times over. */
__attribute__((noinline)) uint64_t run_workload(const char *w, sqlite3 *db, sqlite3 *copy, int n,
                                                int reps) {
  uint64_t sum = 0;
  for (int r = 0; r < reps; ++r) {
    if (!strcmp(w, "insert")) {
      insert_rows(db, n);
      sum += n;
    } else if (!strcmp(w, "scan32")) {
      sqlite3_stmt *stmt = prepare(db, "SELECT i, s FROM t");
      while (sqlite3_step(stmt) == SQLITE_ROW)
        sum += (uint32_t)sqlite3_column_int(stmt, 0) + sqlite3_column_bytes(stmt, 1);
      sqlite3_finalize(stmt);
    } else if (!strcmp(w, "scan64")) {
      double total = 0;
      sqlite3_stmt *stmt = prepare(db, "SELECT j, d FROM t");
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        sum += (uint64_t)sqlite3_column_int64(stmt, 0);
        total += sqlite3_column_double(stmt, 1);
      }
      sqlite3_finalize(stmt);
      sum ^= (uint64_t)(int64_t)total;
    } else if (!strcmp(w, "function")) {
      sum += single_value(db, "SELECT max(mix(i, j, d)) FROM t");
    } else if (!strcmp(w, "real")) {
      sum += single_value(db,
                          "SELECT CAST(total(d * 1.5 + d / 3.0) AS INTEGER) + "
                          "count(*) FILTER (WHERE d < j) FROM t");
    } else if (!strcmp(w, "exec")) {
      check(sqlite3_exec(db, "SELECT i, j, s FROM t", on_row, &sum, 0), SQLITE_OK, db, "exec");
    } else if (!strcmp(w, "blob")) {
      static unsigned char buffer[4096];
      for (int done = 0, row = 0; done < n; row = (row + 1) % 16) {
        sqlite3_blob *b = NULL;
        check(sqlite3_blob_open(db, "main", "blobs", "b", row + 1, 0, &b), SQLITE_OK, db, "blob");
        for (int c = 0; c < 64 && done < n; ++c, ++done) {
          sqlite3_blob_read(b, buffer, 4096, c * 4096);
          sum += buffer[c];
        }
        sqlite3_blob_close(b);
      }
    } else if (!strcmp(w, "backup")) {
      sqlite3_backup *b = sqlite3_backup_init(copy, "main", db, "main");
      while (sqlite3_backup_step(b, 1) == SQLITE_OK) ++sum;
      sqlite3_backup_finish(b);
    } else {
      fprintf(stderr, "nw: unknown workload %s\n", w);
      exit(2);
    }
  }
  return sum;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr,
            "usage: nw insert|scan32|scan64|function|real|exec|blob|backup ROWS [REPEATS]\n");
    return 2;
  }
  const char *w = argv[1];
  const int n = atoi(argv[2]), reps = argc > 3 ? atoi(argv[3]) : 1;
  for (int k = 0; k < pool_size; ++k) {
    text_len[k] = snprintf(text[k], sizeof text[k], "row text %d", k * 7919);
    for (int b = 0; b < 16; ++b) blob[k][b] = (unsigned char)(k * 31 + b);
  }
  sqlite3 *db, *copy;
  check(sqlite3_open(":memory:", &db), SQLITE_OK, NULL, "open");
  check(sqlite3_open(":memory:", &copy), SQLITE_OK, NULL, "open");
  check(sqlite3_create_function(db, "mix", 3, SQLITE_UTF8, 0, mix, 0, 0), SQLITE_OK, db,
        "function");
  if (strcmp(w, "insert")) insert_rows(db, n);
  if (!strcmp(w, "blob")) {
    static unsigned char data[4096 * 64];
    check(sqlite3_exec(db, "CREATE TABLE blobs(b BLOB)", 0, 0, 0), SQLITE_OK, db, "create");
    sqlite3_stmt *stmt = prepare(db, "INSERT INTO blobs(rowid, b) VALUES(?1, ?2)");
    for (int row = 1; row <= 16; ++row) {
      for (size_t b = 0; b < sizeof data; ++b) data[b] = (unsigned char)(b * row + b / 7);
      sqlite3_bind_int(stmt, 1, row);
      sqlite3_bind_blob(stmt, 2, data, sizeof data, SQLITE_STATIC);
      check(sqlite3_step(stmt), SQLITE_DONE, db, "insert blob");
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
  }
  printf("%s %d rows x %d: %llu (SQLite %s)\n", w, n, reps,
         (unsigned long long)run_workload(w, db, copy, n, reps), sqlite3_libversion());
  sqlite3_close(copy);
  sqlite3_close(db);
  return 0;
}
