// Online backup.
#include "frame.h"

// The destination pair comes before the source pair. On a null result the error is found on pDest,
// not on pSource.
SQH_ENTRY(sqlite3_backup *) sqh_backup_init(sqlite3 *pDest, const char *zDestName, sqlite3 *pSource,
                                            const char *zSourceName) {
  return sqlite3_backup_init(pDest, zDestName, pSource, zSourceName);
}

SQH_ENTRY(int) sqh_backup_step(sqlite3_backup *p, int nPage) {
  return sqlite3_backup_step(p, nPage);
}

// Releases p even when a step failed, so p must not be used afterwards.
SQH_ENTRY(int) sqh_backup_finish(sqlite3_backup *p) { return sqlite3_backup_finish(p); }

SQH_ENTRY(int) sqh_backup_remaining(sqlite3_backup *p) { return sqlite3_backup_remaining(p); }

SQH_ENTRY(int) sqh_backup_pagecount(sqlite3_backup *p) { return sqlite3_backup_pagecount(p); }
