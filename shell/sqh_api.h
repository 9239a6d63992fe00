// The entry points sqh-shell uses, found by name in the library at run time
// and called with 32-bit values, as a scripting host calls them, with the
// signatures of the export list.
#pragma once

#include <cstdint>

// Each entry point's stdcall pointer type, generated from the export list.
#include "host_signatures.h"

namespace shell {

using handle = void *;

struct Sqh {
  host::signature::sqh_open_v2 open_v2;
  host::signature::sqh_close close;
  host::signature::sqh_errcode errcode;
  host::signature::sqh_errmsg errmsg;
  host::signature::sqh_errstr errstr;
  host::signature::sqh_interrupt interrupt;
  host::signature::sqh_get_autocommit get_autocommit;
  host::signature::sqh_exec exec;
  host::signature::sqh_prepare_v2 prepare_v2;
  host::signature::sqh_step step;
  host::signature::sqh_reset reset;
  host::signature::sqh_finalize finalize;
  host::signature::sqh_bind_text bind_text;
  host::signature::sqh_bind_int64 bind_int64;
  host::signature::sqh_bind_double bind_double;
  host::signature::sqh_bind_null bind_null;
  host::signature::sqh_column_count column_count;
  host::signature::sqh_column_name column_name;
  host::signature::sqh_column_type column_type;
  host::signature::sqh_column_text column_text;
  host::signature::sqh_column_blob column_blob;
  host::signature::sqh_column_bytes column_bytes;
  host::signature::sqh_column_int64 column_int64;
  host::signature::sqh_column_double column_double;
  host::signature::sqh_complete complete;
  host::signature::sqh_libversion libversion;
  host::signature::sqh_sourceid sourceid;
  host::signature::sqh_sleep sleep;
  host::signature::sqh_backup_init backup_init;
  host::signature::sqh_backup_step backup_step;
  host::signature::sqh_backup_finish backup_finish;
  host::signature::sqh_backup_remaining backup_remaining;
  host::signature::sqh_backup_pagecount backup_pagecount;
  host::signature::sqh_error_offset error_offset;
  host::signature::sqh_column_int column_int;
  host::signature::sqh_txn_state txn_state;
  host::signature::sqh_column_int64_into column_int64_into;
  host::signature::sqh_column_double_into column_double_into;
  host::signature::sqh_changes64_into changes64_into;
  host::signature::sqh_total_changes64_into total_changes64_into;
  host::signature::sqh_busy_timeout busy_timeout;
  host::signature::sqh_db_filename db_filename;
  host::signature::sqh_db_readonly db_readonly;
  host::signature::sqh_bind_parameter_count bind_parameter_count;
  host::signature::sqh_bind_parameter_name bind_parameter_name;
  host::signature::sqh_column_value column_value;
  host::signature::sqh_bind_value bind_value;
  host::signature::sqh_sql sql;
  host::signature::sqh_stmt_isexplain stmt_isexplain;
  host::signature::sqh_stmt_status stmt_status;
  host::signature::sqh_db_status db_status;
  host::signature::sqh_status64 status64;
  host::signature::sqh_db_config_defensive db_config_defensive;
  host::signature::sqh_db_config_writable_schema db_config_writable_schema;
  host::signature::sqh_db_config_stmt_scanstatus db_config_stmt_scanstatus;
  host::signature::sqh_stmt_scanstatus_v2 stmt_scanstatus_v2;
  host::signature::sqh_enable_load_extension enable_load_extension;
  host::signature::sqh_load_extension load_extension;
  host::signature::sqh_free free;
  host::signature::sqh_set_authorizer set_authorizer;
  host::signature::sqh_config_log config_log;
  host::signature::sqh_progress_handler progress_handler;
  host::signature::sqh_result_null result_null;
  host::signature::sqh_deserialize deserialize;
  host::signature::sqh_file_control file_control;
  host::signature::sqh_format_query_result format_query_result;
  host::signature::sqh_value_type value_type;
  host::signature::sqh_value_double_into value_double_into;
  host::signature::sqh_value_text value_text;
  host::signature::sqh_value_bytes value_bytes;
  host::signature::sqh_value_int value_int;
  host::signature::sqh_malloc malloc;
  host::signature::sqh_stmt_explain stmt_explain;
  host::signature::sqh_db_config_trigger_eqp db_config_trigger_eqp;
  host::signature::sqh_create_function_v2 create_function_v2;
  host::signature::sqh_result_text result_text;
  host::signature::sqh_result_value result_value;
  host::signature::sqh_strlike strlike;
  host::signature::sqh_strglob strglob;
  host::signature::sqh_stricmp stricmp;
  host::signature::sqh_strnicmp strnicmp;
  host::signature::sqh_keyword_check keyword_check;
  host::signature::sqh_table_column_metadata table_column_metadata;
  host::signature::sqh_libversion_number libversion_number;
  host::signature::sqh_limit limit;
  host::signature::sqh_vfs_find vfs_find;
  host::signature::sqh_db_config_enable_fkey db_config_enable_fkey;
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
