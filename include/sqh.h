/*
 * sqh: the SQLite C API for scripting hosts that call 32-bit stdcall exports.
 *
 * Every entry point forwards to the SQLite function named after it
 * (sqh_X calls sqlite3_X) and returns what SQLite returns. Where a host
 * cannot express a value, the entry point adapts it:
 *
 *   value cell   - the address of 8 bytes of host memory holding a
 *                  little-endian 64-bit integer (low word first) or a double.
 *                  Read once during the call, never written; any alignment.
 *   result cell  - a new 8-byte block holding SQLite's 64-bit integer (low
 *                  word first) or double. The host owns it and releases it
 *                  with the "free" export of msvcrt.dll, whatever run time
 *                  the host itself uses. MinGW programs linked against
 *                  msvcrt may call free(); MSVC and UCRT programs have a
 *                  different free() and must use msvcrt's:
 *                    void (__cdecl *msvcrt_free)(void *) = (void (__cdecl *)(void *))
 *                        GetProcAddress(LoadLibraryA("msvcrt.dll"), "free");
 *                  Never pass one to sqh_free. 0 means the block could not
 *                  be allocated and SQLite was not called.
 *   _f variants  - take or return a 32-bit float instead of a double.
 *   encoding     - only the low 8 bits of an encoding parameter are used.
 *   out slot     - the address of 4 bytes (8 for sqh_status64) where SQLite
 *                  stores a handle, pointer or integer; SQLite stores through
 *                  a typed pointer, so align 4-byte slots to 4 and 8-byte
 *                  slots to 8.
 *
 * Texts are UTF-8 and NUL-terminated, in and out; a host whose strings are
 * ANSI or UTF-16 converts them. UTF-16 goes in only through sqh_bind_text64
 * and sqh_result_text64 with an encoding (SQH_UTF16LE, SQH_UTF16BE,
 * SQH_UTF16). A text SQLite returns belongs to SQLite; see
 * docs/entry-points.md for how long each stays valid.
 *
 * Constants: sqh_constants.h, included here, gives each integer constant
 * SQLITE_X of SQLite's sqlite3.h as SQH_X with the same value (SQH_OK,
 * SQH_ROW, SQH_OPEN_READWRITE, ...), so no SQLite header is needed and a
 * program may include both.
 *
 * Callbacks are called by SQLite with the cdecl convention; a 64-bit
 * callback argument arrives as two 32-bit words, low word first.
 *
 * Floating point: during each call the library gives SQLite the state its
 * arithmetic needs (x87 at 64-bit precision, round to nearest, all x87 and
 * SSE exceptions masked, no flush-to-zero) and restores the thread's own
 * x87 control word, x87 exception flags and MXCSR before returning, so
 * numbers are exact from any thread and nothing traps inside SQLite.
 * Callbacks run in the library's state, not the host's.
 * Memory that SQLite allocates for the host (sqh_exec's error message,
 * sqh_malloc blocks) is released with sqh_free.
 *
 * On 32-bit Windows every entry point is stdcall and exported undecorated.
 * Elsewhere the platform's default calling convention applies.
 */
#ifndef SQH_H
#define SQH_H

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define SQH_API __stdcall
#define SQH_CALLBACK __cdecl
#else
#define SQH_API
#define SQH_CALLBACK
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* SQLite's own object types, opaque to the host. */
typedef struct sqlite3 sqlite3;
typedef struct sqlite3_stmt sqlite3_stmt;
typedef struct sqlite3_context sqlite3_context;
typedef struct sqlite3_value sqlite3_value;
typedef struct sqlite3_blob sqlite3_blob;
typedef struct sqlite3_backup sqlite3_backup;
typedef struct sqlite3_mutex sqlite3_mutex;
typedef struct sqlite3_vfs sqlite3_vfs;
typedef struct sqlite3_module sqlite3_module;
typedef struct sqlite3_mem_methods sqlite3_mem_methods;
typedef struct sqlite3_mutex_methods sqlite3_mutex_methods;
typedef struct sqlite3_pcache_methods sqlite3_pcache_methods;
typedef struct sqlite3_pcache_methods2 sqlite3_pcache_methods2;

