// [Statement execution and result columns]:
// the forwards of the family that no kind expresses, listed `hand-written`
// in src/frame/sqh.exports; the others are generated.
#include "frame.h"

using namespace sqh;

SQH_ENTRY(int) sqh_stmt_scanstatus_f(sqlite3_stmt *pStmt, int idx, int iScanStatusOp, void *pOut) {
  if (iScanStatusOp != SQLITE_SCANSTAT_EST)
    return sqlite3_stmt_scanstatus(pStmt, idx, iScanStatusOp, pOut);
  return frame::narrowed_out(pOut, [=](double *estimate) {
    return sqlite3_stmt_scanstatus(pStmt, idx, iScanStatusOp, estimate);
  });
}

SQH_ENTRY(int) sqh_stmt_scanstatus_v2_f(sqlite3_stmt *pStmt, int idx, int iScanStatusOp, int flags,
                                        void *pOut) {
  if (iScanStatusOp != SQLITE_SCANSTAT_EST)
    return sqlite3_stmt_scanstatus_v2(pStmt, idx, iScanStatusOp, flags, pOut);
  return frame::narrowed_out(pOut, [=](double *estimate) {
    return sqlite3_stmt_scanstatus_v2(pStmt, idx, iScanStatusOp, flags, estimate);
  });
}
