/* A small SQLite extension library that the extension tests load. Its
 * default entry point registers ext_answer(), which returns 42; a second
 * entry point refuses to load, with a message from SQLite's allocator. */
#include "sqlite3ext.h"
SQLITE_EXTENSION_INIT1

#ifdef _WIN32
#define EXTENSION_EXPORT __declspec(dllexport)
#else
#define EXTENSION_EXPORT __attribute__((visibility("default")))
#endif

static void answer(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  (void)argc;
  (void)argv;
  sqlite3_result_int(ctx, 42);
}

EXTENSION_EXPORT int sqlite3_extension_init(sqlite3 *db, char **pzErrMsg,
                                            const sqlite3_api_routines *pApi) {
  SQLITE_EXTENSION_INIT2(pApi);
  (void)pzErrMsg;
  return sqlite3_create_function(db, "ext_answer", 0, SQLITE_UTF8, 0, answer, 0, 0);
}

EXTENSION_EXPORT int refusing_init(sqlite3 *db, char **pzErrMsg, const sqlite3_api_routines *pApi) {
  SQLITE_EXTENSION_INIT2(pApi);
  (void)db;
  *pzErrMsg = sqlite3_mprintf("%s", "refused by the test extension");
  return SQLITE_ERROR;
}
