// Library lifecycle and version.
#include "frame.h"

// The data symbol itself: the same text, at the same address, that
// sqlite3_libversion returns.
SQH_ENTRY(const char *) sqh_version() { return sqlite3_version; }
