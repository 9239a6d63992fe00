// Setting the result of a function or module column callback.
#include "frame.h"

using namespace sqh;

SQH_ENTRY(void) sqh_result_error_code(sqlite3_context *pCtx, int errCode) {
  sqlite3_result_error_code(pCtx, frame::error_code(errCode));
}
