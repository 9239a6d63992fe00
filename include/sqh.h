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
 *   into cell    - the address of 8 bytes of host memory (any alignment)
 *                  that an _into reader fills with the same value its
 *                  result-cell sibling returns, low word first, and returns.
 *                  Nothing is allocated; an address of 0 returns 0 and
 *                  SQLite is not called.
 *   _f variants  - take or return a 32-bit float instead of a double.
 *   encoding     - only the low 8 bits of an encoding parameter are used.
 *   out slot     - the address of 4 bytes (8 for sqh_status64) where SQLite
 *                  stores a handle, pointer or integer; SQLite stores through
 *                  a typed pointer, so align 4-byte slots to 4 and 8-byte
 *                  slots to 8.
 *   UTF-16 text  - the *16 entry points take and return NUL-terminated
 *                  UTF-16 in the machine's byte order (little-endian), except
 *                  where a name ends in 16be.
 *
 * Texts are UTF-8 and NUL-terminated, in and out; a host whose strings are
 * ANSI converts them. UTF-16 goes in and out through the *16 entry points,
 * or through sqh_bind_text64 and sqh_result_text64 with an encoding
 * (SQH_UTF16LE, SQH_UTF16BE, SQH_UTF16). A text SQLite returns belongs to
 * SQLite (unless the reference says the host frees it); see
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
 * Floating point: REAL results are those of SQLite built for x86-64, to the
 * bit, whatever x87 and SSE state the calling thread has (precision,
 * rounding, exception masks, flush-to-zero); nothing traps inside SQLite.
 * Nothing in sqh.dll depends on that state: SQLite's + - * / are SSE2
 * instructions run in SQLite's MXCSR from the call's first REAL operation on,
 * and the thread's MXCSR, with its own exception flags, is back on return;
 * everything else is integer code. The x87 is never read or changed (a float
 * result comes back in ST(0)). Callbacks run in the host's x87 state, and in
 * its MXCSR unless SQLite has done REAL arithmetic earlier in the same call.
 *
 * Mistakes are answered, not crashed on: a null handle, text, out slot or
 * callback that SQLite would dereference or call, or a null value cell,
 * gets 21 (SQLITE_MISUSE) for a code, 0 / a null address / nothing
 * otherwise (a null value reads as SQL NULL: type 5), without calling
 * SQLite; a destructor given with the data is called once. A length cell of
 * 2^31 or more gives 18 (SQLITE_TOOBIG), a negative blob count 21, and no
 * byte past the data is read.
 * SQLite's own rules that stay: sqh_os_end while SQLite runs ends the
 * platform layer under it; a page-cache or heap buffer is used again after
 * sqh_shutdown unless replaced; context services outside a function call
 * are undefined; sqh_uri_* read only names SQLite handed out; a backup's
 * destination is not to be used while the backup runs.
 * Memory that SQLite allocates for the host (sqh_exec's error message,
 * sqh_malloc blocks, sqh_expanded_sql's text, sqh_serialize's copy, the
 * blocks of changesets and patchsets) is released with sqh_free.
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
typedef struct sqlite3_index_info sqlite3_index_info;
typedef struct sqlite3_snapshot sqlite3_snapshot;
typedef struct sqlite3_str sqlite3_str;
typedef struct sqlite3_file sqlite3_file;
typedef struct sqlite3_rtree_geometry sqlite3_rtree_geometry;
typedef struct sqlite3_rtree_query_info sqlite3_rtree_query_info;
typedef struct sqlite3_session sqlite3_session;
typedef struct sqlite3_changeset_iter sqlite3_changeset_iter;
typedef struct sqlite3_changegroup sqlite3_changegroup;
typedef struct sqlite3_rebaser sqlite3_rebaser;
typedef struct Fts5ExtensionApi Fts5ExtensionApi;
typedef struct Fts5Context Fts5Context;
typedef struct Fts5Tokenizer Fts5Tokenizer;
typedef struct fts5_tokenizer_v2 fts5_tokenizer_v2;

/* A 64-bit integer as stored in value and result cells. */
typedef long long sqh_int64;
typedef unsigned long long sqh_uint64;

/* Destructor code: 0 (SQH_STATIC), -1 (SQH_TRANSIENT) or a cdecl callback. */
typedef void(SQH_CALLBACK *sqh_destructor)(void *);

#include "sqh_constants.h"

/* ---- Opening, closing and errors ---------------------------------------- */

/* Whether or not the open succeeds, the connection SQLite stores in *ppDb
 * (0 only when memory ran out) is released with sqh_close; after a failure
 * it holds the error for sqh_errmsg. */
int SQH_API sqh_open(const char *filename, sqlite3 **ppDb);
int SQH_API sqh_open_v2(const char *filename, sqlite3 **ppDb, int flags, const char *zVfs);
int SQH_API sqh_close(sqlite3 *db);
int SQH_API sqh_close_v2(sqlite3 *db);
int SQH_API sqh_errcode(sqlite3 *db);
/* zErrMsg is copied; 0 sets the error code's own message. */
int SQH_API sqh_set_errmsg(sqlite3 *db, int errcode, const char *zErrMsg);
int SQH_API sqh_extended_errcode(sqlite3 *db);
const char *SQH_API sqh_errmsg(sqlite3 *db);
const char *SQH_API sqh_errstr(int rc);
int SQH_API sqh_extended_result_codes(sqlite3 *db, int onoff);
/* The message stored in *errmsg is released with sqh_free. */
int SQH_API sqh_exec(sqlite3 *db, const char *sql,
                     int(SQH_CALLBACK *callback)(void *, int, char **, char **), void *arg,
                     char **errmsg);
void SQH_API sqh_interrupt(sqlite3 *db);
int SQH_API sqh_get_autocommit(sqlite3 *db);
int SQH_API sqh_changes(sqlite3 *db);
int SQH_API sqh_total_changes(sqlite3 *db);
/* Result cells, and their _into readers. */
sqh_int64 *SQH_API sqh_changes64(sqlite3 *db);
void *SQH_API sqh_changes64_into(sqlite3 *db, void *pOut);
sqh_int64 *SQH_API sqh_total_changes64(sqlite3 *db);
void *SQH_API sqh_total_changes64_into(sqlite3 *db, void *pOut);
/* Result cell. */
sqh_int64 *SQH_API sqh_last_insert_rowid(sqlite3 *db);
void *SQH_API sqh_last_insert_rowid_into(sqlite3 *db, void *pOut);
/* Value cell holding the signed 64-bit rowid. */
void SQH_API sqh_set_last_insert_rowid(sqlite3 *db, const void *iRowid);
int SQH_API sqh_busy_timeout(sqlite3 *db, int ms);
/* Without blocking locks in this build, a no-op that checks ms (>= -1). */
int SQH_API sqh_setlk_timeout(sqlite3 *db, int ms, int flags);
int SQH_API sqh_is_interrupted(sqlite3 *db);
int SQH_API sqh_error_offset(sqlite3 *db);
int SQH_API sqh_system_errno(sqlite3 *db);

/* ---- Connection settings and introspection ------------------------------ */

int SQH_API sqh_limit(sqlite3 *db, int id, int newVal);
/* Fixed option code SQLITE_DBCONFIG_MAINDBNAME (1000). SQLite keeps the
 * address, not a copy: the text must stay in place while the connection is
 * open. */
int SQH_API sqh_db_config_maindbname(sqlite3 *db, const char *zName);
/* Fixed option code SQLITE_DBCONFIG_LOOKASIDE (1001). */
int SQH_API sqh_db_config_lookaside(sqlite3 *db, void *pBuf, int sz, int cnt);
/* Fixed option code SQLITE_DBCONFIG_ENABLE_FKEY (1002); pState may be 0. */
int SQH_API sqh_db_config_enable_fkey(sqlite3 *db, int onoff, int *pState);
/* Fixed option code SQLITE_DBCONFIG_ENABLE_TRIGGER (1003); pState may be 0. */
int SQH_API sqh_db_config_enable_trigger(sqlite3 *db, int onoff, int *pState);
/* Each further switch sqh_db_config_X passes its fixed option code
 * SQLITE_DBCONFIG_X, then onoff (1 on, 0 off, negative: unchanged) and the
 * slot that receives the setting (may be 0). */
