// Statement execution and result columns.
#include "frame.h"

using namespace sqh;

SQH_ENTRY(int) sqh_prepare(sqlite3 *db, const char *zSql, int nByte, sqlite3_stmt **ppStmt,
                           const char **pzTail) {
  return sqlite3_prepare(db, zSql, nByte, ppStmt, pzTail);
}

SQH_ENTRY(int) sqh_prepare_v2(sqlite3 *db, const char *zSql, int nByte, sqlite3_stmt **ppStmt,
                              const char **pzTail) {
  return sqlite3_prepare_v2(db, zSql, nByte, ppStmt, pzTail);
}

SQH_ENTRY(int) sqh_prepare_v3(sqlite3 *db, const char *zSql, int nByte, unsigned int prepFlags,
                              sqlite3_stmt **ppStmt, const char **pzTail) {
  return sqlite3_prepare_v3(db, zSql, nByte, prepFlags, ppStmt, pzTail);
}

SQH_ENTRY(int) sqh_step(sqlite3_stmt *pStmt) { return sqlite3_step(pStmt); }

SQH_ENTRY(int) sqh_reset(sqlite3_stmt *pStmt) { return sqlite3_reset(pStmt); }

SQH_ENTRY(int) sqh_finalize(sqlite3_stmt *pStmt) { return sqlite3_finalize(pStmt); }

SQH_ENTRY(const char *) sqh_sql(sqlite3_stmt *pStmt) { return sqlite3_sql(pStmt); }

SQH_ENTRY(char *) sqh_expanded_sql(sqlite3_stmt *pStmt) { return sqlite3_expanded_sql(pStmt); }

SQH_ENTRY(const char *) sqh_normalized_sql(sqlite3_stmt *pStmt) {
  return sqlite3_normalized_sql(pStmt);
}

SQH_ENTRY(int) sqh_stmt_busy(sqlite3_stmt *pStmt) { return sqlite3_stmt_busy(pStmt); }

SQH_ENTRY(int) sqh_stmt_readonly(sqlite3_stmt *pStmt) { return sqlite3_stmt_readonly(pStmt); }

SQH_ENTRY(int) sqh_stmt_status(sqlite3_stmt *pStmt, int op, int resetFlg) {
  return sqlite3_stmt_status(pStmt, op, resetFlg);
}

SQH_ENTRY(int) sqh_stmt_isexplain(sqlite3_stmt *pStmt) { return sqlite3_stmt_isexplain(pStmt); }

SQH_ENTRY(int) sqh_stmt_explain(sqlite3_stmt *pStmt, int eMode) {
  return sqlite3_stmt_explain(pStmt, eMode);
}

SQH_ENTRY(int) sqh_stmt_scanstatus(sqlite3_stmt *pStmt, int idx, int iScanStatusOp, void *pOut) {
  return sqlite3_stmt_scanstatus(pStmt, idx, iScanStatusOp, pOut);
}

SQH_ENTRY(int) sqh_stmt_scanstatus_f(sqlite3_stmt *pStmt, int idx, int iScanStatusOp, void *pOut) {
  if (iScanStatusOp != SQLITE_SCANSTAT_EST)
    return sqlite3_stmt_scanstatus(pStmt, idx, iScanStatusOp, pOut);
  return frame::narrowed_out(pOut, [=](double *estimate) {
    return sqlite3_stmt_scanstatus(pStmt, idx, iScanStatusOp, estimate);
  });
}

SQH_ENTRY(int) sqh_stmt_scanstatus_v2(sqlite3_stmt *pStmt, int idx, int iScanStatusOp, int flags,
                                      void *pOut) {
  return sqlite3_stmt_scanstatus_v2(pStmt, idx, iScanStatusOp, flags, pOut);
}

SQH_ENTRY(int) sqh_stmt_scanstatus_v2_f(sqlite3_stmt *pStmt, int idx, int iScanStatusOp, int flags,
                                        void *pOut) {
  if (iScanStatusOp != SQLITE_SCANSTAT_EST)
    return sqlite3_stmt_scanstatus_v2(pStmt, idx, iScanStatusOp, flags, pOut);
  return frame::narrowed_out(pOut, [=](double *estimate) {
    return sqlite3_stmt_scanstatus_v2(pStmt, idx, iScanStatusOp, flags, estimate);
  });
}

SQH_ENTRY(void) sqh_stmt_scanstatus_reset(sqlite3_stmt *pStmt) {
  sqlite3_stmt_scanstatus_reset(pStmt);
}

SQH_ENTRY(sqlite3 *) sqh_db_handle(sqlite3_stmt *pStmt) { return sqlite3_db_handle(pStmt); }

SQH_ENTRY(int) sqh_column_count(sqlite3_stmt *pStmt) { return sqlite3_column_count(pStmt); }

SQH_ENTRY(int) sqh_data_count(sqlite3_stmt *pStmt) { return sqlite3_data_count(pStmt); }

SQH_ENTRY(const void *) sqh_column_blob(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_blob(pStmt, iCol);
}

SQH_ENTRY(int) sqh_column_bytes(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_bytes(pStmt, iCol);
}

SQH_ENTRY(const char *) sqh_column_decltype(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_decltype(pStmt, iCol);
}

SQH_ENTRY(const char *) sqh_column_database_name(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_database_name(pStmt, iCol);
}

SQH_ENTRY(const char *) sqh_column_table_name(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_table_name(pStmt, iCol);
}

SQH_ENTRY(const char *) sqh_column_origin_name(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_origin_name(pStmt, iCol);
}

SQH_ENTRY(double *) sqh_column_double(sqlite3_stmt *pStmt, int iCol) {
  return frame::result_cell<double>([=] { return sqlite3_column_double(pStmt, iCol); });
}

SQH_ENTRY(void *) sqh_column_double_into(sqlite3_stmt *pStmt, int iCol, void *pOut) {
  return frame::into_cell<double>(pOut, [=] { return sqlite3_column_double(pStmt, iCol); });
}

SQH_ENTRY(float) sqh_column_double_f(sqlite3_stmt *pStmt, int iCol) {
  return frame::narrow(sqlite3_column_double(pStmt, iCol));
}

SQH_ENTRY(sqh_int64 *) sqh_column_int64(sqlite3_stmt *pStmt, int iCol) {
  return frame::result_cell<sqh_int64>([=] { return sqlite3_column_int64(pStmt, iCol); });
}

SQH_ENTRY(void *) sqh_column_int64_into(sqlite3_stmt *pStmt, int iCol, void *pOut) {
  return frame::into_cell<sqh_int64>(pOut, [=] { return sqlite3_column_int64(pStmt, iCol); });
}

SQH_ENTRY(int) sqh_column_int(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_int(pStmt, iCol);
}

SQH_ENTRY(const char *) sqh_column_name(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_name(pStmt, iCol);
}

SQH_ENTRY(const unsigned char *) sqh_column_text(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_text(pStmt, iCol);
}

SQH_ENTRY(int) sqh_column_type(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_type(pStmt, iCol);
}

SQH_ENTRY(sqlite3_value *) sqh_column_value(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_value(pStmt, iCol);
}

SQH_ENTRY(int) sqh_get_table(sqlite3 *db, const char *zSql, char ***pazResult, int *pnRow,
                             int *pnColumn, char **pzErrmsg) {
  return sqlite3_get_table(db, zSql, pazResult, pnRow, pnColumn, pzErrmsg);
}

SQH_ENTRY(void) sqh_free_table(char **result) { sqlite3_free_table(result); }
