// Connection settings and introspection.
#include "frame.h"

// Reads and changes the settings of an open connection by forwarding to SQLite. The variadic
// sqlite3_db_config is split into one entry per option, which fixes the argument types that SQLite
// reads back without checking. Most of these entries share the onoff and pState pattern described
// at sqh_db_config_enable_fkey. The rest report on schemas, statements and memory, drive WAL
// checkpoints and keep named client data.
SQH_ENTRY(int) sqh_limit(sqlite3 *db, int id, int newVal) { return sqlite3_limit(db, id, newVal); }

// SQLite keeps the address, not a copy: the text must outlive the connection.
SQH_ENTRY(int) sqh_db_config_maindbname(sqlite3 *db, const char *zName) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_MAINDBNAME, zName);
}

// With a null pBuf SQLite allocates the sz * cnt bytes itself; a host buffer must stay valid as
// long as the connection uses it. The call returns SQLITE_BUSY while lookaside memory is in use.
SQH_ENTRY(int) sqh_db_config_lookaside(sqlite3 *db, void *pBuf, int sz, int cnt) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_LOOKASIDE, pBuf, sz, cnt);
}

// A positive onoff enables the setting, 0 disables it and a negative value leaves it alone. The
// resulting state, 0 or 1, is written to pState unless that is null: with enforcement on, onoff -1
// changes nothing and stores 1.
SQH_ENTRY(int) sqh_db_config_enable_fkey(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_enable_trigger(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_enable_fts3_tokenizer(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_enable_load_extension(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, onoff, pState);
}

// Normally the last connection to close checkpoints the WAL and deletes it; turning this on skips
// that step.
SQH_ENTRY(int) sqh_db_config_no_ckpt_on_close(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_enable_qpsg(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_QPSG, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_trigger_eqp(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_TRIGGER_EQP, onoff, pState);
}

// The flag erases nothing by itself: the reset happens when VACUUM runs while it is on, and it
// must be turned off again afterwards.
SQH_ENTRY(int) sqh_db_config_reset_database(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_RESET_DATABASE, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_defensive(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_writable_schema(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_legacy_alter_table(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_LEGACY_ALTER_TABLE, onoff, pState);
}

// Governs whether a double-quoted name that matches no column is taken as a string literal in DML;
// sqh_db_config_dqs_ddl does the same for DDL.
SQH_ENTRY(int) sqh_db_config_dqs_dml(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_dqs_ddl(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_enable_view(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_legacy_file_format(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_LEGACY_FILE_FORMAT, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_trusted_schema(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_stmt_scanstatus(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_STMT_SCANSTATUS, onoff, pState);
}

SQH_ENTRY(int) sqh_db_config_reverse_scanorder(sqlite3 *db, int onoff, int *pState) {
  return sqlite3_db_config(db, SQLITE_DBCONFIG_REVERSE_SCANORDER, onoff, pState);
}

// A non-zero resetFlg lowers the high-water mark to the current value after both have been
// reported.
SQH_ENTRY(int) sqh_db_status(sqlite3 *db, int op, int *pCur, int *pHiwtr, int resetFlg) {
  return sqlite3_db_status(db, op, pCur, pHiwtr, resetFlg);
}

SQH_ENTRY(const char *) sqh_db_filename(sqlite3 *db, const char *zDbName) {
  return sqlite3_db_filename(db, zDbName);
}

// Returns 1 for read-only, 0 for read/write and -1 when zDbName names no database of the
// connection.
SQH_ENTRY(int) sqh_db_readonly(sqlite3 *db, const char *zDbName) {
  return sqlite3_db_readonly(db, zDbName);
}

// Index 0 is main, 1 is temp and attached databases follow from 2; out of range gives null.
SQH_ENTRY(const char *) sqh_db_name(sqlite3 *db, int N) { return sqlite3_db_name(db, N); }

// A null zSchema gives the highest state among all schemas; an unknown name gives -1.
SQH_ENTRY(int) sqh_txn_state(sqlite3 *db, const char *zSchema) {
  return sqlite3_txn_state(db, zSchema);
}

SQH_ENTRY(int) sqh_db_cacheflush(sqlite3 *db) { return sqlite3_db_cacheflush(db); }

SQH_ENTRY(int) sqh_db_release_memory(sqlite3 *db) { return sqlite3_db_release_memory(db); }

SQH_ENTRY(sqlite3_mutex *) sqh_db_mutex(sqlite3 *db) { return sqlite3_db_mutex(db); }

// With a null zColumnName this only tests that the table exists. Output pointers may be null when
// not wanted, and the returned strings last only until the next SQLite call on the connection.
SQH_ENTRY(int) sqh_table_column_metadata(sqlite3 *db, const char *zDbName, const char *zTableName,
                                         const char *zColumnName, char const **pzDataType,
                                         char const **pzCollSeq, int *pNotNull, int *pPrimaryKey,
                                         int *pAutoinc) {
  return sqlite3_table_column_metadata(db, zDbName, zTableName, zColumnName, pzDataType, pzCollSeq,
                                       pNotNull, pPrimaryKey, pAutoinc);
}

SQH_ENTRY(int) sqh_file_control(sqlite3 *db, const char *zDbName, int op, void *pArg) {
  return sqlite3_file_control(db, zDbName, op, pArg);
}

// A null pStmt starts the walk and a null result ends it. When finalizing along the way, fetch the
// successor first, since pStmt must still be valid here.
SQH_ENTRY(sqlite3_stmt *) sqh_next_stmt(sqlite3 *pDb, sqlite3_stmt *pStmt) {
  return sqlite3_next_stmt(pDb, pStmt);
}

// Zero or a negative N turns automatic checkpoints off. SQLite implements this through the WAL
// hook, so it replaces a hook set earlier.
SQH_ENTRY(int) sqh_wal_autocheckpoint(sqlite3 *db, int N) {
  return sqlite3_wal_autocheckpoint(db, N);
}

SQH_ENTRY(int) sqh_wal_checkpoint(sqlite3 *db, const char *zDb) {
  return sqlite3_wal_checkpoint(db, zDb);
}

// A null zDb covers every attached database. The two counts may be null.
SQH_ENTRY(int) sqh_wal_checkpoint_v2(sqlite3 *db, const char *zDb, int eMode, int *pnLog,
                                     int *pnCkpt) {
  return sqlite3_wal_checkpoint_v2(db, zDb, eMode, pnLog, pnCkpt);
}

SQH_ENTRY(void *) sqh_get_clientdata(sqlite3 *db, const char *zName) {
  return sqlite3_get_clientdata(db, zName);
}

// Setting a name again runs the previous destructor on the old pointer, and closing the connection
// runs the ones that remain. A null pData removes the entry.
SQH_ENTRY(int) sqh_set_clientdata(sqlite3 *db, const char *zName, void *pData,
                                  sqh_destructor xDestructor) {
  return sqlite3_set_clientdata(db, zName, pData, xDestructor);
}
