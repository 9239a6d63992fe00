// String comparison, SQL keywords, randomness, sleeping, the error log and
// formatting.
#include "frame.h"

using namespace sqh;

SQH_ENTRY(int) sqh_sleep(int ms) { return frame::sleep_milliseconds(ms); }
