// SQLite's mutexes, for the host's own locking.
#include "frame.h"

// Passes mutex calls straight to SQLite; a successful try, like an enter, needs its own leave on
// the same thread.
SQH_ENTRY(sqlite3_mutex *) sqh_mutex_alloc(int id) { return sqlite3_mutex_alloc(id); }

SQH_ENTRY(void) sqh_mutex_enter(sqlite3_mutex *p) { sqlite3_mutex_enter(p); }

SQH_ENTRY(int) sqh_mutex_try(sqlite3_mutex *p) { return sqlite3_mutex_try(p); }

SQH_ENTRY(void) sqh_mutex_leave(sqlite3_mutex *p) { sqlite3_mutex_leave(p); }

SQH_ENTRY(void) sqh_mutex_free(sqlite3_mutex *p) { sqlite3_mutex_free(p); }