/* A 64-bit integer as stored in value and result cells. */
typedef long long sqh_int64;
typedef unsigned long long sqh_uint64;

/* Destructor code: 0 (SQH_STATIC), -1 (SQH_TRANSIENT) or a cdecl callback. */
typedef void (SQH_CALLBACK *sqh_destructor)(void *);

#include "sqh_constants.h"

/* ---- Opening, closing and errors ---------------------------------------- */

/* Whether or not the open succeeds, the connection SQLite stores in *ppDb
 * (0 only when memory ran out) is released with sqh_close; after a failure
 * it holds the error for sqh_errmsg. */
int SQH_API sqh_open(const char *filename, sqlite3 **ppDb);
int SQH_API sqh_open_v2(const char *filename, sqlite3 **ppDb, int flags,
                        const char *zVfs);
int SQH_API sqh_close(sqlite3 *db);
int SQH_API sqh_close_v2(sqlite3 *db);
int SQH_API sqh_errcode(sqlite3 *db);
int SQH_API sqh_extended_errcode(sqlite3 *db);
const char *SQH_API sqh_errmsg(sqlite3 *db);
const char *SQH_API sqh_errstr(int rc);
int SQH_API sqh_extended_result_codes(sqlite3 *db, int onoff);
/* The message stored in *errmsg is released with sqh_free. */
int SQH_API sqh_exec(sqlite3 *db, const char *sql,
                     int (SQH_CALLBACK *callback)(void *, int, char **, char **),
                     void *arg, char **errmsg);
void SQH_API sqh_interrupt(sqlite3 *db);
int SQH_API sqh_get_autocommit(sqlite3 *db);
int SQH_API sqh_changes(sqlite3 *db);
int SQH_API sqh_total_changes(sqlite3 *db);
/* Result cell. */
sqh_int64 *SQH_API sqh_last_insert_rowid(sqlite3 *db);
int SQH_API sqh_busy_timeout(sqlite3 *db, int ms);

/* ---- Connection settings and introspection ------------------------------ */

