/* The SQLite functions the benchmark's workloads and the arithmetic test
   call, as a table of addresses, so that two SQLites can be linked into one
   program: the like-for-like build (sqlite_reference, called directly) and
   SQLite as usually built (usual_sqlite.c, whose API is kept static and
   reached through this table). Shared by C and C++. */
#ifndef SQH_SQLITE_FUNCTIONS_H
#define SQH_SQLITE_FUNCTIONS_H

#include "sqlite3.h"

/* clang-format off */
#define SQH_SQLITE_FUNCTIONS(X) \
  X(open) \
  X(close) \
  X(exec) \
  X(errmsg) \
  X(prepare_v2) \
  X(step) \
  X(reset) \
  X(finalize) \
  X(bind_int) \
  X(bind_int64) \
  X(bind_double) \
  X(bind_text) \
  X(bind_blob) \
  X(column_int) \
  X(column_bytes) \
  X(column_int64) \
  X(column_double) \
  X(column_text) \
  X(column_type) \
  X(column_count) \
  X(create_function) \
  X(value_int) \
  X(value_int64) \
  X(value_double) \
  X(result_int64) \
  X(blob_open) \
  X(blob_read) \
  X(blob_close) \
  X(backup_init) \
  X(backup_step) \
  X(backup_finish) \
  X(libversion_number) \
  X(libversion) \
  X(sourceid) \
  X(compileoption_get)
/* clang-format on */

struct sqlite_functions {
#define SQH_SQLITE_FUNCTION_FIELD(name) __typeof__(sqlite3_##name) *name;
  SQH_SQLITE_FUNCTIONS(SQH_SQLITE_FUNCTION_FIELD)
#undef SQH_SQLITE_FUNCTION_FIELD
};

#define SQH_SQLITE_FUNCTION_ADDRESS(name) &sqlite3_##name,

#ifdef __cplusplus
extern "C" {
#endif
/* SQLite as usually built: its default options with the features sqh
   enables but scan statistics, -O2, SSE2 doubles (usual_sqlite.c). */
extern const struct sqlite_functions usual_sqlite;
#ifdef __cplusplus
}
#endif

#endif
