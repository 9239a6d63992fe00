// Setting the result of a function or module column callback.
#include "frame.h"

using namespace sqh;

SQH_ENTRY(void) sqh_result_blob(sqlite3_context *pCtx, const void *z, int n, sqh_destructor xDel) {
  sqlite3_result_blob(pCtx, z, n, xDel);
}

SQH_ENTRY(void) sqh_result_blob64(sqlite3_context *pCtx, const void *z, const void *n,
                                  sqh_destructor xDel) {
  sqlite3_result_blob64(pCtx, z, frame::length_cell(n), xDel);
}

SQH_ENTRY(void) sqh_result_double(sqlite3_context *pCtx, const void *rVal) {
  sqlite3_result_double(pCtx, frame::double_cell(rVal));
}

SQH_ENTRY(void) sqh_result_double_f(sqlite3_context *pCtx, float rVal) {
  sqlite3_result_double(pCtx, frame::widen(rVal));
}

SQH_ENTRY(void) sqh_result_error(sqlite3_context *pCtx, const char *z, int n) {
  sqlite3_result_error(pCtx, z, n);
}

SQH_ENTRY(void) sqh_result_error_code(sqlite3_context *pCtx, int errCode) {
  sqlite3_result_error_code(pCtx, frame::error_code(errCode));
}

SQH_ENTRY(void) sqh_result_error_nomem(sqlite3_context *pCtx) { sqlite3_result_error_nomem(pCtx); }

SQH_ENTRY(void) sqh_result_error_toobig(sqlite3_context *pCtx) {
  sqlite3_result_error_toobig(pCtx);
}

SQH_ENTRY(void) sqh_result_int(sqlite3_context *pCtx, int iVal) { sqlite3_result_int(pCtx, iVal); }

SQH_ENTRY(void) sqh_result_int64(sqlite3_context *pCtx, const void *iVal) {
  sqlite3_result_int64(pCtx, frame::int64_cell(iVal));
}

SQH_ENTRY(void) sqh_result_null(sqlite3_context *pCtx) { sqlite3_result_null(pCtx); }

SQH_ENTRY(void) sqh_result_text(sqlite3_context *pCtx, const char *z, int n, sqh_destructor xDel) {
  sqlite3_result_text(pCtx, z, n, xDel);
}

SQH_ENTRY(void) sqh_result_text64(sqlite3_context *pCtx, const char *z, const void *n,
                                  sqh_destructor xDel, int encoding) {
  sqlite3_result_text64(pCtx, z, frame::length_cell(n), xDel, frame::encoding_byte(encoding));
}

SQH_ENTRY(void) sqh_result_value(sqlite3_context *pCtx, sqlite3_value *pValue) {
  sqlite3_result_value(pCtx, pValue);
}

SQH_ENTRY(void) sqh_result_zeroblob(sqlite3_context *pCtx, int n) {
  sqlite3_result_zeroblob(pCtx, n);
}

SQH_ENTRY(int) sqh_result_zeroblob64(sqlite3_context *pCtx, const void *n) {
  return sqlite3_result_zeroblob64(pCtx, frame::uint64_cell(n));
}

SQH_ENTRY(void) sqh_result_subtype(sqlite3_context *pCtx, unsigned int eSubtype) {
  sqlite3_result_subtype(pCtx, eSubtype);
}

SQH_ENTRY(void) sqh_result_pointer(sqlite3_context *pCtx, void *pPtr, const char *zPType,
                                   sqh_destructor xDestructor) {
  sqlite3_result_pointer(pCtx, pPtr, zPType, xDestructor);
}
