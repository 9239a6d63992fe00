// Snapshots of WAL-mode databases: a read transaction on an earlier state.
#include "frame.h"

// Forwards WAL snapshot calls to SQLite. Each snapshot obtained from sqh_snapshot_get must be
// released with sqh_snapshot_free.
SQH_ENTRY(int) sqh_snapshot_get(sqlite3 *db, const char *zSchema, sqlite3_snapshot **ppSnapshot) {
  return sqlite3_snapshot_get(db, zSchema, ppSnapshot);
}

SQH_ENTRY(int) sqh_snapshot_open(sqlite3 *db, const char *zSchema, sqlite3_snapshot *pSnapshot) {
  return sqlite3_snapshot_open(db, zSchema, pSnapshot);
}

SQH_ENTRY(void) sqh_snapshot_free(sqlite3_snapshot *pSnapshot) { sqlite3_snapshot_free(pSnapshot); }

// Negative, zero or positive as p1 is older, equal or newer; meaningful only for snapshots of one
// database file.
SQH_ENTRY(int) sqh_snapshot_cmp(sqlite3_snapshot *p1, sqlite3_snapshot *p2) {
  return sqlite3_snapshot_cmp(p1, p2);
}

SQH_ENTRY(int) sqh_snapshot_recover(sqlite3 *db, const char *zDb) {
  return sqlite3_snapshot_recover(db, zDb);
}
