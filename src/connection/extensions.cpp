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
      sqh::frame::crossing(reinterpret_cast<void *>(xEntryPoint))));
}
