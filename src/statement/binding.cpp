// Parameter binding.
#include "frame.h"

using namespace sqh;

SQH_ENTRY(int) sqh_bind_double(sqlite3_stmt *pStmt, int i, const void *rValue) {
  return sqlite3_bind_double(pStmt, i, frame::double_cell(rValue));
}

SQH_ENTRY(int) sqh_bind_double_f(sqlite3_stmt *pStmt, int i, float rValue) {
  return sqlite3_bind_double(pStmt, i, frame::widen(rValue));
}

SQH_ENTRY(int) sqh_bind_int64(sqlite3_stmt *pStmt, int i, const void *iValue) {
  return sqlite3_bind_int64(pStmt, i, frame::int64_cell(iValue));
}

SQH_ENTRY(int) sqh_bind_zeroblob64(sqlite3_stmt *pStmt, int i, const void *n) {
  return sqlite3_bind_zeroblob64(pStmt, i, frame::uint64_cell(n));
}
