// Per-call services of the function context: aggregate memory, user data,
// the connection and auxiliary data.
#include "frame.h"

SQH_ENTRY(void *) sqh_aggregate_context(sqlite3_context *pCtx, int nBytes) {
  return sqlite3_aggregate_context(pCtx, nBytes);
}

SQH_ENTRY(void *) sqh_user_data(sqlite3_context *pCtx) { return sqlite3_user_data(pCtx); }

SQH_ENTRY(sqlite3 *) sqh_context_db_handle(sqlite3_context *pCtx) {
  return sqlite3_context_db_handle(pCtx);
}

SQH_ENTRY(void *) sqh_get_auxdata(sqlite3_context *pCtx, int N) {
  return sqlite3_get_auxdata(pCtx, N);
}

SQH_ENTRY(void) sqh_set_auxdata(sqlite3_context *pCtx, int N, void *pAux, sqh_destructor xDelete) {
  sqlite3_set_auxdata(pCtx, N, pAux, xDelete);
}
