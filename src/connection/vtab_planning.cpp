// What a virtual-table module asks SQLite from inside its methods: about the
// constraints in xBestIndex, the values of an IN list in xFilter, and
// unchanged columns in xColumn.
#include "frame.h"

SQH_ENTRY(const char *) sqh_vtab_collation(sqlite3_index_info *pIdxInfo, int iCons) {
  return sqlite3_vtab_collation(pIdxInfo, iCons);
}

SQH_ENTRY(int) sqh_vtab_distinct(sqlite3_index_info *pIdxInfo) {
  return sqlite3_vtab_distinct(pIdxInfo);
}

SQH_ENTRY(int) sqh_vtab_in(sqlite3_index_info *pIdxInfo, int iCons, int bHandle) {
  return sqlite3_vtab_in(pIdxInfo, iCons, bHandle);
}

SQH_ENTRY(int) sqh_vtab_rhs_value(sqlite3_index_info *pIdxInfo, int iCons, sqlite3_value **ppVal) {
  return sqlite3_vtab_rhs_value(pIdxInfo, iCons, ppVal);
}

SQH_ENTRY(int) sqh_vtab_in_first(sqlite3_value *pVal, sqlite3_value **ppOut) {
  return sqlite3_vtab_in_first(pVal, ppOut);
}

SQH_ENTRY(int) sqh_vtab_in_next(sqlite3_value *pVal, sqlite3_value **ppOut) {
  return sqlite3_vtab_in_next(pVal, ppOut);
}

SQH_ENTRY(int) sqh_vtab_nochange(sqlite3_context *pCtx) { return sqlite3_vtab_nochange(pCtx); }
