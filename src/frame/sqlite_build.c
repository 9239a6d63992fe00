/* SQLite itself, compiled into the library, and the one internal the frame
 * reads: SQLite's own no-op mutex methods, to tell them from real ones. */
#include "sqlite3.c"

const sqlite3_mutex_methods *sqh_sqlite_noop_mutex(void) { return sqlite3NoopMutex(); }
