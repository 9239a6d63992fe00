/* SQLite as a host usually builds it, linked into the benchmark and the
   arithmetic test beside the like-for-like build: the amalgamation as
   scripts/setup.sh made it (none of sqh's patches), compiled with SQLite's
   defaults plus the features sqh enables, without
   SQLITE_ENABLE_STMT_SCANSTATUS, at -O2 with SSE2 doubles (sqlite_usual in
   CMakeLists.txt). Its API is made static here, so that its names do not
   meet the other build's; callers reach it through one table of addresses. */
#define SQLITE_API static
#define SQLITE_EXTERN
#include "sqlite3.c"

#include "sqlite_functions.h"

const struct sqlite_functions usual_sqlite = {SQH_SQLITE_FUNCTIONS(SQH_SQLITE_FUNCTION_ADDRESS)};
