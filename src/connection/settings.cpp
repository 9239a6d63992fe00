// Connection settings and introspection.
#include "frame.h"

SQH_ENTRY(int) sqh_limit(sqlite3 *db, int id, int newVal) { return sqlite3_limit(db, id, newVal); }

SQH_ENTRY(int) sqh_db_config_lookaside(sqlite3 *db, void *pBuf, int sz, int cnt) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_LOOKASIDE, pBuf, sz, cnt);
}

SQH_ENTRY(int) sqh_db_config_enable_fkey(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_enable_trigger(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, onoff, pState);
}

SQH_ENTRY(int) sqh_db_status(sqlite3 *db, int op, int *pCur, int *pHiwtr, int resetFlg) {
  return sqlite3_db_status(db, op, pCur, pHiwtr, resetFlg);
}

SQH_ENTRY(const char *) sqh_db_filename(sqlite3 *db, const char *zDbName) {
  return sqlite3_db_filename(db, zDbName);
}

SQH_ENTRY(int) sqh_db_readonly(sqlite3 *db, const char *zDbName) {
  return sqlite3_db_readonly(db, zDbName);
}

SQH_ENTRY(int) sqh_db_release_memory(sqlite3 *db) { return sqlite3_db_release_memory(db); }

SQH_ENTRY(sqlite3_mutex *) sqh_db_mutex(sqlite3 *db) { return sqlite3_db_mutex(db); }

SQH_ENTRY(int) sqh_table_column_metadata(sqlite3 *db, const char *zDbName, const char *zTableName,
                                         const char *zColumnName, char const **pzDataType,
                                         char const **pzCollSeq, int *pNotNull,
                                         int *pPrimaryKey, int *pAutoinc) {
  return sqlite3_table_column_metadata(db, zDbName, zTableName, zColumnName, pzDataType,
                                       pzCollSeq, pNotNull, pPrimaryKey, pAutoinc);
}

SQH_ENTRY(int) sqh_file_control(sqlite3 *db, const char *zDbName, int op, void *pArg) {
  return sqlite3_file_control(db, zDbName, op, pArg);
}

SQH_ENTRY(sqlite3_stmt *) sqh_next_stmt(sqlite3 *pDb, sqlite3_stmt *pStmt) {
  return sqlite3_next_stmt(pDb, pStmt);
}

SQH_ENTRY(int) sqh_wal_autocheckpoint(sqlite3 *db, int N) {
  return sqlite3_wal_autocheckpoint(db, N);
}

SQH_ENTRY(int) sqh_wal_checkpoint(sqlite3 *db, const char *zDb) {
  return sqlite3_wal_checkpoint(db, zDb);
}

SQH_ENTRY(int) sqh_wal_checkpoint_v2(sqlite3 *db, const char *zDb, int eMode, int *pnLog,
                                     int *pnCkpt) {
  return sqlite3_wal_checkpoint_v2(db, zDb, eMode, pnLog, pnCkpt);
}
