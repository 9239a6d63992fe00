// String comparison, randomness, sleeping and the error log.
#include "frame.h"

using namespace sqh;

SQH_ENTRY(int) sqh_strglob(const char *zGlob, const char *zStr) {
  return sqlite3_strglob(zGlob, zStr);
}

SQH_ENTRY(int) sqh_stricmp(const char *zLeft, const char *zRight) {
  return sqlite3_stricmp(zLeft, zRight);
}

SQH_ENTRY(int) sqh_strnicmp(const char *zLeft, const char *zRight, int N) {
  return sqlite3_strnicmp(zLeft, zRight, N);
}

SQH_ENTRY(void) sqh_randomness(int N, void *P) { sqlite3_randomness(N, P); }

SQH_ENTRY(int) sqh_sleep(int ms) { return frame::sleep_milliseconds(ms); }

// Exactly one argument follows the format.
SQH_ENTRY(void) sqh_log(int iErrCode, const char *zFormat, const void *arg) {
  sqlite3_log(iErrCode, zFormat, arg);
}
