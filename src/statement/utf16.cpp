// UTF-16 forms of preparing, binding text and reading result columns.
#include "frame.h"

// Carries UTF-16 text to and from SQLite: SQL to prepare, text to bind, and column text and names
// to read. Lengths are in bytes, so a five-letter ASCII word counts 10. Returned column pointers
// belong to SQLite and must not be freed by the caller.
SQH_ENTRY(int) sqh_prepare16(sqlite3 *db, const void *zSql, int nByte, sqlite3_stmt **ppStmt,
                             const void **pzTail) {
  return sqlite3_prepare16(db, zSql, nByte, ppStmt, pzTail);
}

// Statements prepared this way keep their SQL, so stepping can prepare them again after a schema
// change.
SQH_ENTRY(int) sqh_prepare16_v2(sqlite3 *db, const void *zSql, int nByte, sqlite3_stmt **ppStmt,
                                const void **pzTail) {
  return sqlite3_prepare16_v2(db, zSql, nByte, ppStmt, pzTail);
}

SQH_ENTRY(int) sqh_prepare16_v3(sqlite3 *db, const void *zSql, int nByte, unsigned int prepFlags,
                                sqlite3_stmt **ppStmt, const void **pzTail) {
  return sqlite3_prepare16_v3(db, zSql, nByte, prepFlags, ppStmt, pzTail);
}

SQH_ENTRY(int) sqh_bind_text16(sqlite3_stmt *pStmt, int i, const void *zData, int nData,
                               sqh_destructor xDel) {
  return sqlite3_bind_text16(pStmt, i, zData, nData, xDel);
}

SQH_ENTRY(const void *) sqh_column_text16(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_text16(pStmt, iCol);
}

// Call sqh_column_text16 first and this second: the text may need converting to UTF-16, and the
// count excludes the terminator.
SQH_ENTRY(int) sqh_column_bytes16(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_bytes16(pStmt, iCol);
}

SQH_ENTRY(const void *) sqh_column_name16(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_name16(pStmt, iCol);
}

SQH_ENTRY(const void *) sqh_column_decltype16(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_decltype16(pStmt, iCol);
}

SQH_ENTRY(const void *) sqh_column_database_name16(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_database_name16(pStmt, iCol);
}

SQH_ENTRY(const void *) sqh_column_table_name16(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_table_name16(pStmt, iCol);
}

// Null for a column computed by an expression, such as a + 1.
SQH_ENTRY(const void *) sqh_column_origin_name16(sqlite3_stmt *pStmt, int iCol) {
  return sqlite3_column_origin_name16(pStmt, iCol);
}
