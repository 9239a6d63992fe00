// Library lifecycle and version.
#include "frame.h"

SQH_ENTRY(int) sqh_initialize() { return sqlite3_initialize(); }

SQH_ENTRY(int) sqh_shutdown() { return sqlite3_shutdown(); }

SQH_ENTRY(int) sqh_os_init() { return sqlite3_os_init(); }

SQH_ENTRY(int) sqh_os_end() { return sqlite3_os_end(); }

SQH_ENTRY(int) sqh_threadsafe() { return sqlite3_threadsafe(); }

SQH_ENTRY(int) sqh_enable_shared_cache(int enable) { return sqlite3_enable_shared_cache(enable); }

SQH_ENTRY(const char *) sqh_libversion() { return sqlite3_libversion(); }

// The data symbol itself: the same text, at the same address, that
// sqlite3_libversion returns.
SQH_ENTRY(const char *) sqh_version() { return sqlite3_version; }

SQH_ENTRY(int) sqh_libversion_number() { return sqlite3_libversion_number(); }

SQH_ENTRY(const char *) sqh_sourceid() { return sqlite3_sourceid(); }

SQH_ENTRY(const char *) sqh_compileoption_get(int N) { return sqlite3_compileoption_get(N); }

SQH_ENTRY(int) sqh_compileoption_used(const char *zOptName) {
  return sqlite3_compileoption_used(zOptName);
}

SQH_ENTRY(int) sqh_complete(const char *sql) { return sqlite3_complete(sql); }

SQH_ENTRY(int) sqh_complete16(const void *sql) { return sqlite3_complete16(sql); }
