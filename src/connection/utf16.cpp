// UTF-16 forms of opening, error messages and registration by name.
#include "frame.h"

// Forwards the UTF-16 variants to SQLite. Names are untyped pointers to native-order text ending
// in a two-byte zero.
SQH_ENTRY(int) sqh_open16(const void *filename, sqlite3 **ppDb) {
  return sqlite3_open16(filename, ppDb);
}

// SQLite owns the text, and a later call on the connection may overwrite it.
SQH_ENTRY(const void *) sqh_errmsg16(sqlite3 *db) { return sqlite3_errmsg16(db); }

SQH_ENTRY(int) sqh_create_function16(sqlite3 *db, const void *zFunctionName, int nArg, int eTextRep,
                                     void *pApp, sqh_function xFunc, sqh_function xStep,
                                     sqh_final xFinal) {
  return sqlite3_create_function16(db, zFunctionName, nArg, eTextRep, pApp, xFunc, xStep, xFinal);
}

// eTextRep selects the encoding xCompare receives; zName is UTF-16 regardless.
SQH_ENTRY(int) sqh_create_collation16(sqlite3 *db, const void *zName, int eTextRep, void *pArg,
                                      sqh_compare xCompare) {
  return sqlite3_create_collation16(db, zName, eTextRep, pArg, xCompare);
}

// The callback should register the missing collation before it returns, because SQLite then looks
// it up again.
SQH_ENTRY(int) sqh_collation_needed16(sqlite3 *db, void *pArg,
                                      void(SQH_CALLBACK *xCollNeeded16)(void *, sqlite3 *, int,
                                                                        const void *)) {
  return sqlite3_collation_needed16(db, pArg, xCollNeeded16);
}
