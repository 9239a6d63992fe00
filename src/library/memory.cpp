// Memory, status and utilities.
#include "frame.h"

SQH_ENTRY(void) sqh_free(void *p) { sqlite3_free(p); }
