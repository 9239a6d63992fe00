// Callback registration. The host's callbacks go to SQLite as they are.
#include "frame.h"

// A connection has one busy handler, so this replaces a timeout set with sqh_busy_timeout, and the
// reverse. A zero return from xBusy ends the waiting.
SQH_ENTRY(int) sqh_busy_handler(sqlite3 *db, int(SQH_CALLBACK *xBusy)(void *, int), void *pArg) {
  return sqlite3_busy_handler(db, xBusy, pArg);
}

// Returns the pArg of the hook it replaces, not a status. A nonzero return from xCallback turns
// the commit into a rollback.
SQH_ENTRY(void *) sqh_commit_hook(sqlite3 *db, int(SQH_CALLBACK *xCallback)(void *), void *pArg) {
  return sqlite3_commit_hook(db, xCallback, pArg);
}

SQH_ENTRY(void *) sqh_rollback_hook(sqlite3 *db, void(SQH_CALLBACK *xCallback)(void *),
                                    void *pArg) {
  return sqlite3_rollback_hook(db, xCallback, pArg);
}

// The row id reaches the callback as a 64-bit value, not as a pointer to a cell as in
// sqh_blob_open. A 32-bit host must declare eight bytes for it, or the arguments no longer match
// the stack.
SQH_ENTRY(void *) sqh_update_hook(sqlite3 *db,
                                  void(SQH_CALLBACK *xCallback)(void *, int, const char *,
                                                                const char *, sqh_int64),
                                  void *pArg) {
  return sqlite3_update_hook(db, xCallback, pArg);
}

SQH_ENTRY(void *) sqh_trace(sqlite3 *db, void(SQH_CALLBACK *xTrace)(void *, const char *),
                            void *pArg) {
  return sqlite3_trace(db, xTrace, pArg);
}

// The last callback argument is the elapsed time in nanoseconds, again a 64-bit value passed
// directly.
SQH_ENTRY(void *) sqh_profile(sqlite3 *db,
                              void(SQH_CALLBACK *xProfile)(void *, const char *, sqh_uint64),
                              void *pArg) {
  return sqlite3_profile(db, xProfile, pArg);
}

// Takes the place of a callback set with sqh_trace on the same connection. What the two last
// pointers of xCallback mean depends on the event in its first argument.
SQH_ENTRY(int) sqh_trace_v2(sqlite3 *db, unsigned uMask,
                            int(SQH_CALLBACK *xCallback)(unsigned, void *, void *, void *),
                            void *pCtx) {
  return sqlite3_trace_v2(db, uMask, xCallback, pCtx);
}

// An nOps below 1 switches the handler off. A nonzero return from xProgress interrupts the running
// statement.
SQH_ENTRY(void) sqh_progress_handler(sqlite3 *db, int nOps, int(SQH_CALLBACK *xProgress)(void *),
                                     void *pArg) {
  sqlite3_progress_handler(db, nOps, xProgress, pArg);
}

SQH_ENTRY(int) sqh_set_authorizer(sqlite3 *db,
                                  int(SQH_CALLBACK *xAuth)(void *, int, const char *, const char *,
                                                           const char *, const char *),
                                  void *pUserData) {
  return sqlite3_set_authorizer(db, xAuth, pUserData);
}

// SQLite's automatic checkpoint uses this same hook, so setting one here turns it off, and the
// callback has to see to checkpoints itself.
SQH_ENTRY(void *) sqh_wal_hook(sqlite3 *db,
                               int(SQH_CALLBACK *xCallback)(void *, sqlite3 *, const char *, int),
                               void *pArg) {
  return sqlite3_wal_hook(db, xCallback, pArg);
}

// Here pArg comes before the callback, unlike in the other registrations; a host that calls by
// name gets no warning if it swaps them.
SQH_ENTRY(int) sqh_collation_needed(sqlite3 *db, void *pArg,
                                    void(SQH_CALLBACK *xCollNeeded)(void *, sqlite3 *, int,
                                                                    const char *)) {
  return sqlite3_collation_needed(db, pArg, xCollNeeded);
}

// The sqh_preupdate_ functions below are meant to be called from inside this callback, on the
// connection it receives. Both keys arrive as 64-bit values.
SQH_ENTRY(void *) sqh_preupdate_hook(
    sqlite3 *db,
    void(SQH_CALLBACK *xPreUpdate)(void *pCtx, sqlite3 *db, int op, const char *zDb,
                                   const char *zName, sqh_int64 iKey1, sqh_int64 iKey2),
    void *pCtx) {
  return sqlite3_preupdate_hook(db, xPreUpdate, pCtx);
}

// The value belongs to SQLite and lasts only until the callback returns, so the host must not free
// or keep it. An insert has no old row, just as a delete has no new one for sqh_preupdate_new.
SQH_ENTRY(int) sqh_preupdate_old(sqlite3 *db, int iIdx, sqlite3_value **ppValue) {
  return sqlite3_preupdate_old(db, iIdx, ppValue);
}

SQH_ENTRY(int) sqh_preupdate_new(sqlite3 *db, int iIdx, sqlite3_value **ppValue) {
  return sqlite3_preupdate_new(db, iIdx, ppValue);
}

SQH_ENTRY(int) sqh_preupdate_count(sqlite3 *db) { return sqlite3_preupdate_count(db); }

SQH_ENTRY(int) sqh_preupdate_depth(sqlite3 *db) { return sqlite3_preupdate_depth(db); }

SQH_ENTRY(int) sqh_preupdate_blobwrite(sqlite3 *db) { return sqlite3_preupdate_blobwrite(db); }

// xNotify can run before this call returns, if nothing blocks the connection any more, so
// pNotifyArg must be ready beforehand.
SQH_ENTRY(int) sqh_unlock_notify(sqlite3 *pBlocked, void(SQH_CALLBACK *xNotify)(void **, int),
                                 void *pNotifyArg) {
  return sqlite3_unlock_notify(pBlocked, xNotify, pNotifyArg);
}

// xDestructor is for pArg, and SQLite calls it once the callback is replaced or the connection
// closes.
SQH_ENTRY(int) sqh_autovacuum_pages(sqlite3 *db,
                                    unsigned int(SQH_CALLBACK *xCallback)(void *, const char *,
                                                                          unsigned int,
                                                                          unsigned int,
                                                                          unsigned int),
                                    void *pArg, sqh_destructor xDestructor) {
  return sqlite3_autovacuum_pages(db, xCallback, pArg, xDestructor);
}