int SQH_API sqh_limit(sqlite3 *db, int id, int newVal);
/* Fixed option code SQLITE_DBCONFIG_LOOKASIDE (1001). */
int SQH_API sqh_db_config_lookaside(sqlite3 *db, void *pBuf, int sz, int cnt);
/* Fixed option code SQLITE_DBCONFIG_ENABLE_FKEY (1002); pState may be 0. */
int SQH_API sqh_db_config_enable_fkey(sqlite3 *db, int onoff, int *pState);
/* Fixed option code SQLITE_DBCONFIG_ENABLE_TRIGGER (1003); pState may be 0. */
int SQH_API sqh_db_config_enable_trigger(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_status(sqlite3 *db, int op, int *pCur, int *pHiwtr, int resetFlg);
const char *SQH_API sqh_db_filename(sqlite3 *db, const char *zDbName);
int SQH_API sqh_db_readonly(sqlite3 *db, const char *zDbName);
int SQH_API sqh_db_release_memory(sqlite3 *db);
sqlite3_mutex *SQH_API sqh_db_mutex(sqlite3 *db);
int SQH_API sqh_table_column_metadata(sqlite3 *db, const char *zDbName,
                                      const char *zTableName, const char *zColumnName,
                                      char const **pzDataType, char const **pzCollSeq,
                                      int *pNotNull, int *pPrimaryKey, int *pAutoinc);
int SQH_API sqh_file_control(sqlite3 *db, const char *zDbName, int op, void *pArg);
sqlite3_stmt *SQH_API sqh_next_stmt(sqlite3 *pDb, sqlite3_stmt *pStmt);
int SQH_API sqh_wal_autocheckpoint(sqlite3 *db, int N);
int SQH_API sqh_wal_checkpoint(sqlite3 *db, const char *zDb);
int SQH_API sqh_wal_checkpoint_v2(sqlite3 *db, const char *zDb, int eMode, int *pnLog,
                                  int *pnCkpt);

/* ---- Callback registration ---------------------------------------------- */
/* The callbacks are the host's own code, called by SQLite (cdecl). The
 * hooks return the user-data pointer of the registration they replace. */

int SQH_API sqh_busy_handler(sqlite3 *db, int (SQH_CALLBACK *xBusy)(void *, int), void *pArg);
void *SQH_API sqh_commit_hook(sqlite3 *db, int (SQH_CALLBACK *xCallback)(void *), void *pArg);
void *SQH_API sqh_rollback_hook(sqlite3 *db, void (SQH_CALLBACK *xCallback)(void *),
                                void *pArg);
/* The rowid arrives as two 32-bit words, low word first. */
void *SQH_API sqh_update_hook(sqlite3 *db,
                              void (SQH_CALLBACK *xCallback)(void *, int, const char *,
                                                             const char *, sqh_int64),
                              void *pArg);
/* Registering a trace or a profile callback stops SQLite calling the other. */
void *SQH_API sqh_trace(sqlite3 *db, void (SQH_CALLBACK *xTrace)(void *, const char *),
                        void *pArg);
/* The elapsed nanoseconds arrive as two 32-bit words, low word first. */
void *SQH_API sqh_profile(sqlite3 *db,
                          void (SQH_CALLBACK *xProfile)(void *, const char *, sqh_uint64),
                          void *pArg);
void SQH_API sqh_progress_handler(sqlite3 *db, int nOps, int (SQH_CALLBACK *xProgress)(void *),
                                  void *pArg);
int SQH_API sqh_set_authorizer(sqlite3 *db,
                               int (SQH_CALLBACK *xAuth)(void *, int, const char *,
                                                         const char *, const char *,
                                                         const char *),
                               void *pUserData);
/* Shares its place with sqh_wal_autocheckpoint: each replaces the other. */
void *SQH_API sqh_wal_hook(sqlite3 *db,
                           int (SQH_CALLBACK *xCallback)(void *, sqlite3 *, const char *, int),
                           void *pArg);
/* SQLite's order: the user-data pointer comes before the callback. */
int SQH_API sqh_collation_needed(sqlite3 *db, void *pArg,
                                 void (SQH_CALLBACK *xCollNeeded)(void *, sqlite3 *, int,
                                                                  const char *));

/* ---- SQL extension registration ----------------------------------------- */

/* What SQLite calls back: xFunc and xStep get the context, the argument count
 * and the array of value handles; xFinal gets the context; xCompare gets the
 * collation's user data and the two texts with their byte counts. */
typedef void (SQH_CALLBACK *sqh_function)(sqlite3_context *, int, sqlite3_value **);
typedef void (SQH_CALLBACK *sqh_final)(sqlite3_context *);
typedef int (SQH_CALLBACK *sqh_compare)(void *, int, const void *, int, const void *);

/* The whole encoding word reaches SQLite, so flags above the low byte such as
 * SQLITE_DETERMINISTIC (0x800) are kept. */
int SQH_API sqh_create_function(sqlite3 *db, const char *zFunctionName, int nArg,
                                int eTextRep, void *pApp, sqh_function xFunc,
                                sqh_function xStep, sqh_final xFinal);
int SQH_API sqh_create_function_v2(sqlite3 *db, const char *zFunctionName, int nArg,
                                   int eTextRep, void *pApp, sqh_function xFunc,
                                   sqh_function xStep, sqh_final xFinal,
                                   sqh_destructor xDestroy);
int SQH_API sqh_create_collation(sqlite3 *db, const char *zName, int eTextRep,
                                 void *pArg, sqh_compare xCompare);
int SQH_API sqh_create_collation_v2(sqlite3 *db, const char *zName, int eTextRep,
                                    void *pArg, sqh_compare xCompare,
                                    sqh_destructor xDestroy);
/* The module structure stays in host memory, laid out as sqlite3.h lays out
 * sqlite3_module for the platform, while the module is registered. */
int SQH_API sqh_create_module(sqlite3 *db, const char *zName, const sqlite3_module *p,
                              void *pClientData);
int SQH_API sqh_create_module_v2(sqlite3 *db, const char *zName, const sqlite3_module *p,
                                 void *pClientData, sqh_destructor xDestroy);
int SQH_API sqh_declare_vtab(sqlite3 *db, const char *zSQL);
int SQH_API sqh_overload_function(sqlite3 *db, const char *zFuncName, int nArg);
/* Fixed option code: SQLITE_VTAB_CONSTRAINT_SUPPORT (1), then value. */
int SQH_API sqh_vtab_config(sqlite3 *db, int value);
int SQH_API sqh_vtab_on_conflict(sqlite3 *db);
/* The message stored in *pzErrMsg is released with sqh_free. */
int SQH_API sqh_load_extension(sqlite3 *db, const char *zFile, const char *zProc,
                               char **pzErrMsg);
int SQH_API sqh_enable_load_extension(sqlite3 *db, int onoff);
int SQH_API sqh_auto_extension(void (SQH_CALLBACK *xEntryPoint)(void));
int SQH_API sqh_cancel_auto_extension(void (SQH_CALLBACK *xEntryPoint)(void));
void SQH_API sqh_reset_auto_extension(void);

/* ---- Statement execution and result columns ----------------------------- */

int SQH_API sqh_prepare(sqlite3 *db, const char *zSql, int nByte,
                        sqlite3_stmt **ppStmt, const char **pzTail);
int SQH_API sqh_prepare_v2(sqlite3 *db, const char *zSql, int nByte,
                           sqlite3_stmt **ppStmt, const char **pzTail);
int SQH_API sqh_step(sqlite3_stmt *pStmt);
int SQH_API sqh_reset(sqlite3_stmt *pStmt);
int SQH_API sqh_finalize(sqlite3_stmt *pStmt);
const char *SQH_API sqh_sql(sqlite3_stmt *pStmt);
int SQH_API sqh_stmt_busy(sqlite3_stmt *pStmt);
int SQH_API sqh_stmt_readonly(sqlite3_stmt *pStmt);
int SQH_API sqh_stmt_status(sqlite3_stmt *pStmt, int op, int resetFlg);
sqlite3 *SQH_API sqh_db_handle(sqlite3_stmt *pStmt);
int SQH_API sqh_column_count(sqlite3_stmt *pStmt);
int SQH_API sqh_data_count(sqlite3_stmt *pStmt);
const void *SQH_API sqh_column_blob(sqlite3_stmt *pStmt, int iCol);
int SQH_API sqh_column_bytes(sqlite3_stmt *pStmt, int iCol);
const char *SQH_API sqh_column_decltype(sqlite3_stmt *pStmt, int iCol);
/* Result cell. */
double *SQH_API sqh_column_double(sqlite3_stmt *pStmt, int iCol);
/* Float variant: the double rounded to the nearest float. */
float SQH_API sqh_column_double_f(sqlite3_stmt *pStmt, int iCol);
/* Result cell. */
sqh_int64 *SQH_API sqh_column_int64(sqlite3_stmt *pStmt, int iCol);
int SQH_API sqh_column_int(sqlite3_stmt *pStmt, int iCol);
const char *SQH_API sqh_column_name(sqlite3_stmt *pStmt, int iCol);
const unsigned char *SQH_API sqh_column_text(sqlite3_stmt *pStmt, int iCol);
int SQH_API sqh_column_type(sqlite3_stmt *pStmt, int iCol);
sqlite3_value *SQH_API sqh_column_value(sqlite3_stmt *pStmt, int iCol);

/* ---- Parameter binding -------------------------------------------------- */

/* Value cell holding a double. */
int SQH_API sqh_bind_double(sqlite3_stmt *pStmt, int i, const void *rValue);
/* Float variant: the float is widened exactly to double. */
int SQH_API sqh_bind_double_f(sqlite3_stmt *pStmt, int i, float rValue);
/* Value cell holding a signed 64-bit integer. */
int SQH_API sqh_bind_int64(sqlite3_stmt *pStmt, int i, const void *iValue);
int SQH_API sqh_bind_blob(sqlite3_stmt *pStmt, int i, const void *zData, int nData,
                          sqh_destructor xDel);
/* Length cell: the byte count as an unsigned 64-bit value. */
int SQH_API sqh_bind_blob64(sqlite3_stmt *pStmt, int i, const void *zData,
                            const void *nData, sqh_destructor xDel);
int SQH_API sqh_bind_int(sqlite3_stmt *pStmt, int i, int iValue);
int SQH_API sqh_bind_null(sqlite3_stmt *pStmt, int i);
int SQH_API sqh_bind_text(sqlite3_stmt *pStmt, int i, const char *zData, int nData,
                          sqh_destructor xDel);
/* Length cell, and an encoding of which only the low 8 bits are used:
 * 1 UTF-8, 2 UTF-16LE, 3 UTF-16BE, 4 UTF-16 in native order. */
int SQH_API sqh_bind_text64(sqlite3_stmt *pStmt, int i, const char *zData,
                            const void *nData, sqh_destructor xDel, int encoding);
int SQH_API sqh_bind_value(sqlite3_stmt *pStmt, int i, const sqlite3_value *pValue);
int SQH_API sqh_bind_zeroblob(sqlite3_stmt *pStmt, int i, int n);
int SQH_API sqh_bind_parameter_count(sqlite3_stmt *pStmt);
int SQH_API sqh_bind_parameter_index(sqlite3_stmt *pStmt, const char *zName);
const char *SQH_API sqh_bind_parameter_name(sqlite3_stmt *pStmt, int i);
int SQH_API sqh_clear_bindings(sqlite3_stmt *pStmt);

/* ---- Argument values and function results ------------------------------- */

const void *SQH_API sqh_value_blob(sqlite3_value *pVal);
int SQH_API sqh_value_bytes(sqlite3_value *pVal);
/* Result cell. */
double *SQH_API sqh_value_double(sqlite3_value *pVal);
/* Float variant: the double rounded to the nearest float. */
float SQH_API sqh_value_double_f(sqlite3_value *pVal);
int SQH_API sqh_value_int(sqlite3_value *pVal);
/* Result cell. */
sqh_int64 *SQH_API sqh_value_int64(sqlite3_value *pVal);
int SQH_API sqh_value_numeric_type(sqlite3_value *pVal);
const unsigned char *SQH_API sqh_value_text(sqlite3_value *pVal);
int SQH_API sqh_value_type(sqlite3_value *pVal);

void SQH_API sqh_result_blob(sqlite3_context *pCtx, const void *z, int n,
                             sqh_destructor xDel);
/* Length cell: the byte count as an unsigned 64-bit value. */
void SQH_API sqh_result_blob64(sqlite3_context *pCtx, const void *z, const void *n,
                               sqh_destructor xDel);
/* Value cell holding a double. */
void SQH_API sqh_result_double(sqlite3_context *pCtx, const void *rVal);
/* Float variant: the float is widened exactly to double. */
void SQH_API sqh_result_double_f(sqlite3_context *pCtx, float rVal);
void SQH_API sqh_result_error(sqlite3_context *pCtx, const char *z, int n);
void SQH_API sqh_result_error_code(sqlite3_context *pCtx, int errCode);
void SQH_API sqh_result_error_nomem(sqlite3_context *pCtx);
void SQH_API sqh_result_error_toobig(sqlite3_context *pCtx);
void SQH_API sqh_result_int(sqlite3_context *pCtx, int iVal);
/* Value cell holding a signed 64-bit integer. */
void SQH_API sqh_result_int64(sqlite3_context *pCtx, const void *iVal);
void SQH_API sqh_result_null(sqlite3_context *pCtx);
void SQH_API sqh_result_text(sqlite3_context *pCtx, const char *z, int n,
                             sqh_destructor xDel);
/* Length cell, and an encoding of which only the low 8 bits are used. */
void SQH_API sqh_result_text64(sqlite3_context *pCtx, const char *z, const void *n,
                               sqh_destructor xDel, int encoding);
void SQH_API sqh_result_value(sqlite3_context *pCtx, sqlite3_value *pValue);
void SQH_API sqh_result_zeroblob(sqlite3_context *pCtx, int n);

void *SQH_API sqh_aggregate_context(sqlite3_context *pCtx, int nBytes);
void *SQH_API sqh_user_data(sqlite3_context *pCtx);
sqlite3 *SQH_API sqh_context_db_handle(sqlite3_context *pCtx);
void *SQH_API sqh_get_auxdata(sqlite3_context *pCtx, int N);
/* xDelete is a callback or 0; -1 is not a destructor code here. */
void SQH_API sqh_set_auxdata(sqlite3_context *pCtx, int N, void *pAux,
                             sqh_destructor xDelete);

/* ---- Blob handles and online backup ------------------------------------- */

/* Value cell holding the signed 64-bit rowid; flags 0 opens the blob
 * read-only, any other value read-write. On failure SQLite stores 0 in
 * *ppBlob. */
int SQH_API sqh_blob_open(sqlite3 *db, const char *zDb, const char *zTable,
                          const char *zColumn, const void *iRow, int flags,
                          sqlite3_blob **ppBlob);
int SQH_API sqh_blob_bytes(sqlite3_blob *pBlob);
int SQH_API sqh_blob_close(sqlite3_blob *pBlob);
int SQH_API sqh_blob_read(sqlite3_blob *pBlob, void *Z, int N, int iOffset);
/* Value cell holding the signed 64-bit rowid. */
int SQH_API sqh_blob_reopen(sqlite3_blob *pBlob, const void *iRow);
int SQH_API sqh_blob_write(sqlite3_blob *pBlob, const void *z, int n, int iOffset);
sqlite3_backup *SQH_API sqh_backup_init(sqlite3 *pDest, const char *zDestName,
                                        sqlite3 *pSource, const char *zSourceName);
int SQH_API sqh_backup_step(sqlite3_backup *p, int nPage);
int SQH_API sqh_backup_finish(sqlite3_backup *p);
int SQH_API sqh_backup_remaining(sqlite3_backup *p);
int SQH_API sqh_backup_pagecount(sqlite3_backup *p);

/* ---- Library lifecycle, configuration and version ----------------------- */
/* The sqh_config_* entry points take no lock: call them only while no other
 * thread is inside the library, and before SQLite is initialised. */

int SQH_API sqh_initialize(void);
/* Takes no lock: call it only while no other thread is inside the library. */
int SQH_API sqh_shutdown(void);
int SQH_API sqh_os_init(void);
int SQH_API sqh_os_end(void);
int SQH_API sqh_threadsafe(void);
int SQH_API sqh_enable_shared_cache(int enable);
const char *SQH_API sqh_libversion(void);
/* Calls nothing: the address of SQLite's version text, as sqh_libversion. */
const char *SQH_API sqh_version(void);
int SQH_API sqh_libversion_number(void);
const char *SQH_API sqh_sourceid(void);
const char *SQH_API sqh_compileoption_get(int N);
int SQH_API sqh_compileoption_used(const char *zOptName);
int SQH_API sqh_complete(const char *sql);

/* Each sqh_config_X passes the fixed option code SQLITE_CONFIG_X to
 * sqlite3_config, followed by exactly its own parameters. Structures are
 * laid out as sqlite3.h declares them (4-byte words on 32-bit Windows). */
int SQH_API sqh_config_singlethread(void);
int SQH_API sqh_config_multithread(void);
int SQH_API sqh_config_serialized(void);
int SQH_API sqh_config_malloc(const sqlite3_mem_methods *pMem);
/* Fixed option code; SQLite fills the structure. */
int SQH_API sqh_config_getmalloc(sqlite3_mem_methods *pMem);
int SQH_API sqh_config_scratch(void *pBuf, int sz, int N);
int SQH_API sqh_config_pagecache(void *pBuf, int sz, int N);
int SQH_API sqh_config_heap(void *pBuf, int nByte, int mnReq);
int SQH_API sqh_config_memstatus(int bMemstat);
int SQH_API sqh_config_mutex(const sqlite3_mutex_methods *pMutex);
/* Fixed option code; SQLite fills the structure. */
int SQH_API sqh_config_getmutex(sqlite3_mutex_methods *pMutex);
int SQH_API sqh_config_lookaside(int sz, int cnt);
int SQH_API sqh_config_pcache(const sqlite3_pcache_methods *pPcache);
int SQH_API sqh_config_getpcache(sqlite3_pcache_methods *pPcache);
int SQH_API sqh_config_log(void (SQH_CALLBACK *xLog)(void *, int, const char *), void *pArg);
int SQH_API sqh_config_uri(int bOpenUri);
int SQH_API sqh_config_pcache2(const sqlite3_pcache_methods2 *pPcache);
/* Fixed option code; SQLite fills the structure. */
int SQH_API sqh_config_getpcache2(sqlite3_pcache_methods2 *pPcache);
int SQH_API sqh_config_covering_index_scan(int bUseCis);
int SQH_API sqh_config_sqllog(void (SQH_CALLBACK *xSqllog)(void *, sqlite3 *, const char *, int),
                              void *pArg);
/* Fixed option code and two value cells holding signed 64-bit sizes:
 * the default memory-map size, then the largest. */
int SQH_API sqh_config_mmap_size(const void *szMmap, const void *mxMmap);
int SQH_API sqh_config_win32_heapsize(int nHeap);
int SQH_API sqh_config_pcache_hdrsz(int *pHdrsz);
int SQH_API sqh_config_pmasz(unsigned int szPma);

/* ---- Memory, status and utilities --------------------------------------- */

/* Value cells of sqh_malloc64 and sqh_realloc64 hold an unsigned 64-bit
 * byte count. */
void *SQH_API sqh_malloc(int n);
void *SQH_API sqh_malloc64(const void *n);
void *SQH_API sqh_realloc(void *pOld, int n);
void *SQH_API sqh_realloc64(void *pOld, const void *n);
/* Releases memory that SQLite allocated; never a result cell. */
void SQH_API sqh_free(void *p);
/* Result cell holding an unsigned 64-bit size. */
sqh_uint64 *SQH_API sqh_msize(void *p);
/* Result cell. */
sqh_int64 *SQH_API sqh_memory_used(void);
/* Result cell. */
sqh_int64 *SQH_API sqh_memory_highwater(int resetFlag);
/* Value cell holding the new limit (negative: unchanged); result cell
 * holding the limit before the call. */
sqh_int64 *SQH_API sqh_soft_heap_limit64(const void *N);
int SQH_API sqh_release_memory(int n);
int SQH_API sqh_status(int op, int *pCurrent, int *pHighwater, int resetFlag);
/* 8-byte out slots, low word first; SQLite stores a 64-bit integer at each,
 * so give them 8-byte alignment. */
int SQH_API sqh_status64(int op, sqh_int64 *pCurrent, sqh_int64 *pHighwater, int resetFlag);
sqlite3_mutex *SQH_API sqh_mutex_alloc(int id);
void SQH_API sqh_mutex_enter(sqlite3_mutex *p);
int SQH_API sqh_mutex_try(sqlite3_mutex *p);
void SQH_API sqh_mutex_leave(sqlite3_mutex *p);
void SQH_API sqh_mutex_free(sqlite3_mutex *p);
sqlite3_vfs *SQH_API sqh_vfs_find(const char *zVfsName);
int SQH_API sqh_vfs_register(sqlite3_vfs *pVfs, int makeDflt);
int SQH_API sqh_vfs_unregister(sqlite3_vfs *pVfs);
const char *SQH_API sqh_uri_parameter(const char *zFilename, const char *zParam);
int SQH_API sqh_uri_boolean(const char *zFile, const char *zParam, int bDefault);
/* Value cell holding the signed 64-bit default; result cell. */
sqh_int64 *SQH_API sqh_uri_int64(const char *zFile, const char *zParam, const void *bDflt);
int SQH_API sqh_strglob(const char *zGlob, const char *zStr);
int SQH_API sqh_stricmp(const char *zLeft, const char *zRight);
int SQH_API sqh_strnicmp(const char *zLeft, const char *zRight, int N);
void SQH_API sqh_randomness(int N, void *P);
int SQH_API sqh_sleep(int ms);
/* Fixed argument list: sqlite3_log with exactly one argument after the
 * format, a 32-bit value (int, character or pointer) that the format may
 * consume once. */
void SQH_API sqh_log(int iErrCode, const char *zFormat, const void *arg);

#ifdef __cplusplus
}
#endif

#endif /* SQH_H */
