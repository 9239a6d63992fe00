// SQL functions, collating sequences, virtual-table modules and extension
// libraries.
#include "frame.h"

SQH_ENTRY(int) sqh_create_function(sqlite3 *db, const char *zFunctionName, int nArg, int eTextRep,
                                   void *pApp, sqh_function xFunc, sqh_function xStep,
                                   sqh_final xFinal) {
  return sqlite3_create_function(db, zFunctionName, nArg, eTextRep, pApp, xFunc, xStep, xFinal);
}

SQH_ENTRY(int) sqh_create_function_v2(sqlite3 *db, const char *zFunctionName, int nArg,
                                      int eTextRep, void *pApp, sqh_function xFunc,
                                      sqh_function xStep, sqh_final xFinal,
                                      sqh_destructor xDestroy) {
  return sqlite3_create_function_v2(db, zFunctionName, nArg, eTextRep, pApp, xFunc, xStep, xFinal,
                                    xDestroy);
}

SQH_ENTRY(int) sqh_create_window_function(sqlite3 *db, const char *zFunctionName, int nArg,
                                          int eTextRep, void *pApp, sqh_function xStep,
                                          sqh_final xFinal, sqh_final xValue, sqh_function xInverse,
                                          sqh_destructor xDestroy) {
  return sqlite3_create_window_function(db, zFunctionName, nArg, eTextRep, pApp, xStep, xFinal,
                                        xValue, xInverse, xDestroy);
}

SQH_ENTRY(int) sqh_create_collation(sqlite3 *db, const char *zName, int eTextRep, void *pArg,
                                    sqh_compare xCompare) {
  return sqlite3_create_collation(db, zName, eTextRep, pArg, xCompare);
}

SQH_ENTRY(int) sqh_create_collation_v2(sqlite3 *db, const char *zName, int eTextRep, void *pArg,
                                       sqh_compare xCompare, sqh_destructor xDestroy) {
  return sqlite3_create_collation_v2(db, zName, eTextRep, pArg, xCompare, xDestroy);
}

SQH_ENTRY(int) sqh_create_module(sqlite3 *db, const char *zName, const sqlite3_module *p,
                                 void *pClientData) {
  return sqlite3_create_module(db, zName, p, pClientData);
}

SQH_ENTRY(int) sqh_create_module_v2(sqlite3 *db, const char *zName, const sqlite3_module *p,
                                    void *pClientData, sqh_destructor xDestroy) {
  return sqlite3_create_module_v2(db, zName, p, pClientData, xDestroy);
}

SQH_ENTRY(int) sqh_declare_vtab(sqlite3 *db, const char *zSQL) {
  return sqlite3_declare_vtab(db, zSQL);
}

SQH_ENTRY(int) sqh_overload_function(sqlite3 *db, const char *zFuncName, int nArg) {
  return sqlite3_overload_function(db, zFuncName, nArg);
}

SQH_ENTRY(int) sqh_vtab_config(sqlite3 *db, int value) {
  return sqlite3_vtab_config(db, SQLITE_VTAB_CONSTRAINT_SUPPORT, value);
}

SQH_ENTRY(int) sqh_vtab_on_conflict(sqlite3 *db) { return sqlite3_vtab_on_conflict(db); }

SQH_ENTRY(int) sqh_vtab_config_innocuous(sqlite3 *db) {
  return sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
}

SQH_ENTRY(int) sqh_vtab_config_directonly(sqlite3 *db) {
  return sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
}

SQH_ENTRY(int) sqh_vtab_config_uses_all_schemas(sqlite3 *db) {
  return sqlite3_vtab_config(db, SQLITE_VTAB_USES_ALL_SCHEMAS);
}

SQH_ENTRY(int) sqh_drop_modules(sqlite3 *db, const char **azKeep) {
  return sqlite3_drop_modules(db, azKeep);
}

SQH_ENTRY(int) sqh_rtree_geometry_callback(sqlite3 *db, const char *zGeom,
                                           int(SQH_CALLBACK *xGeom)(sqlite3_rtree_geometry *, int,
                                                                    double *, int *),
                                           void *pContext) {
  return sqlite3_rtree_geometry_callback(db, zGeom, xGeom, pContext);
}

SQH_ENTRY(int) sqh_rtree_query_callback(sqlite3 *db, const char *zQueryFunc,
                                        int(SQH_CALLBACK *xQueryFunc)(sqlite3_rtree_query_info *),
                                        void *pContext, sqh_destructor xDestructor) {
  return sqlite3_rtree_query_callback(db, zQueryFunc, xQueryFunc, pContext, xDestructor);
}

SQH_ENTRY(int) sqh_load_extension(sqlite3 *db, const char *zFile, const char *zProc,
                                  char **pzErrMsg) {
  return sqlite3_load_extension(db, zFile, zProc, pzErrMsg);
}

SQH_ENTRY(int) sqh_enable_load_extension(sqlite3 *db, int onoff) {
  return sqlite3_enable_load_extension(db, onoff);
}

SQH_ENTRY(int) sqh_auto_extension(void(SQH_CALLBACK *xEntryPoint)(void)) {
  return sqlite3_auto_extension(xEntryPoint);
}

SQH_ENTRY(int) sqh_cancel_auto_extension(void(SQH_CALLBACK *xEntryPoint)(void)) {
  // Unlike its siblings it does not start SQLite, and before the first start
  // it would call mutex methods not yet chosen: this chooses them.
  (void)sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MAIN);
  return sqlite3_cancel_auto_extension(xEntryPoint);
}

SQH_ENTRY(void) sqh_reset_auto_extension() { sqlite3_reset_auto_extension(); }
