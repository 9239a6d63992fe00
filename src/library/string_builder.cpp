// SQLite's string builder: text assembled piece by piece, with formatting.
#include "frame.h"

// Builds text in SQLite's sqlite3_str objects by direct forwarding. A builder from sqh_str_new
// takes appends until sqh_str_finish destroys it and returns the text, which the caller frees with
// sqlite3_free.
SQH_ENTRY(sqlite3_str *) sqh_str_new(sqlite3 *db) { return sqlite3_str_new(db); }

SQH_ENTRY(char *) sqh_str_finish(sqlite3_str *p) { return sqlite3_str_finish(p); }

// Exactly one argument follows the format.
SQH_ENTRY(void) sqh_str_appendf(sqlite3_str *p, const char *zFormat, const void *arg) {
  sqlite3_str_appendf(p, zFormat, arg);
}

SQH_ENTRY(void) sqh_str_append(sqlite3_str *p, const char *zIn, int N) {
  sqlite3_str_append(p, zIn, N);
}

SQH_ENTRY(void) sqh_str_appendall(sqlite3_str *p, const char *zIn) {
  sqlite3_str_appendall(p, zIn);
}

// C comes in as an int and keeps only its low byte: 0x141 appends 0x41, N times.
SQH_ENTRY(void) sqh_str_appendchar(sqlite3_str *p, int N, int C) {
  sqlite3_str_appendchar(p, N, static_cast<char>(C));
}

SQH_ENTRY(void) sqh_str_reset(sqlite3_str *p) { sqlite3_str_reset(p); }

SQH_ENTRY(int) sqh_str_errcode(sqlite3_str *p) { return sqlite3_str_errcode(p); }

SQH_ENTRY(int) sqh_str_length(sqlite3_str *p) { return sqlite3_str_length(p); }

SQH_ENTRY(const char *) sqh_str_value(sqlite3_str *p) { return sqlite3_str_value(p); }
