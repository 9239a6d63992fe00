#include "sqh_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace shell {

namespace {

#ifdef _WIN32
const char library_name[] = "sqh.dll";
void *load_library() { return reinterpret_cast<void *>(LoadLibraryA(library_name)); }
void *find(void *lib, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
#else
const char library_name[] = "libsqh.so";
void *load_library() { return dlopen(library_name, RTLD_NOW); }
void *find(void *lib, const char *name) { return dlsym(lib, name); }
#endif

template <class F>
bool bind(void *lib, const char *name, F &fn) {
  fn = reinterpret_cast<F>(find(lib, name));
  if (fn == nullptr) std::fprintf(stderr, "sqh-shell: %s has no %s\n", library_name, name);
  return fn != nullptr;
}

}  // namespace

bool load(Sqh &s) {
  void *lib = load_library();
  if (lib == nullptr) {
    std::fprintf(stderr, "sqh-shell: cannot load %s\n", library_name);
    return false;
  }
#ifdef _WIN32
  s.free_cell = reinterpret_cast<void (*)(void *)>(
      reinterpret_cast<void *>(GetProcAddress(LoadLibraryA("msvcrt.dll"), "free")));
#else
  s.free_cell = std::free;
#endif
  bool ok = true;
  ok &= bind(lib, "sqh_open_v2", s.open_v2);
  ok &= bind(lib, "sqh_close", s.close);
  ok &= bind(lib, "sqh_errcode", s.errcode);
  ok &= bind(lib, "sqh_errmsg", s.errmsg);
  ok &= bind(lib, "sqh_errstr", s.errstr);
  ok &= bind(lib, "sqh_interrupt", s.interrupt);
  ok &= bind(lib, "sqh_get_autocommit", s.get_autocommit);
  ok &= bind(lib, "sqh_exec", s.exec);
  ok &= bind(lib, "sqh_prepare_v2", s.prepare_v2);
  ok &= bind(lib, "sqh_step", s.step);
  ok &= bind(lib, "sqh_reset", s.reset);
  ok &= bind(lib, "sqh_finalize", s.finalize);
  ok &= bind(lib, "sqh_bind_text", s.bind_text);
  ok &= bind(lib, "sqh_bind_int64", s.bind_int64);
  ok &= bind(lib, "sqh_bind_double", s.bind_double);
  ok &= bind(lib, "sqh_bind_null", s.bind_null);
  ok &= bind(lib, "sqh_column_count", s.column_count);
  ok &= bind(lib, "sqh_column_name", s.column_name);
  ok &= bind(lib, "sqh_column_type", s.column_type);
  ok &= bind(lib, "sqh_column_text", s.column_text);
  ok &= bind(lib, "sqh_column_blob", s.column_blob);
  ok &= bind(lib, "sqh_column_bytes", s.column_bytes);
  ok &= bind(lib, "sqh_column_int64", s.column_int64);
  ok &= bind(lib, "sqh_column_double", s.column_double);
  ok &= bind(lib, "sqh_complete", s.complete);
  ok &= bind(lib, "sqh_libversion", s.libversion);
  ok &= bind(lib, "sqh_sourceid", s.sourceid);
  ok &= bind(lib, "sqh_sleep", s.sleep);
  ok &= bind(lib, "sqh_backup_init", s.backup_init);
  ok &= bind(lib, "sqh_backup_step", s.backup_step);
  ok &= bind(lib, "sqh_backup_finish", s.backup_finish);
  ok &= bind(lib, "sqh_backup_remaining", s.backup_remaining);
  ok &= bind(lib, "sqh_backup_pagecount", s.backup_pagecount);
  ok &= bind(lib, "sqh_error_offset", s.error_offset);
  ok &= bind(lib, "sqh_column_int", s.column_int);
  ok &= bind(lib, "sqh_txn_state", s.txn_state);
  ok &= bind(lib, "sqh_column_int64_into", s.column_int64_into);
  ok &= bind(lib, "sqh_column_double_into", s.column_double_into);
  ok &= bind(lib, "sqh_changes64_into", s.changes64_into);
  ok &= bind(lib, "sqh_total_changes64_into", s.total_changes64_into);
  ok &= bind(lib, "sqh_busy_timeout", s.busy_timeout);
  ok &= bind(lib, "sqh_db_filename", s.db_filename);
  ok &= bind(lib, "sqh_db_readonly", s.db_readonly);
  ok &= bind(lib, "sqh_bind_parameter_count", s.bind_parameter_count);
  ok &= bind(lib, "sqh_bind_parameter_name", s.bind_parameter_name);
  ok &= bind(lib, "sqh_column_value", s.column_value);
  ok &= bind(lib, "sqh_bind_value", s.bind_value);
  ok &= bind(lib, "sqh_sql", s.sql);
  ok &= bind(lib, "sqh_stmt_isexplain", s.stmt_isexplain);
  ok &= bind(lib, "sqh_stmt_status", s.stmt_status);
  ok &= bind(lib, "sqh_db_status", s.db_status);
  ok &= bind(lib, "sqh_status64", s.status64);
  ok &= bind(lib, "sqh_db_config_defensive", s.db_config_defensive);
  ok &= bind(lib, "sqh_db_config_writable_schema", s.db_config_writable_schema);
  ok &= bind(lib, "sqh_db_config_stmt_scanstatus", s.db_config_stmt_scanstatus);
  ok &= bind(lib, "sqh_stmt_scanstatus_v2", s.stmt_scanstatus_v2);
  ok &= bind(lib, "sqh_enable_load_extension", s.enable_load_extension);
  ok &= bind(lib, "sqh_load_extension", s.load_extension);
  ok &= bind(lib, "sqh_free", s.free);
  ok &= bind(lib, "sqh_set_authorizer", s.set_authorizer);
  ok &= bind(lib, "sqh_config_log", s.config_log);
  ok &= bind(lib, "sqh_progress_handler", s.progress_handler);
  ok &= bind(lib, "sqh_result_null", s.result_null);
  ok &= bind(lib, "sqh_deserialize", s.deserialize);
  ok &= bind(lib, "sqh_file_control", s.file_control);
  ok &= bind(lib, "sqh_format_query_result", s.format_query_result);
  ok &= bind(lib, "sqh_value_type", s.value_type);
  ok &= bind(lib, "sqh_value_double_into", s.value_double_into);
  ok &= bind(lib, "sqh_value_text", s.value_text);
  ok &= bind(lib, "sqh_value_bytes", s.value_bytes);
  ok &= bind(lib, "sqh_value_int", s.value_int);
  ok &= bind(lib, "sqh_malloc", s.malloc);
  ok &= bind(lib, "sqh_stmt_explain", s.stmt_explain);
  ok &= bind(lib, "sqh_db_config_trigger_eqp", s.db_config_trigger_eqp);
  ok &= bind(lib, "sqh_create_function_v2", s.create_function_v2);
  ok &= bind(lib, "sqh_result_text", s.result_text);
  ok &= bind(lib, "sqh_result_value", s.result_value);
  ok &= bind(lib, "sqh_strlike", s.strlike);
  ok &= bind(lib, "sqh_strglob", s.strglob);
  ok &= bind(lib, "sqh_stricmp", s.stricmp);
  ok &= bind(lib, "sqh_strnicmp", s.strnicmp);
  ok &= bind(lib, "sqh_keyword_check", s.keyword_check);
  ok &= bind(lib, "sqh_table_column_metadata", s.table_column_metadata);
  ok &= bind(lib, "sqh_libversion_number", s.libversion_number);
  ok &= bind(lib, "sqh_limit", s.limit);
  ok &= bind(lib, "sqh_vfs_find", s.vfs_find);
  ok &= bind(lib, "sqh_db_config_enable_fkey", s.db_config_enable_fkey);
  return ok && s.free_cell != nullptr;
}

int64_t take_int64(const Sqh &s, void *cell) {
  int64_t value = 0;
  if (cell != nullptr) {
    std::memcpy(&value, cell, sizeof value);
    s.free_cell(cell);
  }
  return value;
}

double take_double(const Sqh &s, void *cell) {
  double value = 0;
  if (cell != nullptr) {
    std::memcpy(&value, cell, sizeof value);
    s.free_cell(cell);
  }
  return value;
}

}  // namespace shell
