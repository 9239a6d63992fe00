// Parameter binding.
#include "frame.h"

using namespace sqh;

// Sets the parameters of a prepared statement and returns SQLite's result code. 64-bit numbers and
// lengths, and full doubles, arrive as addresses that the frame helpers read before the call.
// Parameter indexes start at 1, and a statement that has been stepped must be reset before it is
// bound again, or SQLite answers SQLITE_MISUSE.
SQH_ENTRY(int) sqh_bind_double(sqlite3_stmt *pStmt, int i, const void *rValue) {
  return sqlite3_bind_double(pStmt, i, frame::double_cell(rValue));
}

// The float is passed by value and widened, so 0.1f is bound as about 0.100000001, not as the
// double 0.1.
SQH_ENTRY(int) sqh_bind_double_f(sqlite3_stmt *pStmt, int i, float rValue) {
  return sqlite3_bind_double(pStmt, i, frame::widen(rValue));
}

SQH_ENTRY(int) sqh_bind_int64(sqlite3_stmt *pStmt, int i, const void *iValue) {
  return sqlite3_bind_int64(pStmt, i, frame::int64_cell(iValue));
}

// SQLite runs xDel even when the bind fails, so the caller must not free the buffer again after an
// error.
SQH_ENTRY(int) sqh_bind_blob(sqlite3_stmt *pStmt, int i, const void *zData, int nData,
                             sqh_destructor xDel) {
  return sqlite3_bind_blob(pStmt, i, zData, nData, xDel);
}

SQH_ENTRY(int) sqh_bind_blob64(sqlite3_stmt *pStmt, int i, const void *zData, const void *nData,
                               sqh_destructor xDel) {
  return sqlite3_bind_blob64(pStmt, i, zData, frame::length_cell(nData), xDel);
}

SQH_ENTRY(int) sqh_bind_int(sqlite3_stmt *pStmt, int i, int iValue) {
  return sqlite3_bind_int(pStmt, i, iValue);
}

SQH_ENTRY(int) sqh_bind_null(sqlite3_stmt *pStmt, int i) { return sqlite3_bind_null(pStmt, i); }

SQH_ENTRY(int) sqh_bind_text(sqlite3_stmt *pStmt, int i, const char *zData, int nData,
                             sqh_destructor xDel) {
  return sqlite3_bind_text(pStmt, i, zData, nData, xDel);
}

// The length counts bytes in UTF-16 too: "gamma" is 10, not 5. SQLite takes the encoding as a
// single byte, hence the conversion from int.
SQH_ENTRY(int) sqh_bind_text64(sqlite3_stmt *pStmt, int i, const char *zData, const void *nData,
                               sqh_destructor xDel, int encoding) {
  return sqlite3_bind_text64(pStmt, i, zData, frame::length_cell(nData), xDel,
                             frame::encoding_byte(encoding));
}

SQH_ENTRY(int) sqh_bind_value(sqlite3_stmt *pStmt, int i, const sqlite3_value *pValue) {
  return sqlite3_bind_value(pStmt, i, pValue);
}

SQH_ENTRY(int) sqh_bind_zeroblob(sqlite3_stmt *pStmt, int i, int n) {
  return sqlite3_bind_zeroblob(pStmt, i, n);
}

SQH_ENTRY(int) sqh_bind_zeroblob64(sqlite3_stmt *pStmt, int i, const void *n) {
  return sqlite3_bind_zeroblob64(pStmt, i, frame::uint64_cell(n));
}

// SQL sees this value as NULL; the pointer is recovered only by asking with an equal type string.
SQH_ENTRY(int) sqh_bind_pointer(sqlite3_stmt *pStmt, int i, void *pPtr, const char *zPType,
                                sqh_destructor xDestructor) {
  return sqlite3_bind_pointer(pStmt, i, pPtr, zPType, xDestructor);
}

// This is the largest parameter index, not a count of distinct parameters: a lone ?5 gives 5.
SQH_ENTRY(int) sqh_bind_parameter_count(sqlite3_stmt *pStmt) {
  return sqlite3_bind_parameter_count(pStmt);
}

SQH_ENTRY(int) sqh_bind_parameter_index(sqlite3_stmt *pStmt, const char *zName) {
  return sqlite3_bind_parameter_index(pStmt, zName);
}

SQH_ENTRY(const char *) sqh_bind_parameter_name(sqlite3_stmt *pStmt, int i) {
  return sqlite3_bind_parameter_name(pStmt, i);
}

// Resetting a statement keeps its bindings; this call sets them back to NULL.
SQH_ENTRY(int) sqh_clear_bindings(sqlite3_stmt *pStmt) { return sqlite3_clear_bindings(pStmt); }
