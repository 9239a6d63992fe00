// Library lifecycle, configuration and version.
#include "frame.h"

SQH_ENTRY(int) sqh_config_uri(int bOpenUri) { return sqlite3_config(SQLITE_CONFIG_URI, bOpenUri); }
