// [Argument values and function results]:
// the forwards of the family that no kind expresses, listed `hand-written`
// in src/frame/sqh.exports; the others are generated.
#include "frame.h"

// A function's error code: 0 and negative codes would let the statement
// succeed ("not an error"), so they fail it as SQLITE_ERROR.
static int error_code(int code) { return code > 0 ? code : SQLITE_ERROR; }

SQH_ENTRY(void) sqh_result_error_code(sqlite3_context *pCtx, int errCode) {
  sqlite3_result_error_code(pCtx, error_code(errCode));
}
