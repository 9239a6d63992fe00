// Library configuration: one entry point per sqlite3_config option code.
#include "frame.h"

using namespace sqh;

SQH_ENTRY(int) sqh_config_multithread() { return frame::threaded_mode(SQLITE_CONFIG_MULTITHREAD); }

SQH_ENTRY(int) sqh_config_serialized() { return frame::threaded_mode(SQLITE_CONFIG_SERIALIZED); }
