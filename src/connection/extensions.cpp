// [SQL extension registration]:
// the forwards of the family that no kind expresses, listed `hand-written`
// in src/frame/sqh.exports; the others are generated.
#include "frame.h"

SQH_ENTRY(int) sqh_cancel_auto_extension(void(SQH_CALLBACK *xEntryPoint)(void)) {
  // Unlike its siblings it does not start SQLite, and before the first start
  // it would call mutex methods not yet chosen: this chooses them.
  (void)sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MAIN);
  // The same crossing thunk as sqh_auto_extension gave SQLite for it.
  return sqlite3_cancel_auto_extension(reinterpret_cast<void(SQH_CALLBACK *)(void)>(
      sqh::frame::crossing<sqh::frame::callback_words::extension_init>(
          reinterpret_cast<void *>(xEntryPoint))));
}

// SQLite is given a copy of the module whose methods cross into the host's
// (src/frame/callback_crossing.h), made once for the module.
SQH_ENTRY(int) sqh_create_module(sqlite3 *db, const char *zName, const sqlite3_module *p,
                                 void *pClientData) {
  return sqlite3_create_module(db, zName, sqh::frame::crossing_module(p), pClientData);
}

SQH_ENTRY(int) sqh_create_module_v2(sqlite3 *db, const char *zName, const sqlite3_module *p,
                                    void *pClientData, sqh_destructor xDestroy) {
  return sqlite3_create_module_v2(db, zName, sqh::frame::crossing_module(p), pClientData,
                                  reinterpret_cast<void (*)(void *)>(
                                      sqh::frame::crossing<sqh::frame::callback_words::destructor>(
                                          reinterpret_cast<void *>(xDestroy))));
}
