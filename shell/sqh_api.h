// The entry points sqh-shell uses, found by name in the library at run time
// and called with 32-bit values, as a scripting host calls them.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define SQH_CALL __attribute__((stdcall))
#else
#define SQH_CALL
#endif

namespace shell {

using handle = void *;

struct Sqh {
  int(SQH_CALL *open_v2)(const char *, handle *, int, const char *);
  int(SQH_CALL *close)(handle);
  int(SQH_CALL *errcode)(handle);
  const char *(SQH_CALL *errmsg)(handle);
  const char *(SQH_CALL *errstr)(int);
  void(SQH_CALL *interrupt)(handle);
  int(SQH_CALL *get_autocommit)(handle);
  int(SQH_CALL *exec)(handle, const char *, void *, void *, char **);
  int(SQH_CALL *prepare_v2)(handle, const char *, int, handle *, const char **);
  int(SQH_CALL *step)(handle);
  int(SQH_CALL *reset)(handle);
  int(SQH_CALL *finalize)(handle);
  int(SQH_CALL *bind_text)(handle, int, const char *, int, intptr_t);
  int(SQH_CALL *bind_int64)(handle, int, const void *);
  int(SQH_CALL *bind_double)(handle, int, const void *);
  int(SQH_CALL *bind_null)(handle, int);
  int(SQH_CALL *column_count)(handle);
  const char *(SQH_CALL *column_name)(handle, int);
  int(SQH_CALL *column_type)(handle, int);
  const char *(SQH_CALL *column_text)(handle, int);
  const void *(SQH_CALL *column_blob)(handle, int);
  int(SQH_CALL *column_bytes)(handle, int);
  void *(SQH_CALL *column_int64)(handle, int);
  void *(SQH_CALL *column_double)(handle, int);
  int(SQH_CALL *complete)(const char *);
  const char *(SQH_CALL *libversion)();
  const char *(SQH_CALL *sourceid)();
  int(SQH_CALL *sleep)(int);
  handle(SQH_CALL *backup_init)(handle, const char *, handle, const char *);
  int(SQH_CALL *backup_step)(handle, int);
  int(SQH_CALL *backup_finish)(handle);
  int(SQH_CALL *backup_remaining)(handle);
  int(SQH_CALL *backup_pagecount)(handle);
  int(SQH_CALL *error_offset)(handle);
  int(SQH_CALL *column_int)(handle, int);
  int(SQH_CALL *txn_state)(handle, const char *);
  int64_t *(SQH_CALL *column_int64_into)(handle, int, int64_t *);
  double *(SQH_CALL *column_double_into)(handle, int, double *);
  int64_t *(SQH_CALL *changes64_into)(handle, int64_t *);
  int64_t *(SQH_CALL *total_changes64_into)(handle, int64_t *);
  int(SQH_CALL *busy_timeout)(handle, int);
  const char *(SQH_CALL *db_filename)(handle, const char *);
  int(SQH_CALL *db_readonly)(handle, const char *);
  int(SQH_CALL *bind_parameter_count)(handle);
  const char *(SQH_CALL *bind_parameter_name)(handle, int);
  handle(SQH_CALL *column_value)(handle, int);
  int(SQH_CALL *bind_value)(handle, int, handle);
  const char *(SQH_CALL *sql)(handle);
  int(SQH_CALL *stmt_isexplain)(handle);
  int(SQH_CALL *stmt_status)(handle, int, int);
  int(SQH_CALL *db_status)(handle, int, int *, int *, int);
  int(SQH_CALL *status64)(int, int64_t *, int64_t *, int);
  int(SQH_CALL *db_config_defensive)(handle, int, int *);
  int(SQH_CALL *db_config_writable_schema)(handle, int, int *);
  int(SQH_CALL *db_config_stmt_scanstatus)(handle, int, int *);
  int(SQH_CALL *enable_load_extension)(handle, int);
  int(SQH_CALL *load_extension)(handle, const char *, const char *, char **);
  void(SQH_CALL *free)(void *);
  // The C run-time's free(), which releases result cells.
  void (*free_cell)(void *);
};

// Loads the library by name and finds every entry point above; on failure
// prints what is missing and returns false.
bool load(Sqh &sqh);

// Read a result cell's value and release the cell (0 if there is no cell).
int64_t take_int64(const Sqh &sqh, void *cell);
double take_double(const Sqh &sqh, void *cell);

constexpr int SQLITE_OK = 0;
constexpr int SQLITE_BUSY = 5;
constexpr int SQLITE_LOCKED = 6;
constexpr int SQLITE_INTERRUPT = 9;
constexpr int SQLITE_OPEN_READONLY = 0x1;
constexpr int SQLITE_OPEN_READWRITE = 0x2;
constexpr int SQLITE_OPEN_CREATE = 0x4;
constexpr int SQLITE_OPEN_URI = 0x40;
constexpr int SQLITE_OPEN_NOMUTEX = 0x8000;
constexpr int SQLITE_INTEGER = 1;
constexpr int SQLITE_FLOAT = 2;
constexpr int SQLITE_TEXT = 3;
constexpr int SQLITE_BLOB = 4;
constexpr int SQLITE_NULL = 5;
constexpr int SQLITE_ROW = 100;
constexpr int SQLITE_DONE = 101;
constexpr intptr_t SQLITE_STATIC = 0;
constexpr intptr_t SQLITE_TRANSIENT = -1;

}  // namespace shell
