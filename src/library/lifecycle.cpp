// [Library lifecycle, configuration and version]:
// the forwards of the family that no kind expresses, listed `hand-written`
// in src/frame/sqh.exports; the others are generated.
#include "frame.h"

// The data symbol itself: the same text, at the same address, that
// sqlite3_libversion returns.
SQH_ENTRY(const char *) sqh_version() { return sqlite3_version; }

// After a single-thread start SQLite keeps its no-op mutex methods through
// every later start-up. Choosing a threaded mode again puts SQLite's real
// ones back (at the next start-up), unless the host installed its own.
extern "C" const sqlite3_mutex_methods *sqh_sqlite_noop_mutex(void);
static int threaded_mode(int option) {
  const int rc = sqlite3_config(option);
  sqlite3_mutex_methods current;
  if (rc == SQLITE_OK && sqlite3_config(SQLITE_CONFIG_GETMUTEX, &current) == SQLITE_OK &&
      current.xMutexAlloc == sqh_sqlite_noop_mutex()->xMutexAlloc) {
    const sqlite3_mutex_methods chosen_at_start_up{};
    sqlite3_config(SQLITE_CONFIG_MUTEX, &chosen_at_start_up);
  }
  return rc;
}

SQH_ENTRY(int) sqh_config_multithread() { return threaded_mode(SQLITE_CONFIG_MULTITHREAD); }

SQH_ENTRY(int) sqh_config_serialized() { return threaded_mode(SQLITE_CONFIG_SERIALIZED); }
