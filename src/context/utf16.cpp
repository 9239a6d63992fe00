// UTF-16 forms of reading argument text and setting text results and errors.
#include "frame.h"

// Reads arguments and sets results as UTF-16 through SQLite. The unsuffixed forms use native byte
// order; le and be fix it.
SQH_ENTRY(const void *) sqh_value_text16(sqlite3_value *pVal) { return sqlite3_value_text16(pVal); }

SQH_ENTRY(const void *) sqh_value_text16le(sqlite3_value *pVal) {
  return sqlite3_value_text16le(pVal);
}

SQH_ENTRY(const void *) sqh_value_text16be(sqlite3_value *pVal) {
  return sqlite3_value_text16be(pVal);
}

// Counts bytes without the terminator, so "ab" gives 4.
SQH_ENTRY(int) sqh_value_bytes16(sqlite3_value *pVal) { return sqlite3_value_bytes16(pVal); }

// n is also in bytes; a negative n reads up to the terminator. xDel tells SQLite how to dispose of
// z.
SQH_ENTRY(void) sqh_result_text16(sqlite3_context *pCtx, const void *z, int n,
                                  sqh_destructor xDel) {
  sqlite3_result_text16(pCtx, z, n, xDel);
}

SQH_ENTRY(void) sqh_result_text16le(sqlite3_context *pCtx, const void *z, int n,
                                    sqh_destructor xDel) {
  sqlite3_result_text16le(pCtx, z, n, xDel);
}

SQH_ENTRY(void) sqh_result_text16be(sqlite3_context *pCtx, const void *z, int n,
                                    sqh_destructor xDel) {
  sqlite3_result_text16be(pCtx, z, n, xDel);
}

// SQLite copies the message, so z may be released afterwards.
SQH_ENTRY(void) sqh_result_error16(sqlite3_context *pCtx, const void *z, int n) {
  sqlite3_result_error16(pCtx, z, n);
}