int SQH_API sqh_db_config_enable_fts3_tokenizer(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_enable_load_extension(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_no_ckpt_on_close(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_enable_qpsg(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_trigger_eqp(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_reset_database(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_defensive(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_writable_schema(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_legacy_alter_table(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_dqs_dml(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_dqs_ddl(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_enable_view(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_legacy_file_format(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_trusted_schema(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_stmt_scanstatus(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_reverse_scanorder(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_enable_attach_create(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_enable_attach_write(sqlite3 *db, int onoff, int *pState);
int SQH_API sqh_db_config_enable_comments(sqlite3 *db, int onoff, int *pState);
/* Fixed option code SQLITE_DBCONFIG_FP_DIGITS (1023): nDigits 4 to 23 sets
 * the significant digits of REAL to text, anything else leaves them; the
 * setting is stored in pDigits (may be 0). */
int SQH_API sqh_db_config_fp_digits(sqlite3 *db, int nDigits, int *pDigits);
int SQH_API sqh_db_status(sqlite3 *db, int op, int *pCur, int *pHiwtr, int resetFlg);
/* 8-byte slots, 8-byte aligned. */
int SQH_API sqh_db_status64(sqlite3 *db, int op, sqh_int64 *pCur, sqh_int64 *pHiwtr, int resetFlg);
const char *SQH_API sqh_db_filename(sqlite3 *db, const char *zDbName);
int SQH_API sqh_db_readonly(sqlite3 *db, const char *zDbName);
const char *SQH_API sqh_db_name(sqlite3 *db, int N);
int SQH_API sqh_txn_state(sqlite3 *db, const char *zSchema);
int SQH_API sqh_db_cacheflush(sqlite3 *db);
int SQH_API sqh_db_release_memory(sqlite3 *db);
sqlite3_mutex *SQH_API sqh_db_mutex(sqlite3 *db);
int SQH_API sqh_table_column_metadata(sqlite3 *db, const char *zDbName, const char *zTableName,
                                      const char *zColumnName, char const **pzDataType,
                                      char const **pzCollSeq, int *pNotNull, int *pPrimaryKey,
                                      int *pAutoinc);
int SQH_API sqh_file_control(sqlite3 *db, const char *zDbName, int op, void *pArg);
sqlite3_stmt *SQH_API sqh_next_stmt(sqlite3 *pDb, sqlite3_stmt *pStmt);
int SQH_API sqh_wal_autocheckpoint(sqlite3 *db, int N);
int SQH_API sqh_wal_checkpoint(sqlite3 *db, const char *zDb);
int SQH_API sqh_wal_checkpoint_v2(sqlite3 *db, const char *zDb, int eMode, int *pnLog, int *pnCkpt);
void *SQH_API sqh_get_clientdata(sqlite3 *db, const char *zName);
/* xDestructor is a callback or 0; -1 is not a destructor code here. */
int SQH_API sqh_set_clientdata(sqlite3 *db, const char *zName, void *pData,
                               sqh_destructor xDestructor);

/* ---- Callback registration ---------------------------------------------- */
/* The callbacks are the host's own code, called by SQLite (cdecl). The
 * hooks return the user-data pointer of the registration they replace. */

int SQH_API sqh_busy_handler(sqlite3 *db, int(SQH_CALLBACK *xBusy)(void *, int), void *pArg);
void *SQH_API sqh_commit_hook(sqlite3 *db, int(SQH_CALLBACK *xCallback)(void *), void *pArg);
void *SQH_API sqh_rollback_hook(sqlite3 *db, void(SQH_CALLBACK *xCallback)(void *), void *pArg);
/* The rowid arrives as two 32-bit words, low word first. */
void *SQH_API sqh_update_hook(sqlite3 *db,
                              void(SQH_CALLBACK *xCallback)(void *, int, const char *, const char *,
                                                            sqh_int64),
                              void *pArg);
/* Registering a trace or a profile callback stops SQLite calling the other. */
void *SQH_API sqh_trace(sqlite3 *db, void(SQH_CALLBACK *xTrace)(void *, const char *), void *pArg);
/* The elapsed nanoseconds arrive as two 32-bit words, low word first. */
void *SQH_API sqh_profile(sqlite3 *db,
                          void(SQH_CALLBACK *xProfile)(void *, const char *, sqh_uint64),
                          void *pArg);
/* xCallback gets the event (one bit of uMask), pCtx, and P and X as SQLite
 * gives them: for SQLITE_TRACE_STMT the statement and its SQL text, for
 * SQLITE_TRACE_PROFILE the statement and the address of an 8-byte unsigned
 * count of nanoseconds (low word first) that the host reads from there
 * during the call, for SQLITE_TRACE_ROW the statement, for
 * SQLITE_TRACE_CLOSE the connection. */
int SQH_API sqh_trace_v2(sqlite3 *db, unsigned uMask,
                         int(SQH_CALLBACK *xCallback)(unsigned, void *, void *, void *),
                         void *pCtx);
void SQH_API sqh_progress_handler(sqlite3 *db, int nOps, int(SQH_CALLBACK *xProgress)(void *),
                                  void *pArg);
int SQH_API sqh_set_authorizer(sqlite3 *db,
                               int(SQH_CALLBACK *xAuth)(void *, int, const char *, const char *,
                                                        const char *, const char *),
                               void *pUserData);
/* Shares its place with sqh_wal_autocheckpoint: each replaces the other. */
void *SQH_API sqh_wal_hook(sqlite3 *db,
                           int(SQH_CALLBACK *xCallback)(void *, sqlite3 *, const char *, int),
                           void *pArg);
/* SQLite's order: the user-data pointer comes before the callback. */
int SQH_API sqh_collation_needed(sqlite3 *db, void *pArg,
                                 void(SQH_CALLBACK *xCollNeeded)(void *, sqlite3 *, int,
                                                                 const char *));
/* Each of the two rowids (the old one, then the new one) arrives as two
 * 32-bit words, low word first. The readers below are called from inside
 * the callback; the values they store in *ppValue belong to SQLite. */
void *SQH_API sqh_preupdate_hook(sqlite3 *db,
                                 void(SQH_CALLBACK *xPreUpdate)(void *pCtx, sqlite3 *db, int op,
                                                                const char *zDb, const char *zName,
                                                                sqh_int64 iKey1, sqh_int64 iKey2),
                                 void *pCtx);
int SQH_API sqh_preupdate_old(sqlite3 *db, int iIdx, sqlite3_value **ppValue);
int SQH_API sqh_preupdate_new(sqlite3 *db, int iIdx, sqlite3_value **ppValue);
int SQH_API sqh_preupdate_count(sqlite3 *db);
int SQH_API sqh_preupdate_depth(sqlite3 *db);
int SQH_API sqh_preupdate_blobwrite(sqlite3 *db);
/* Shared-cache connections only. xNotify gets an array of the user-data
 * pointers of every connection it unblocks, and their number. */
int SQH_API sqh_unlock_notify(sqlite3 *pBlocked, void(SQH_CALLBACK *xNotify)(void **, int),
                              void *pNotifyArg);
/* xCallback gets pArg, the schema name, the database's page count, its free
 * pages and the page size, and answers how many free pages to remove. */
int SQH_API sqh_autovacuum_pages(sqlite3 *db,
                                 unsigned int(SQH_CALLBACK *xCallback)(void *, const char *,
                                                                       unsigned int, unsigned int,
                                                                       unsigned int),
                                 void *pArg, sqh_destructor xDestructor);

/* ---- SQL extension registration ----------------------------------------- */

/* What SQLite calls back: xFunc and xStep get the context, the argument count
 * and the array of value handles; xFinal gets the context; xCompare gets the
 * collation's user data and the two texts with their byte counts. */
typedef void(SQH_CALLBACK *sqh_function)(sqlite3_context *, int, sqlite3_value **);
typedef void(SQH_CALLBACK *sqh_final)(sqlite3_context *);
typedef int(SQH_CALLBACK *sqh_compare)(void *, int, const void *, int, const void *);

/* The whole encoding word reaches SQLite, so flags above the low byte such as
 * SQLITE_DETERMINISTIC (0x800) are kept. */
int SQH_API sqh_create_function(sqlite3 *db, const char *zFunctionName, int nArg, int eTextRep,
                                void *pApp, sqh_function xFunc, sqh_function xStep,
                                sqh_final xFinal);
int SQH_API sqh_create_function_v2(sqlite3 *db, const char *zFunctionName, int nArg, int eTextRep,
                                   void *pApp, sqh_function xFunc, sqh_function xStep,
                                   sqh_final xFinal, sqh_destructor xDestroy);
/* xValue has the form of xFinal, xInverse that of xStep. */
int SQH_API sqh_create_window_function(sqlite3 *db, const char *zFunctionName, int nArg,
                                       int eTextRep, void *pApp, sqh_function xStep,
                                       sqh_final xFinal, sqh_final xValue, sqh_function xInverse,
                                       sqh_destructor xDestroy);
int SQH_API sqh_create_collation(sqlite3 *db, const char *zName, int eTextRep, void *pArg,
                                 sqh_compare xCompare);
int SQH_API sqh_create_collation_v2(sqlite3 *db, const char *zName, int eTextRep, void *pArg,
                                    sqh_compare xCompare, sqh_destructor xDestroy);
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
/* Fixed option codes SQLITE_VTAB_INNOCUOUS (2), SQLITE_VTAB_DIRECTONLY (3)
 * and SQLITE_VTAB_USES_ALL_SCHEMAS (4), with no argument; called from a
 * module's xCreate or xConnect. */
int SQH_API sqh_vtab_config_innocuous(sqlite3 *db);
int SQH_API sqh_vtab_config_directonly(sqlite3 *db);
int SQH_API sqh_vtab_config_uses_all_schemas(sqlite3 *db);
/* Called from a module's xBestIndex with the sqlite3_index_info it got. */
const char *SQH_API sqh_vtab_collation(sqlite3_index_info *pIdxInfo, int iCons);
int SQH_API sqh_vtab_distinct(sqlite3_index_info *pIdxInfo);
int SQH_API sqh_vtab_in(sqlite3_index_info *pIdxInfo, int iCons, int bHandle);
int SQH_API sqh_vtab_rhs_value(sqlite3_index_info *pIdxInfo, int iCons, sqlite3_value **ppVal);
/* Called from xFilter with the IN argument that sqh_vtab_in asked for. */
int SQH_API sqh_vtab_in_first(sqlite3_value *pVal, sqlite3_value **ppOut);
int SQH_API sqh_vtab_in_next(sqlite3_value *pVal, sqlite3_value **ppOut);
/* Called from xColumn. */
int SQH_API sqh_vtab_nochange(sqlite3_context *pCtx);
/* azKeep: the address of an array of module names ending in 0, or 0. */
int SQH_API sqh_drop_modules(sqlite3 *db, const char **azKeep);
/* R-Tree geometry and query functions. The structures SQLite passes are laid
 * out as sqlite3.h declares them; coordinates and parameters are doubles. */
int SQH_API sqh_rtree_geometry_callback(sqlite3 *db, const char *zGeom,
                                        int(SQH_CALLBACK *xGeom)(sqlite3_rtree_geometry *, int,
                                                                 double *, int *),
                                        void *pContext);
int SQH_API sqh_rtree_query_callback(sqlite3 *db, const char *zQueryFunc,
                                     int(SQH_CALLBACK *xQueryFunc)(sqlite3_rtree_query_info *),
                                     void *pContext, sqh_destructor xDestructor);
/* The message stored in *pzErrMsg is released with sqh_free. */
int SQH_API sqh_load_extension(sqlite3 *db, const char *zFile, const char *zProc, char **pzErrMsg);
int SQH_API sqh_enable_load_extension(sqlite3 *db, int onoff);
int SQH_API sqh_auto_extension(void(SQH_CALLBACK *xEntryPoint)(void));
int SQH_API sqh_cancel_auto_extension(void(SQH_CALLBACK *xEntryPoint)(void));
void SQH_API sqh_reset_auto_extension(void);

/* ---- Statement execution and result columns ----------------------------- */

int SQH_API sqh_prepare(sqlite3 *db, const char *zSql, int nByte, sqlite3_stmt **ppStmt,
                        const char **pzTail);
int SQH_API sqh_prepare_v2(sqlite3 *db, const char *zSql, int nByte, sqlite3_stmt **ppStmt,
                           const char **pzTail);
/* prepFlags: SQLITE_PREPARE_PERSISTENT (1), _NORMALIZE (2), _NO_VTAB (4). */
int SQH_API sqh_prepare_v3(sqlite3 *db, const char *zSql, int nByte, unsigned int prepFlags,
                           sqlite3_stmt **ppStmt, const char **pzTail);
int SQH_API sqh_step(sqlite3_stmt *pStmt);
int SQH_API sqh_reset(sqlite3_stmt *pStmt);
int SQH_API sqh_finalize(sqlite3_stmt *pStmt);
const char *SQH_API sqh_sql(sqlite3_stmt *pStmt);
/* New text, released with sqh_free; 0 when out of memory or too long. */
char *SQH_API sqh_expanded_sql(sqlite3_stmt *pStmt);
const char *SQH_API sqh_normalized_sql(sqlite3_stmt *pStmt);
int SQH_API sqh_stmt_busy(sqlite3_stmt *pStmt);
int SQH_API sqh_stmt_readonly(sqlite3_stmt *pStmt);
int SQH_API sqh_stmt_status(sqlite3_stmt *pStmt, int op, int resetFlg);
int SQH_API sqh_stmt_isexplain(sqlite3_stmt *pStmt);
int SQH_API sqh_stmt_explain(sqlite3_stmt *pStmt, int eMode);
/* pOut is an 8-byte out slot (give it 8-byte alignment). By op, SQLite
 * stores there: a 64-bit integer, low word first (SQLITE_SCANSTAT_NLOOP 0,
 * NVISIT 1, NCYCLE 7); a double (EST 2); a text address in the first 4 bytes
 * (NAME 3, EXPLAIN 4); an int in the first 4 bytes (SELECTID 5, PARENTID 6).
 * Nothing is stored when the result is not 0. */
int SQH_API sqh_stmt_scanstatus(sqlite3_stmt *pStmt, int idx, int iScanStatusOp, void *pOut);
/* Float variant: the estimate (EST) arrives as a 32-bit float in the first
 * 4 bytes, any alignment; every other op as sqh_stmt_scanstatus stores it. */
int SQH_API sqh_stmt_scanstatus_f(sqlite3_stmt *pStmt, int idx, int iScanStatusOp, void *pOut);
int SQH_API sqh_stmt_scanstatus_v2(sqlite3_stmt *pStmt, int idx, int iScanStatusOp, int flags,
                                   void *pOut);
int SQH_API sqh_stmt_scanstatus_v2_f(sqlite3_stmt *pStmt, int idx, int iScanStatusOp, int flags,
                                     void *pOut);
void SQH_API sqh_stmt_scanstatus_reset(sqlite3_stmt *pStmt);
sqlite3 *SQH_API sqh_db_handle(sqlite3_stmt *pStmt);
int SQH_API sqh_column_count(sqlite3_stmt *pStmt);
int SQH_API sqh_data_count(sqlite3_stmt *pStmt);
const void *SQH_API sqh_column_blob(sqlite3_stmt *pStmt, int iCol);
int SQH_API sqh_column_bytes(sqlite3_stmt *pStmt, int iCol);
const char *SQH_API sqh_column_decltype(sqlite3_stmt *pStmt, int iCol);
const char *SQH_API sqh_column_database_name(sqlite3_stmt *pStmt, int iCol);
const char *SQH_API sqh_column_table_name(sqlite3_stmt *pStmt, int iCol);
const char *SQH_API sqh_column_origin_name(sqlite3_stmt *pStmt, int iCol);
/* Result cell. */
double *SQH_API sqh_column_double(sqlite3_stmt *pStmt, int iCol);
void *SQH_API sqh_column_double_into(sqlite3_stmt *pStmt, int iCol, void *pOut);
/* Float variant: the double rounded to the nearest float. */
float SQH_API sqh_column_double_f(sqlite3_stmt *pStmt, int iCol);
/* Result cell. */
sqh_int64 *SQH_API sqh_column_int64(sqlite3_stmt *pStmt, int iCol);
void *SQH_API sqh_column_int64_into(sqlite3_stmt *pStmt, int iCol, void *pOut);
int SQH_API sqh_column_int(sqlite3_stmt *pStmt, int iCol);
const char *SQH_API sqh_column_name(sqlite3_stmt *pStmt, int iCol);
const unsigned char *SQH_API sqh_column_text(sqlite3_stmt *pStmt, int iCol);
int SQH_API sqh_column_type(sqlite3_stmt *pStmt, int iCol);
sqlite3_value *SQH_API sqh_column_value(sqlite3_stmt *pStmt, int iCol);
/* The table stored in *pazResult is released with sqh_free_table, the
 * message in *pzErrmsg with sqh_free. */
int SQH_API sqh_get_table(sqlite3 *db, const char *zSql, char ***pazResult, int *pnRow,
                          int *pnColumn, char **pzErrmsg);
void SQH_API sqh_free_table(char **result);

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
int SQH_API sqh_bind_blob64(sqlite3_stmt *pStmt, int i, const void *zData, const void *nData,
                            sqh_destructor xDel);
int SQH_API sqh_bind_int(sqlite3_stmt *pStmt, int i, int iValue);
int SQH_API sqh_bind_null(sqlite3_stmt *pStmt, int i);
int SQH_API sqh_bind_text(sqlite3_stmt *pStmt, int i, const char *zData, int nData,
                          sqh_destructor xDel);
/* Length cell, and an encoding of which only the low 8 bits are used:
 * 1 UTF-8, 2 UTF-16LE, 3 UTF-16BE, 4 UTF-16 in native order. */
int SQH_API sqh_bind_text64(sqlite3_stmt *pStmt, int i, const char *zData, const void *nData,
                            sqh_destructor xDel, int encoding);
int SQH_API sqh_bind_value(sqlite3_stmt *pStmt, int i, const sqlite3_value *pValue);
int SQH_API sqh_bind_zeroblob(sqlite3_stmt *pStmt, int i, int n);
/* Length cell: the byte count as an unsigned 64-bit value. */
int SQH_API sqh_bind_zeroblob64(sqlite3_stmt *pStmt, int i, const void *n);
/* SQLite keeps the address of zPType, not a copy: give it text that stays in
 * place. xDestructor is a callback or 0; -1 is not a destructor code here. */
int SQH_API sqh_bind_pointer(sqlite3_stmt *pStmt, int i, void *pPtr, const char *zPType,
                             sqh_destructor xDestructor);
/* An array for `carray(?)`: nData elements of the type mFlags names
 * (SQH_CARRAY_INT32, _INT64, _DOUBLE, _TEXT: text addresses, _BLOB: pairs
 * of a data address and a byte count). xDel is a destructor code; a
 * function is called with aData, or with pDel for sqh_carray_bind_v2. */
int SQH_API sqh_carray_bind(sqlite3_stmt *pStmt, int i, void *aData, int nData, int mFlags,
                            sqh_destructor xDel);
int SQH_API sqh_carray_bind_v2(sqlite3_stmt *pStmt, int i, void *aData, int nData, int mFlags,
                               sqh_destructor xDel, void *pDel);
int SQH_API sqh_bind_parameter_count(sqlite3_stmt *pStmt);
int SQH_API sqh_bind_parameter_index(sqlite3_stmt *pStmt, const char *zName);
const char *SQH_API sqh_bind_parameter_name(sqlite3_stmt *pStmt, int i);
int SQH_API sqh_clear_bindings(sqlite3_stmt *pStmt);

/* ---- Argument values and function results ------------------------------- */

const void *SQH_API sqh_value_blob(sqlite3_value *pVal);
int SQH_API sqh_value_bytes(sqlite3_value *pVal);
/* Result cell. */
double *SQH_API sqh_value_double(sqlite3_value *pVal);
void *SQH_API sqh_value_double_into(sqlite3_value *pVal, void *pOut);
/* Float variant: the double rounded to the nearest float. */
float SQH_API sqh_value_double_f(sqlite3_value *pVal);
int SQH_API sqh_value_int(sqlite3_value *pVal);
/* Result cell. */
sqh_int64 *SQH_API sqh_value_int64(sqlite3_value *pVal);
void *SQH_API sqh_value_int64_into(sqlite3_value *pVal, void *pOut);
int SQH_API sqh_value_numeric_type(sqlite3_value *pVal);
const unsigned char *SQH_API sqh_value_text(sqlite3_value *pVal);
int SQH_API sqh_value_type(sqlite3_value *pVal);
unsigned int SQH_API sqh_value_subtype(sqlite3_value *pVal);
int SQH_API sqh_value_encoding(sqlite3_value *pVal);
int SQH_API sqh_value_nochange(sqlite3_value *pVal);
int SQH_API sqh_value_frombind(sqlite3_value *pVal);
void *SQH_API sqh_value_pointer(sqlite3_value *pVal, const char *zPType);
/* A protected copy that the host releases with sqh_value_free. */
sqlite3_value *SQH_API sqh_value_dup(const sqlite3_value *pVal);
void SQH_API sqh_value_free(sqlite3_value *pVal);

void SQH_API sqh_result_blob(sqlite3_context *pCtx, const void *z, int n, sqh_destructor xDel);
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
void SQH_API sqh_result_text(sqlite3_context *pCtx, const char *z, int n, sqh_destructor xDel);
/* Length cell, and an encoding of which only the low 8 bits are used. */
void SQH_API sqh_result_text64(sqlite3_context *pCtx, const char *z, const void *n,
                               sqh_destructor xDel, int encoding);
void SQH_API sqh_result_value(sqlite3_context *pCtx, sqlite3_value *pValue);
void SQH_API sqh_result_zeroblob(sqlite3_context *pCtx, int n);
/* Length cell: the byte count as an unsigned 64-bit value. */
int SQH_API sqh_result_zeroblob64(sqlite3_context *pCtx, const void *n);
void SQH_API sqh_result_subtype(sqlite3_context *pCtx, unsigned int eSubtype);
/* As sqh_bind_pointer: zPType stays in place; xDestructor is a callback or 0. */
void SQH_API sqh_result_pointer(sqlite3_context *pCtx, void *pPtr, const char *zPType,
                                sqh_destructor xDestructor);

void *SQH_API sqh_aggregate_context(sqlite3_context *pCtx, int nBytes);
void *SQH_API sqh_user_data(sqlite3_context *pCtx);
sqlite3 *SQH_API sqh_context_db_handle(sqlite3_context *pCtx);
void *SQH_API sqh_get_auxdata(sqlite3_context *pCtx, int N);
/* xDelete is a callback or 0; -1 is not a destructor code here. */
void SQH_API sqh_set_auxdata(sqlite3_context *pCtx, int N, void *pAux, sqh_destructor xDelete);

/* ---- Blob handles and online backup ------------------------------------- */

/* Value cell holding the signed 64-bit rowid; flags 0 opens the blob
 * read-only, any other value read-write. On failure SQLite stores 0 in
 * *ppBlob. */
int SQH_API sqh_blob_open(sqlite3 *db, const char *zDb, const char *zTable, const char *zColumn,
                          const void *iRow, int flags, sqlite3_blob **ppBlob);
int SQH_API sqh_blob_bytes(sqlite3_blob *pBlob);
int SQH_API sqh_blob_close(sqlite3_blob *pBlob);
int SQH_API sqh_blob_read(sqlite3_blob *pBlob, void *Z, int N, int iOffset);
/* Value cell holding the signed 64-bit rowid. */
int SQH_API sqh_blob_reopen(sqlite3_blob *pBlob, const void *iRow);
int SQH_API sqh_blob_write(sqlite3_blob *pBlob, const void *z, int n, int iOffset);
sqlite3_backup *SQH_API sqh_backup_init(sqlite3 *pDest, const char *zDestName, sqlite3 *pSource,
                                        const char *zSourceName);
int SQH_API sqh_backup_step(sqlite3_backup *p, int nPage);
int SQH_API sqh_backup_finish(sqlite3_backup *p);
int SQH_API sqh_backup_remaining(sqlite3_backup *p);
int SQH_API sqh_backup_pagecount(sqlite3_backup *p);

/* ---- Memory images ------------------------------------------------------ */

/* The image of a database. Without SQLITE_SERIALIZE_NOCOPY (1) it is a new
 * copy, released with sqh_free; with it, the block a deserialized (memdb)
 * database lives in, which stays SQLite's or the host's, or 0 for any other
 * database. *piSize (an 8-byte out slot; give it 8-byte alignment, or pass 0)
 * receives the size in bytes, low word first, or -1 for an unknown schema. */
unsigned char *SQH_API sqh_serialize(sqlite3 *db, const char *zSchema, sqh_int64 *piSize,
                                     unsigned int mFlags);
/* Value cells holding the signed 64-bit image size and buffer size. An image
 * size above the buffer size is refused with SQLITE_MISUSE (21). With
 * SQLITE_DESERIALIZE_FREEONCLOSE (1) pData comes from sqh_malloc and SQLite
 * owns it from this call on, even when the call fails. */
int SQH_API sqh_deserialize(sqlite3 *db, const char *zSchema, unsigned char *pData,
                            const void *szDb, const void *szBuf, unsigned int mFlags);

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
int SQH_API sqh_config_log(void(SQH_CALLBACK *xLog)(void *, int, const char *), void *pArg);
int SQH_API sqh_config_uri(int bOpenUri);
int SQH_API sqh_config_pcache2(const sqlite3_pcache_methods2 *pPcache);
/* Fixed option code; SQLite fills the structure. */
int SQH_API sqh_config_getpcache2(sqlite3_pcache_methods2 *pPcache);
int SQH_API sqh_config_covering_index_scan(int bUseCis);
int SQH_API sqh_config_sqllog(void(SQH_CALLBACK *xSqllog)(void *, sqlite3 *, const char *, int),
                              void *pArg);
/* Fixed option code and two value cells holding signed 64-bit sizes:
 * the default memory-map size, then the largest. */
int SQH_API sqh_config_mmap_size(const void *szMmap, const void *mxMmap);
int SQH_API sqh_config_win32_heapsize(int nHeap);
int SQH_API sqh_config_pcache_hdrsz(int *pHdrsz);
int SQH_API sqh_config_pmasz(unsigned int szPma);
int SQH_API sqh_config_stmtjrnl_spill(int nByte);
int SQH_API sqh_config_small_malloc(int bSmall);
int SQH_API sqh_config_sorterref_size(int nByte);
/* Fixed option code and a value cell holding the signed 64-bit size. */
int SQH_API sqh_config_memdb_maxsize(const void *mxMemdb);
/* *pVal: 1 on, 0 off, other values ask; SQLite stores the setting there. */
int SQH_API sqh_config_rowid_in_view(int *pVal);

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
void *SQH_API sqh_msize_into(void *p, void *pOut);
/* Result cell. */
sqh_int64 *SQH_API sqh_memory_used(void);
void *SQH_API sqh_memory_used_into(void *pOut);
/* Result cell. */
sqh_int64 *SQH_API sqh_memory_highwater(int resetFlag);
void *SQH_API sqh_memory_highwater_into(int resetFlag, void *pOut);
/* Value cell holding the new limit (negative: unchanged); result cell
 * holding the limit before the call. */
sqh_int64 *SQH_API sqh_soft_heap_limit64(const void *N);
void *SQH_API sqh_soft_heap_limit64_into(const void *N, void *pOut);
/* Value cell holding the new hard limit (negative: unchanged); result cell
 * holding the limit before the call. */
sqh_int64 *SQH_API sqh_hard_heap_limit64(const void *N);
void *SQH_API sqh_hard_heap_limit64_into(const void *N, void *pOut);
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
void *SQH_API sqh_uri_int64_into(const char *zFile, const char *zParam, const void *bDflt,
                                 void *pOut);
/* Database file names as SQLite passes them to a VFS. */
const char *SQH_API sqh_uri_key(const char *zFilename, int N);
const char *SQH_API sqh_filename_database(const char *zFilename);
const char *SQH_API sqh_filename_journal(const char *zFilename);
const char *SQH_API sqh_filename_wal(const char *zFilename);
/* azParam: 2*nParam texts, key then value. The name is released with
 * sqh_free_filename. */
const char *SQH_API sqh_create_filename(const char *zDatabase, const char *zJournal,
                                        const char *zWal, int nParam, const char **azParam);
void SQH_API sqh_free_filename(const char *zFilename);
/* zName must be a journal or WAL file name that SQLite gave its VFS (as
 * sqh_filename_journal and sqh_filename_wal return them for a database name
 * from SQLite): SQLite finds the database file in the memory before it. */
sqlite3_file *SQH_API sqh_database_file_object(const char *zName);
#ifdef _WIN32
/* Windows builds only. type 1 is the data directory, 2 the directory of
 * temporary files; a zValue of 0 returns to SQLite's own choice. SQLite
 * keeps a copy of the text. sqh_win32_set_directory8 takes UTF-8;
 * sqh_win32_set_directory and sqh_win32_set_directory16 take UTF-16. */
int SQH_API sqh_win32_set_directory(int type, void *zValue);
int SQH_API sqh_win32_set_directory8(int type, const char *zValue);
int SQH_API sqh_win32_set_directory16(int type, const void *zValue);
#endif
int SQH_API sqh_strglob(const char *zGlob, const char *zStr);
int SQH_API sqh_stricmp(const char *zLeft, const char *zRight);
int SQH_API sqh_strnicmp(const char *zLeft, const char *zRight, int N);
/* cEsc: the escape character's code point, 0 for none. */
int SQH_API sqh_strlike(const char *zGlob, const char *zStr, int cEsc);
int SQH_API sqh_keyword_count(void);
/* The name stored in *pzName is not NUL-terminated: *pnName gives its bytes. */
int SQH_API sqh_keyword_name(int i, const char **pzName, int *pnName);
int SQH_API sqh_keyword_check(const char *zName, int nName);
void SQH_API sqh_randomness(int N, void *P);
/* Sleeps any non-negative time whole; a negative one sleeps 0. */
int SQH_API sqh_sleep(int ms);
/* Fixed argument list: sqlite3_log with exactly one argument after the
 * format, a 32-bit value (int, character or pointer) that the format may
 * consume once. */
void SQH_API sqh_log(int iErrCode, const char *zFormat, const void *arg);
/* The same fixed argument list as sqh_log: one 32-bit value (int,
 * character or pointer) after the format, which the format may consume once:
 * enough for %d, %s and the SQL quoting of %q, %Q and %w, but not for the
 * 8-byte %lld or %f. The text of sqh_mprintf is released with sqh_free;
 * sqh_snprintf writes at most n bytes, NUL included, into zBuf and returns
 * zBuf. */
char *SQH_API sqh_mprintf(const char *zFormat, const void *arg);
char *SQH_API sqh_snprintf(int n, char *zBuf, const char *zFormat, const void *arg);

/* ---- String builder ----------------------------------------------------- */

/* sqh_str_finish releases the builder and returns its text, which the host
 * releases with sqh_free (0 if empty or after an error). sqh_str_appendf
 * takes one 32-bit argument after the format, as sqh_mprintf does; of C only
 * the low 8 bits are used. */
sqlite3_str *SQH_API sqh_str_new(sqlite3 *db);
char *SQH_API sqh_str_finish(sqlite3_str *p);
/* Releases the builder and its text. */
void SQH_API sqh_str_free(sqlite3_str *p);
void SQH_API sqh_str_appendf(sqlite3_str *p, const char *zFormat, const void *arg);
void SQH_API sqh_str_append(sqlite3_str *p, const char *zIn, int N);
void SQH_API sqh_str_appendall(sqlite3_str *p, const char *zIn);
void SQH_API sqh_str_appendchar(sqlite3_str *p, int N, int C);
void SQH_API sqh_str_reset(sqlite3_str *p);
void SQH_API sqh_str_truncate(sqlite3_str *p, int N);
int SQH_API sqh_str_errcode(sqlite3_str *p);
int SQH_API sqh_str_length(sqlite3_str *p);
const char *SQH_API sqh_str_value(sqlite3_str *p);

/* ---- Snapshots ---------------------------------------------------------- */

/* WAL-mode databases. The snapshot stored in *ppSnapshot is released with
 * sqh_snapshot_free. */
int SQH_API sqh_snapshot_get(sqlite3 *db, const char *zSchema, sqlite3_snapshot **ppSnapshot);
int SQH_API sqh_snapshot_open(sqlite3 *db, const char *zSchema, sqlite3_snapshot *pSnapshot);
void SQH_API sqh_snapshot_free(sqlite3_snapshot *pSnapshot);
int SQH_API sqh_snapshot_cmp(sqlite3_snapshot *p1, sqlite3_snapshot *p2);
int SQH_API sqh_snapshot_recover(sqlite3 *db, const char *zDb);

/* ---- UTF-16 text -------------------------------------------------------- */

int SQH_API sqh_open16(const void *filename, sqlite3 **ppDb);
const void *SQH_API sqh_errmsg16(sqlite3 *db);
int SQH_API sqh_complete16(const void *sql);
/* nByte counts bytes, not characters; *pzTail points into zSql. */
int SQH_API sqh_prepare16(sqlite3 *db, const void *zSql, int nByte, sqlite3_stmt **ppStmt,
                          const void **pzTail);
int SQH_API sqh_prepare16_v2(sqlite3 *db, const void *zSql, int nByte, sqlite3_stmt **ppStmt,
                             const void **pzTail);
int SQH_API sqh_prepare16_v3(sqlite3 *db, const void *zSql, int nByte, unsigned int prepFlags,
                             sqlite3_stmt **ppStmt, const void **pzTail);
int SQH_API sqh_bind_text16(sqlite3_stmt *pStmt, int i, const void *zData, int nData,
                            sqh_destructor xDel);
const void *SQH_API sqh_column_text16(sqlite3_stmt *pStmt, int iCol);
int SQH_API sqh_column_bytes16(sqlite3_stmt *pStmt, int iCol);
const void *SQH_API sqh_column_name16(sqlite3_stmt *pStmt, int iCol);
const void *SQH_API sqh_column_decltype16(sqlite3_stmt *pStmt, int iCol);
const void *SQH_API sqh_column_database_name16(sqlite3_stmt *pStmt, int iCol);
const void *SQH_API sqh_column_table_name16(sqlite3_stmt *pStmt, int iCol);
const void *SQH_API sqh_column_origin_name16(sqlite3_stmt *pStmt, int iCol);
int SQH_API sqh_create_function16(sqlite3 *db, const void *zFunctionName, int nArg, int eTextRep,
                                  void *pApp, sqh_function xFunc, sqh_function xStep,
                                  sqh_final xFinal);
int SQH_API sqh_create_collation16(sqlite3 *db, const void *zName, int eTextRep, void *pArg,
                                   sqh_compare xCompare);
/* The callback gets the collation's name in UTF-16. */
int SQH_API sqh_collation_needed16(sqlite3 *db, void *pArg,
                                   void(SQH_CALLBACK *xCollNeeded16)(void *, sqlite3 *, int,
                                                                     const void *));
const void *SQH_API sqh_value_text16(sqlite3_value *pVal);
const void *SQH_API sqh_value_text16le(sqlite3_value *pVal);
const void *SQH_API sqh_value_text16be(sqlite3_value *pVal);
int SQH_API sqh_value_bytes16(sqlite3_value *pVal);
void SQH_API sqh_result_text16(sqlite3_context *pCtx, const void *z, int n, sqh_destructor xDel);
void SQH_API sqh_result_text16le(sqlite3_context *pCtx, const void *z, int n, sqh_destructor xDel);
void SQH_API sqh_result_text16be(sqlite3_context *pCtx, const void *z, int n, sqh_destructor xDel);
void SQH_API sqh_result_error16(sqlite3_context *pCtx, const void *z, int n);

/* ---- Sessions ----------------------------------------------------------- */

/* A session records the changes made to the tables attached to it, for a
 * changeset (old and new values) or a patchset (new values and keys). The
 * blocks stored in *ppChangeset and *ppPatchset, sized in *pnChangeset and
 * *pnPatchset, are released with sqh_free. xFilter answers nonzero to record
 * a table's changes. xOutput gets each piece of a streamed changeset. */
typedef int(SQH_CALLBACK *sqh_table_filter)(void *pCtx, const char *zTab);
typedef int(SQH_CALLBACK *sqh_stream_input)(void *pIn, void *pData, int *pnData);
typedef int(SQH_CALLBACK *sqh_stream_output)(void *pOut, const void *pData, int nData);

/* The session stored in *ppSession is released with sqh_session_delete,
 * before its connection closes. */
int SQH_API sqh_session_create(sqlite3 *db, const char *zDb, sqlite3_session **ppSession);
void SQH_API sqh_session_delete(sqlite3_session *pSession);
/* *pArg holds 1, 0 or -1 (leave it) and receives the setting. */
int SQH_API sqh_session_object_config(sqlite3_session *pSession, int op, int *pArg);
int SQH_API sqh_session_enable(sqlite3_session *pSession, int bEnable);
int SQH_API sqh_session_indirect(sqlite3_session *pSession, int bIndirect);
/* zTab 0 attaches every table. */
int SQH_API sqh_session_attach(sqlite3_session *pSession, const char *zTab);
void SQH_API sqh_session_table_filter(sqlite3_session *pSession, sqh_table_filter xFilter,
                                      void *pCtx);
int SQH_API sqh_session_changeset(sqlite3_session *pSession, int *pnChangeset, void **ppChangeset);
int SQH_API sqh_session_patchset(sqlite3_session *pSession, int *pnPatchset, void **ppPatchset);
int SQH_API sqh_session_changeset_strm(sqlite3_session *pSession, sqh_stream_output xOutput,
                                       void *pOut);
int SQH_API sqh_session_patchset_strm(sqlite3_session *pSession, sqh_stream_output xOutput,
                                      void *pOut);
/* Result cells, and their _into readers. */
sqh_int64 *SQH_API sqh_session_changeset_size(sqlite3_session *pSession);
void *SQH_API sqh_session_changeset_size_into(sqlite3_session *pSession, void *pOut);
/* The message stored in *pzErrMsg is released with sqh_free. */
int SQH_API sqh_session_diff(sqlite3_session *pSession, const char *zFromDb, const char *zTbl,
                             char **pzErrMsg);
int SQH_API sqh_session_isempty(sqlite3_session *pSession);
sqh_int64 *SQH_API sqh_session_memory_used(sqlite3_session *pSession);
void *SQH_API sqh_session_memory_used_into(sqlite3_session *pSession, void *pOut);
/* SQLITE_SESSION_CONFIG_STRMSIZE: *pArg holds the piece size of the stream
 * forms (0 or less to leave it) and receives the size in force. */
int SQH_API sqh_session_config(int op, int *pArg);

/* ---- Changesets --------------------------------------------------------- */

/* xConflict gets the conflict kind (SQLITE_CHANGESET_DATA, ...) and an
 * iterator on the change, valid during the call, and answers
 * SQLITE_CHANGESET_OMIT, _REPLACE or _ABORT. xInput copies at most *pnData
 * bytes to pData and stores how many it copied (0 at the end). */
typedef int(SQH_CALLBACK *sqh_conflict_handler)(void *pCtx, int eConflict,
                                                sqlite3_changeset_iter *pIter);
/* sqh_changeset_apply_v3's filter: called for each change, with its iterator. */
typedef int(SQH_CALLBACK *sqh_change_filter)(void *pCtx, sqlite3_changeset_iter *pIter);

/* The iterator stored in *pp is released with sqh_changeset_finalize; it
 * reads pChangeset in place until then. */
int SQH_API sqh_changeset_start(sqlite3_changeset_iter **pp, int nChangeset,
                                const void *pChangeset);
int SQH_API sqh_changeset_start_v2(sqlite3_changeset_iter **pp, int nChangeset,
                                   const void *pChangeset, int flags);
int SQH_API sqh_changeset_start_strm(sqlite3_changeset_iter **pp, sqh_stream_input xInput,
                                     void *pIn);
int SQH_API sqh_changeset_start_v2_strm(sqlite3_changeset_iter **pp, sqh_stream_input xInput,
                                        void *pIn, int flags);
int SQH_API sqh_changeset_next(sqlite3_changeset_iter *pIter);
/* The texts, arrays and values these store are SQLite's, valid until the
 * iterator moves on. */
int SQH_API sqh_changeset_op(sqlite3_changeset_iter *pIter, const char **pzTab, int *pnCol,
                             int *pOp, int *pbIndirect);
int SQH_API sqh_changeset_pk(sqlite3_changeset_iter *pIter, unsigned char **pabPK, int *pnCol);
int SQH_API sqh_changeset_old(sqlite3_changeset_iter *pIter, int iVal, sqlite3_value **ppValue);
int SQH_API sqh_changeset_new(sqlite3_changeset_iter *pIter, int iVal, sqlite3_value **ppValue);
int SQH_API sqh_changeset_conflict(sqlite3_changeset_iter *pIter, int iVal,
                                   sqlite3_value **ppValue);
int SQH_API sqh_changeset_fk_conflicts(sqlite3_changeset_iter *pIter, int *pnOut);
int SQH_API sqh_changeset_finalize(sqlite3_changeset_iter *pIter);
/* The blocks stored in *ppOut (and *ppRebase) are released with sqh_free. */
int SQH_API sqh_changeset_invert(int nIn, const void *pIn, int *pnOut, void **ppOut);
int SQH_API sqh_changeset_invert_strm(sqh_stream_input xInput, void *pIn, sqh_stream_output xOutput,
                                      void *pOut);
int SQH_API sqh_changeset_concat(int nA, const void *pA, int nB, const void *pB, int *pnOut,
                                 void **ppOut);
int SQH_API sqh_changeset_concat_strm(sqh_stream_input xInputA, void *pInA,
                                      sqh_stream_input xInputB, void *pInB,
                                      sqh_stream_output xOutput, void *pOut);
int SQH_API sqh_changeset_apply(sqlite3 *db, int nChangeset, const void *pChangeset,
                                sqh_table_filter xFilter, sqh_conflict_handler xConflict,
                                void *pCtx);
int SQH_API sqh_changeset_apply_v2(sqlite3 *db, int nChangeset, const void *pChangeset,
                                   sqh_table_filter xFilter, sqh_conflict_handler xConflict,
                                   void *pCtx, void **ppRebase, int *pnRebase, int flags);
int SQH_API sqh_changeset_apply_strm(sqlite3 *db, sqh_stream_input xInput, void *pIn,
                                     sqh_table_filter xFilter, sqh_conflict_handler xConflict,
                                     void *pCtx);
int SQH_API sqh_changeset_apply_v2_strm(sqlite3 *db, sqh_stream_input xInput, void *pIn,
                                        sqh_table_filter xFilter, sqh_conflict_handler xConflict,
                                        void *pCtx, void **ppRebase, int *pnRebase, int flags);
int SQH_API sqh_changeset_apply_v3(sqlite3 *db, int nChangeset, const void *pChangeset,
                                   sqh_change_filter xFilter, sqh_conflict_handler xConflict,
                                   void *pCtx, void **ppRebase, int *pnRebase, int flags);
int SQH_API sqh_changeset_apply_v3_strm(sqlite3 *db, sqh_stream_input xInput, void *pIn,
                                        sqh_change_filter xFilter, sqh_conflict_handler xConflict,
                                        void *pCtx, void **ppRebase, int *pnRebase, int flags);

/* ---- Changegroups and rebasers ------------------------------------------ */

/* The changegroup stored in *pp is released with sqh_changegroup_delete, the
 * rebaser stored in *ppNew with sqh_rebaser_delete; the blocks stored in
 * *ppData and *ppOut with sqh_free. */
int SQH_API sqh_changegroup_new(sqlite3_changegroup **pp);
int SQH_API sqh_changegroup_schema(sqlite3_changegroup *pGrp, sqlite3 *db, const char *zDb);
int SQH_API sqh_changegroup_config(sqlite3_changegroup *pGrp, int op, int *pArg);
int SQH_API sqh_changegroup_add(sqlite3_changegroup *pGrp, int nData, const void *pData);
int SQH_API sqh_changegroup_add_strm(sqlite3_changegroup *pGrp, sqh_stream_input xInput, void *pIn);
int SQH_API sqh_changegroup_add_change(sqlite3_changegroup *pGrp, sqlite3_changeset_iter *pIter);
int SQH_API sqh_changegroup_output(sqlite3_changegroup *pGrp, int *pnData, void **ppData);
int SQH_API sqh_changegroup_output_strm(sqlite3_changegroup *pGrp, sqh_stream_output xOutput,
                                        void *pOut);
/* One change at a time: begin, its values (a value cell for int64 and
 * double), finish. The messages stored in *pzErr are released with sqh_free. */
int SQH_API sqh_changegroup_change_begin(sqlite3_changegroup *pGrp, int eOp, const char *zTab,
                                         int bIndirect, char **pzErr);
int SQH_API sqh_changegroup_change_int64(sqlite3_changegroup *pGrp, int bNew, int iCol,
                                         const void *iVal);
int SQH_API sqh_changegroup_change_double(sqlite3_changegroup *pGrp, int bNew, int iCol,
                                          const void *fVal);
int SQH_API sqh_changegroup_change_text(sqlite3_changegroup *pGrp, int bNew, int iCol,
                                        const char *pVal, int nVal);
int SQH_API sqh_changegroup_change_blob(sqlite3_changegroup *pGrp, int bNew, int iCol,
                                        const void *pVal, int nVal);
int SQH_API sqh_changegroup_change_null(sqlite3_changegroup *pGrp, int bNew, int iCol);
int SQH_API sqh_changegroup_change_finish(sqlite3_changegroup *pGrp, int bDiscard, char **pzErr);
void SQH_API sqh_changegroup_delete(sqlite3_changegroup *pGrp);
int SQH_API sqh_rebaser_create(sqlite3_rebaser **ppNew);
int SQH_API sqh_rebaser_configure(sqlite3_rebaser *p, int nRebase, const void *pRebase);
int SQH_API sqh_rebaser_rebase(sqlite3_rebaser *p, int nIn, const void *pIn, int *pnOut,
                               void **ppOut);
int SQH_API sqh_rebaser_rebase_strm(sqlite3_rebaser *p, sqh_stream_input xInput, void *pIn,
                                    sqh_stream_output xOutput, void *pOut);
void SQH_API sqh_rebaser_delete(sqlite3_rebaser *p);

/* ---- Query result formatter --------------------------------------------- */

/* SQLite's query result formatter (ext/qrf): sqh_format_query_result steps
 * pStmt to its end and renders its rows in the style pSpec asks for, as
 * SQLite's own shell does (box, column, csv, json, line, ...). The structure
 * is sqlite3_qrf_spec of qrf.h, in host memory; fields left 0 take SQLite's
 * defaults. The codes are SQH_QRF_STYLE_X, SQH_QRF_TEXT_X, SQH_QRF_BLOB_X,
 * SQH_QRF_ESC_X, SQH_QRF_SW_X and SQH_QRF_ALIGN_X (sqh_constants.h). On
 * 32-bit Windows its size is 84 bytes; the offsets are in sqh-api.json. The
 * output goes to xWrite, called with pWriteArg, the text and its 64-bit length
 * (two words, low first), or is appended to the text at *pzOutput, which the
 * host frees with sqh_free; an error message stored in *pzErr too. */
typedef struct sqh_qrf_spec {
  unsigned char iVersion;     /* 1 */
  unsigned char eStyle;       /* SQH_QRF_STYLE_X */
  unsigned char eEsc;         /* SQH_QRF_ESC_X: control characters in text */
  unsigned char eText;        /* SQH_QRF_TEXT_X: how text is quoted */
  unsigned char eTitle;       /* SQH_QRF_TEXT_X: how column names are quoted */
  unsigned char eBlob;        /* SQH_QRF_BLOB_X: how blobs are shown */
  unsigned char bTitles;      /* SQH_QRF_SW_X: column names shown */
  unsigned char bWordWrap;    /* SQH_QRF_SW_X: wrap at word boundaries */
  unsigned char bTextJsonb;   /* SQH_QRF_SW_X: JSONB blobs as JSON text */
  unsigned char eDfltAlign;   /* SQH_QRF_ALIGN_X of columns aAlign leaves out */
  unsigned char eTitleAlign;  /* SQH_QRF_ALIGN_X of column names */
  unsigned char bSplitColumn; /* one column's values in many columns */
  unsigned char bBorder;      /* SQH_QRF_SW_X: the outer border of box and table */
  short nWrap;                /* wrap columns wider than this */
  short nScreenWidth;         /* the widest a table may be */
  short nLineLimit;           /* the most lines of a row */
  short nTitleLimit;          /* the most characters of a title */
  unsigned int nMultiInsert;  /* rows join one INSERT up to this many bytes */
  int nCharLimit;             /* the most characters of a cell */
  int nWidth;                 /* entries of aWidth */
  int nAlign;                 /* entries of aAlign */
  short *aWidth;              /* column widths (negative: aligned right) */
  unsigned char *aAlign;      /* column alignments */
  char *zColumnSep;           /* the column separator */
  char *zRowSep;              /* the row separator */
  char *zTableName;           /* the table of the insert style */
  char *zNull;                /* the text of NULL */
  char *(SQH_CALLBACK *xRender)(void *, sqlite3_value *);     /* text of a value, or 0 */
  int(SQH_CALLBACK *xWrite)(void *, const char *, sqh_int64); /* writes output */
  void *pRenderArg;                                           /* xRender's first argument */
  void *pWriteArg;                                            /* xWrite's first argument */
  char **pzOutput;                                            /* the slot of the output text */
} sqh_qrf_spec;

int SQH_API sqh_format_query_result(sqlite3_stmt *pStmt, const sqh_qrf_spec *pSpec, char **pzErr);
int SQH_API sqh_qrf_wcwidth(int c);
int SQH_API sqh_qrf_wcswidth(const char *zIn);

/* ---- FTS5 extensions ----------------------------------------------------- */

/* FTS5's extension interface (fts5.h of SQLite) as entry points. A host
 * auxiliary function receives pApi and pFts, valid only while it runs, and
 * passes them to the sqh_fts5_* entry points named after the members of
 * Fts5ExtensionApi; its pCtx and apVal are a function call's. A host
 * tokenizer's xTokenize reports each token with sqh_fts5_token(xToken, pCtx,
 * ...). The flags are SQH_FTS5_TOKENIZE_X and SQH_FTS5_TOKEN_COLOCATED
 * (sqh_constants.h). */
typedef void(SQH_CALLBACK *sqh_fts5_function)(const Fts5ExtensionApi *pApi, Fts5Context *pFts,
                                              sqlite3_context *pCtx, int nVal,
                                              sqlite3_value **apVal);
typedef int(SQH_CALLBACK *sqh_fts5_phrase_callback)(const Fts5ExtensionApi *pApi, Fts5Context *pFts,
                                                    void *pUserData);
typedef int(SQH_CALLBACK *sqh_fts5_token_callback)(void *pCtx, int tflags, const char *pToken,
                                                   int nToken, int iStart, int iEnd);
typedef int(SQH_CALLBACK *sqh_fts5_create)(void *pUserData, const char **azArg, int nArg,
                                           Fts5Tokenizer **ppOut);
typedef void(SQH_CALLBACK *sqh_fts5_delete)(Fts5Tokenizer *pTokenizer);
typedef int(SQH_CALLBACK *sqh_fts5_tokenize_callback)(Fts5Tokenizer *pTokenizer, void *pCtx,
                                                      int flags, const char *pText, int nText,
                                                      const char *pLocale, int nLocale,
                                                      sqh_fts5_token_callback xToken);

/* The iterator of sqh_fts5_phrase_first and _first_column, in host memory:
 * Fts5PhraseIter of fts5.h, 8 bytes on 32-bit Windows. */
typedef struct sqh_fts5_phrase_iter {
  const unsigned char *a;
  const unsigned char *b;
} sqh_fts5_phrase_iter;

int SQH_API sqh_fts5_create_function(sqlite3 *db, const char *zName, void *pUserData,
                                     sqh_fts5_function xFunction, sqh_destructor xDestroy);
int SQH_API sqh_fts5_create_tokenizer(sqlite3 *db, const char *zName, void *pUserData,
                                      sqh_fts5_create xCreate, sqh_fts5_delete xDelete,
                                      sqh_fts5_tokenize_callback xTokenize,
                                      sqh_destructor xDestroy);
int SQH_API sqh_fts5_find_tokenizer(sqlite3 *db, const char *zName, void **ppUserData,
                                    fts5_tokenizer_v2 **ppTokenizer);
int SQH_API sqh_fts5_tokenizer_create(fts5_tokenizer_v2 *pTokenizer, void *pUserData,
                                      const char **azArg, int nArg, Fts5Tokenizer **ppOut);
void SQH_API sqh_fts5_tokenizer_delete(fts5_tokenizer_v2 *pTokenizer, Fts5Tokenizer *pTok);
int SQH_API sqh_fts5_tokenizer_tokenize(fts5_tokenizer_v2 *pTokenizer, Fts5Tokenizer *pTok,
                                        void *pCtx, int flags, const char *pText, int nText,
                                        const char *pLocale, int nLocale,
                                        sqh_fts5_token_callback xToken);
int SQH_API sqh_fts5_token(sqh_fts5_token_callback xToken, void *pCtx, int tflags,
                           const char *pToken, int nToken, int iStart, int iEnd);
void *SQH_API sqh_fts5_user_data(const Fts5ExtensionApi *pApi, Fts5Context *pFts);
int SQH_API sqh_fts5_column_count(const Fts5ExtensionApi *pApi, Fts5Context *pFts);
int SQH_API sqh_fts5_row_count(const Fts5ExtensionApi *pApi, Fts5Context *pFts, sqh_int64 *pnRow);
int SQH_API sqh_fts5_column_total_size(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int iCol,
                                       sqh_int64 *pnToken);
int SQH_API sqh_fts5_tokenize(const Fts5ExtensionApi *pApi, Fts5Context *pFts, const char *pText,
                              int nText, void *pCtx, sqh_fts5_token_callback xToken);
int SQH_API sqh_fts5_tokenize_v2(const Fts5ExtensionApi *pApi, Fts5Context *pFts, const char *pText,
                                 int nText, const char *pLocale, int nLocale, void *pCtx,
                                 sqh_fts5_token_callback xToken);
int SQH_API sqh_fts5_phrase_count(const Fts5ExtensionApi *pApi, Fts5Context *pFts);
int SQH_API sqh_fts5_phrase_size(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int iPhrase);
int SQH_API sqh_fts5_inst_count(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int *pnInst);
int SQH_API sqh_fts5_inst(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int iIdx, int *piPhrase,
                          int *piCol, int *piOff);
sqh_int64 *SQH_API sqh_fts5_rowid(const Fts5ExtensionApi *pApi, Fts5Context *pFts);
void *SQH_API sqh_fts5_rowid_into(const Fts5ExtensionApi *pApi, Fts5Context *pFts, void *pOut);
int SQH_API sqh_fts5_column_text(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int iCol,
                                 const char **pz, int *pn);
int SQH_API sqh_fts5_column_size(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int iCol,
                                 int *pnToken);
int SQH_API sqh_fts5_query_phrase(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int iPhrase,
                                  void *pUserData, sqh_fts5_phrase_callback xCallback);
int SQH_API sqh_fts5_set_auxdata(const Fts5ExtensionApi *pApi, Fts5Context *pFts, void *pAux,
                                 sqh_destructor xDelete);
void *SQH_API sqh_fts5_get_auxdata(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int bClear);
int SQH_API sqh_fts5_phrase_first(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int iPhrase,
                                  sqh_fts5_phrase_iter *pIter, int *piCol, int *piOff);
void SQH_API sqh_fts5_phrase_next(const Fts5ExtensionApi *pApi, Fts5Context *pFts,
                                  sqh_fts5_phrase_iter *pIter, int *piCol, int *piOff);
int SQH_API sqh_fts5_phrase_first_column(const Fts5ExtensionApi *pApi, Fts5Context *pFts,
                                         int iPhrase, sqh_fts5_phrase_iter *pIter, int *piCol);
void SQH_API sqh_fts5_phrase_next_column(const Fts5ExtensionApi *pApi, Fts5Context *pFts,
                                         sqh_fts5_phrase_iter *pIter, int *piCol);
int SQH_API sqh_fts5_query_token(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int iPhrase,
                                 int iToken, const char **ppToken, int *pnToken);
int SQH_API sqh_fts5_inst_token(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int iIdx,
                                int iToken, const char **ppToken, int *pnToken);
int SQH_API sqh_fts5_column_locale(const Fts5ExtensionApi *pApi, Fts5Context *pFts, int iCol,
                                   const char **pz, int *pn);
/* ---- Append VFS ----------------------------------------------------------- */

/* SQLite's append VFS (ext/misc/appendvfs.c), "apndvfs": a database at the
 * end of another file. sqh_appendvfs_init registers it (not as the default)
 * and answers SQH_OK_LOAD_PERMANENTLY (256); its arguments are not read. */
int SQH_API sqh_appendvfs_init(sqlite3 *db, char **pzErrMsg, void *pApi);

/* ---- Incremental integrity check ------------------------------------------ */

/* SQLite's incremental integrity check (ext/intck): the checks of PRAGMA
 * integrity_check in small steps, each in a read transaction that
 * sqh_intck_unlock may end between steps. */
typedef struct sqlite3_intck sqlite3_intck;
int SQH_API sqh_intck_open(sqlite3 *db, const char *zDbArg, sqlite3_intck **ppOut);
void SQH_API sqh_intck_close(sqlite3_intck *p);
int SQH_API sqh_intck_step(sqlite3_intck *p);
const char *SQH_API sqh_intck_message(sqlite3_intck *p);
int SQH_API sqh_intck_unlock(sqlite3_intck *p);
int SQH_API sqh_intck_error(sqlite3_intck *p, const char **pzErr);
const char *SQH_API sqh_intck_test_sql(sqlite3_intck *p, const char *zObj);
int SQH_API sqh_intck_register(sqlite3 *db, int bCreate);

/* ---- Index advisor -------------------------------------------------------- */

/* SQLite's index advisor (ext/expert): the indexes that would help the
 * statements given to sqh_expert_sql, proposed by sqh_expert_analyze and
 * read with sqh_expert_report (eReport: 1 the statement's SQL, 2 its
 * indexes, 3 its plan with them, 4 every candidate index). sqh_expert_config
 * with op 1 sets the percentage of rows sampled for statistics (0: none). */
typedef struct sqlite3expert sqlite3expert;
sqlite3expert *SQH_API sqh_expert_new(sqlite3 *db, char **pzErrmsg);
int SQH_API sqh_expert_config(sqlite3expert *p, int op, int iVal);
int SQH_API sqh_expert_sql(sqlite3expert *p, const char *zSql, char **pzErr);
int SQH_API sqh_expert_analyze(sqlite3expert *p, char **pzErr);
int SQH_API sqh_expert_count(sqlite3expert *p);
const char *SQH_API sqh_expert_report(sqlite3expert *p, int iStmt, int eReport);
void SQH_API sqh_expert_destroy(sqlite3expert *p);

#ifdef __cplusplus
}
#endif

#endif /* SQH_H */
