/* A C host linked against an import library of the release, as a user would
 * build one: it includes sqh.h, calls the entry points by their stdcall
 * names and runs against the release's sqh.dll. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqh.h"

int main(void) {
  sqlite3 *db = 0;
  char *error = 0;
  sqh_int64 *rowid;
  unsigned char bytes[8];
  int rc;

  if (sqh_open(":memory:", &db) != 0) {
    printf("open failed: %s\n", sqh_errmsg(db));
    return 1;
  }
  rc = sqh_exec(db, "CREATE TABLE t(x); INSERT INTO t(rowid, x) VALUES(4294967298, 'a')", 0, 0,
                &error);
  if (rc != 0) {
    printf("exec failed: %d %s\n", rc, error ? error : "");
    sqh_free(error);
    return 1;
  }
  rowid = sqh_last_insert_rowid(db);
  if (rowid == 0) return 1;
  memcpy(bytes, rowid, 8);
  free(rowid); /* result cells come from msvcrt's heap */
  printf("%s|%s|rowid %u %u %u %u %u %u %u %u\n", sqh_errstr(0), sqh_errstr(1), bytes[0], bytes[1],
         bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
  return sqh_close(db);
}
