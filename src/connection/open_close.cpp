// Opening, closing and errors.
#include "frame.h"

using namespace sqh;

// Forwards connection calls to SQLite under exported names, so SQLite's own rules for handles and
// result codes apply. Plain ints and pointers are returned directly, while 64-bit results go
// either into an 8-byte malloc'd cell that the host frees or to an address the host supplies. A
// handle from an open call needs a close call even when opening failed, because SQLite usually
// still stores one that carries the error.
SQH_ENTRY(int) sqh_open(const char *filename, sqlite3 **ppDb) {
  return sqlite3_open(filename, ppDb);
}

SQH_ENTRY(int) sqh_open_v2(const char *filename, sqlite3 **ppDb, int flags, const char *zVfs) {
  return sqlite3_open_v2(filename, ppDb, flags, zVfs);
}

// Fails with SQLITE_BUSY and leaves the connection open while statements, blob handles or backups
// are unfinished.
SQH_ENTRY(int) sqh_close(sqlite3 *db) { return sqlite3_close(db); }

// Succeeds despite unfinished statements; SQLite releases the connection once the last of them is
// ended.
SQH_ENTRY(int) sqh_close_v2(sqlite3 *db) { return sqlite3_close_v2(db); }

SQH_ENTRY(int) sqh_errcode(sqlite3 *db) { return sqlite3_errcode(db); }

SQH_ENTRY(int) sqh_extended_errcode(sqlite3 *db) { return sqlite3_extended_errcode(db); }

SQH_ENTRY(const char *) sqh_errmsg(sqlite3 *db) { return sqlite3_errmsg(db); }

SQH_ENTRY(const char *) sqh_errstr(int rc) { return sqlite3_errstr(rc); }

SQH_ENTRY(int) sqh_extended_result_codes(sqlite3 *db, int onoff) {
  return sqlite3_extended_result_codes(db, onoff);
}

// A non-zero return from callback stops the run with SQLITE_ABORT. Text stored in errmsg belongs
// to the caller and is released with SQLite's free, not the C run-time's.
SQH_ENTRY(int) sqh_exec(sqlite3 *db, const char *sql,
                        int(SQH_CALLBACK *callback)(void *, int, char **, char **), void *arg,
                        char **errmsg) {
  return sqlite3_exec(db, sql, callback, arg, errmsg);
}

SQH_ENTRY(void) sqh_interrupt(sqlite3 *db) { sqlite3_interrupt(db); }

SQH_ENTRY(int) sqh_get_autocommit(sqlite3 *db) { return sqlite3_get_autocommit(db); }

SQH_ENTRY(int) sqh_changes(sqlite3 *db) { return sqlite3_changes(db); }

SQH_ENTRY(int) sqh_total_changes(sqlite3 *db) { return sqlite3_total_changes(db); }

// Null means the cell could not be allocated; a rowid of 0 still arrives as a cell.
SQH_ENTRY(sqh_int64 *) sqh_last_insert_rowid(sqlite3 *db) {
  return frame::result_cell<sqh_int64>([=] { return sqlite3_last_insert_rowid(db); });
}

SQH_ENTRY(void *) sqh_last_insert_rowid_into(sqlite3 *db, void *pOut) {
  return frame::into_cell<sqh_int64>(pOut, [=] { return sqlite3_last_insert_rowid(db); });
}

SQH_ENTRY(int) sqh_busy_timeout(sqlite3 *db, int ms) { return sqlite3_busy_timeout(db, ms); }

SQH_ENTRY(void) sqh_set_last_insert_rowid(sqlite3 *db, const void *iRowid) {
  sqlite3_set_last_insert_rowid(db, frame::int64_cell(iRowid));
}

SQH_ENTRY(sqh_int64 *) sqh_changes64(sqlite3 *db) {
  return frame::result_cell<sqh_int64>([=] { return sqlite3_changes64(db); });
}

SQH_ENTRY(void *) sqh_changes64_into(sqlite3 *db, void *pOut) {
  return frame::into_cell<sqh_int64>(pOut, [=] { return sqlite3_changes64(db); });
}

SQH_ENTRY(sqh_int64 *) sqh_total_changes64(sqlite3 *db) {
  return frame::result_cell<sqh_int64>([=] { return sqlite3_total_changes64(db); });
}

SQH_ENTRY(void *) sqh_total_changes64_into(sqlite3 *db, void *pOut) {
  return frame::into_cell<sqh_int64>(pOut, [=] { return sqlite3_total_changes64(db); });
}

SQH_ENTRY(int) sqh_is_interrupted(sqlite3 *db) { return sqlite3_is_interrupted(db); }

// A byte offset into the SQL text, or -1 when the last error points at no token.
SQH_ENTRY(int) sqh_error_offset(sqlite3 *db) { return sqlite3_error_offset(db); }

SQH_ENTRY(int) sqh_system_errno(sqlite3 *db) { return sqlite3_system_errno(db); }
